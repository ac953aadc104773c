// The launcher's start sequence: single copy, update hand-over, platform
// registration and release.
#include "LauncherStart.h"

#include <cwchar>

#include "CIniWR.h"

namespace launcher {

const wchar_t kFrameClass[] = L"TovrikPDA系统";
const wchar_t kRunMutex[] = L"Telvane";
const wchar_t kCreateFailedText[] = L"创建框架失败，请确认Platform.dll已安装";

namespace {

// The digits at the start of `piece` (the rest does no harm).
int LeadingNumber(const std::wstring& piece) {
    // Stops before v could overflow: the last step is taken from at most 99999, so v ends at
    // 999999 or less and fits an int. A piece that starts with no digit gives 0; "05:00" gives 5.
    long long v = 0;
    size_t i = 0;
    while (i < piece.size() && piece[i] >= L'0' && piece[i] <= L'9' && v < 100000) v = v * 10 + (piece[i++] - L'0');
    return (int)v;
}

std::wstring RegistryText(REFGUID guid) {
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

}  // namespace

std::wstring LauncherFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileName(nullptr, path, MAX_PATH);
    std::wstring p = path;
    size_t slash = p.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash);
}

// Goes by the places of the separators and not by fixed columns: in "2024-6-15 9:05:00" the pieces
// start at 0, 5, 7, 10, 12 and 15 and give 2024, 6, 15, 9, 5 and 0. A missing separator fails at
// once.
bool ParseActiveTime(const std::wstring& text, SYSTEMTIME& out) {
    out = SYSTEMTIME{};
    const wchar_t seps[] = {L'-', L'-', L' ', L':', L':'};
    int fields[6] = {};
    size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        fields[i] = LeadingNumber(text.substr(pos < text.size() ? pos : text.size()));
        if (i < 5) {
            size_t next = text.find(seps[i], pos);
            if (next == std::wstring::npos) return false;
            pos = next + 1;
        }
    }
    // 1601 to 30827 is the range of years SYSTEMTIME allows. Hours, minutes and seconds need no
    // lower bound, since LeadingNumber never gives a negative value.
    if (fields[0] < 1601 || fields[0] > 30827 || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31 ||
        fields[3] > 23 || fields[4] > 59 || fields[5] > 59)
        return false;
    out.wYear = (WORD)fields[0];
    out.wMonth = (WORD)fields[1];
    out.wDay = (WORD)fields[2];
    out.wHour = (WORD)fields[3];
    out.wMinute = (WORD)fields[4];
    out.wSecond = (WORD)fields[5];
    // The range test above passes a day such as 31 February; the conversion rejects it.
    FILETIME check{};
    return SystemTimeToFileTime(&out, &check) != FALSE;
}

bool IsUpdateDue(const std::wstring& activeTime, const SYSTEMTIME& now) {
    if (activeTime.empty()) return false;
    SYSTEMTIME at{};
    if (!ParseActiveTime(activeTime, at)) return true;
    // With the milliseconds made equal only whole seconds count: 10:30:45 against a now of
    // 10:30:45.700 compares as equal, which is due. SystemTimeToFileTime ignores the weekday.
    at.wDayOfWeek = now.wDayOfWeek;
    at.wMilliseconds = now.wMilliseconds;
    FILETIME a{}, n{};
    if (!SystemTimeToFileTime(&at, &a) || !SystemTimeToFileTime(&now, &n)) return true;
    return CompareFileTime(&n, &a) >= 0;
}

// Up to 25 tries, with 100 ms between them while the other copy has no window, so a copy that is
// just starting gets about 2.5 seconds to show one. If the tries run out, the result is S_OK with
// a null mutex, and kRunMutex decides later.
HRESULT ActivatePreviousInstance(HANDLE* mutex) {
    *mutex = nullptr;
    for (int tries = 0; tries < 25; ++tries) {
        HANDLE h = CreateMutex(nullptr, FALSE, kFrameClass);
        if (!h) return GetLastError() == ERROR_INVALID_HANDLE ? E_INVALIDARG : E_FAIL;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            *mutex = h;
            return S_OK;
        }
        // Kept open, our own handle would keep the name alive, and later tries would find it even
        // after the other copy had ended.
        CloseHandle(h);
        HWND other = FindWindow(kFrameClass, nullptr);
        if (!other) {
            Sleep(100);
            continue;
        }
        if (SetForegroundWindow(other)) return S_FALSE;
    }
    return S_OK;
}

bool LaunchUpdaterIfDue() {
    std::wstring ini = LauncherFolder() + L"\\McConfig.ini";
    CIniWR reader;
    wchar_t activeTime[256] = {};
    reader.GetPrivateProfileString(L"SOFT_INFO", L"ActiveTime", L"", activeTime, 256, ini.c_str());
    int state = (int)reader.GetPrivateProfileInt(L"SOFT_INFO", L"UpdateState", 0, ini.c_str());
    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (state != 1 || !IsUpdateDue(activeTime, now)) return false;
    std::wstring updater = LauncherFolder() + L"\\Updater.exe";
    PROCESS_INFORMATION pi{};
    // A failed launch counts as no hand-over, so the start goes on with the installed version.
    if (!CreateProcess(updater.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// Needs COM initialised by the caller. The comparison with the registry is exact, case included,
// so an entry that differs only in case leads to a new registration.
IZrPlatformFrame* EnsurePlatformRegistered() {
    std::wstring expected = LauncherFolder() + L"\\Platform.dll";
    std::wstring keyPath = L"CLSID\\" + RegistryText(CLSID_Platform) + L"\\InprocServer32";
    bool needed = true;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        wchar_t value[MAX_PATH] = {};
        // One character is held back so that the zero-filled buffer stays terminated: registry
        // text may be stored without a terminator.
        DWORD bytes = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes) == ERROR_SUCCESS &&
            type == REG_SZ && expected == value)
            needed = false;
        RegCloseKey(key);
    }
    if (needed) {
        bool registered = false;
        if (HMODULE lib = LoadLibrary(expected.c_str())) {
            typedef HRESULT (*RegisterFn)();
            auto reg = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(lib, "DllRegisterServer")));
            registered = reg && SUCCEEDED(reg());
            FreeLibrary(lib);
        }
        if (!registered) return nullptr;
    }
    IZrPlatformFrame* platform = nullptr;
    if (FAILED(CoCreateInstance(CLSID_Platform, nullptr, CLSCTX_ALL, IID_IZrPlatformFrame,
                                reinterpret_cast<void**>(&platform))))
        return nullptr;
    return platform;
}

void ReleasePlatform(IZrPlatformFrame*& platform) {
    if (!platform) return;
    IZrPlatformFrame* p = platform;
    // Cleared before the release, so a second call, or one made while Release runs, finds null and
    // returns.
    platform = nullptr;
    HMODULE lib = GetModuleHandle(L"Platform.dll");
    auto canUnload =
        lib ? reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(lib, "DllCanUnloadNow")))
            : nullptr;
    // Exactly our one reference: releasing the references the modules still
    // hold would free the platform under them.
    p->Release();
    if (canUnload) canUnload();
    CoFreeUnusedLibraries();
}

}  // namespace launcher
