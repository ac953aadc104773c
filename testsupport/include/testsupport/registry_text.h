// Reads a text value of HKEY_CLASSES_ROOT the way a registration check does;
// nothing when the key or a REG_SZ value is missing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

inline std::optional<std::wstring> ReadClassesText(const std::wstring& keyPath, const wchar_t* valueName = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    std::optional<std::wstring> out;
    DWORD type = 0, bytes = 0;
    if (RegQueryValueEx(key, valueName, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ) {
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &bytes) ==
            ERROR_SUCCESS)
            out = std::wstring(buffer.data());
    }
    RegCloseKey(key);
    return out;
}

}  // namespace testsupport
