// Device library set-ups for Hardware's tests: none at all, the stand-in
// that lacks one export, or the real ZRDevice of the build's image.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <windows.h>

#include "CHardware.h"
#include "testsupport/device_root.h"

namespace hwtest {

// No device library anywhere: the image the layer falls back to is an empty
// folder. Call before the first wrapper call.
inline void HideImageDevice() {
    std::string empty = testsupport::DeviceRoot() + "/no-image/ZRPda";
    std::filesystem::create_directories(empty);
    setenv("TERMINAL_IMAGE", empty.c_str(), 1);
}

// The stand-in device library at a terminal path ("\ZRPda\ZRDevice.dll").
inline void PlaceFakeDevice(const std::wstring& terminalPath = L"\\ZRPda\\ZRDevice.dll") {
    std::filesystem::path target = testsupport::HostFile(terminalPath);
    std::filesystem::create_directories(target.parent_path());
    // Renamed over, never rewritten in place: a loaded copy stays intact.
    std::filesystem::path part = target;
    part += ".part";
    std::filesystem::copy_file(HARDWARE_FAKE_DEVICE, part, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(part, target);
}

inline bool RealDeviceBuilt() {
    return std::filesystem::exists(testsupport::ImageProgramDir() + "/ZRDevice.dll");
}

// A function the bound library exports, through its true type; null when
// the library or the export is missing.
template <class Fn>
Fn* BoundExport(const char* name) {
    HINSTANCE module = CHardware::GetDllHinstance();
    if (!module) return nullptr;
    return reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The stand-in's record of the last call, "Name(arguments)".
inline std::wstring FakeLastCall() {
    auto fn = BoundExport<const wchar_t*()>("FakeLastCall");
    return fn ? fn() : L"<not the stand-in>";
}
inline void FakeReset() {
    if (auto fn = BoundExport<void()>("FakeReset")) fn();
}
inline int FakeCount(const char* name) {
    auto fn = BoundExport<int()>(name);
    return fn ? fn() : -1;
}

inline std::wstring TerminalPathOf(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileName(module, path, MAX_PATH);
    return std::wstring(path, n);
}

}  // namespace hwtest
