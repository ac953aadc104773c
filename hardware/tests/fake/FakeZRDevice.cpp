// A stand-in device library for Hardware's tests: every export of the real
// one but GetWlanSignalStrength, plus the optional start, end and IMSI
// exports. Each call is recorded as "Name(arguments)" and answers 7. Links
// nothing, so that it loads from any folder.
#include <unistd.h>

#include <atomic>
#include <cwchar>
#include <mutex>
#include <string>

// Stands in for the device by returning one fixed number and remembering what was asked, so that a
// test can tell whether a wrapper passed a call on and with which arguments. Apart from the start
// and end, the device calls go through Record, which overwrites one shared text under a mutex;
// FakeLastCall reads that text back and FakeReset empties it. Exports with output parameters also
// write fixed values through them and skip null pointers. C linkage keeps the names plain, so that
// GetProcAddress finds them as written.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kAnswer = 7;

// Guards the text below. The two counters are atomic and are changed without it.
std::mutex g_mutex;
std::wstring g_lastCall;
// The counts belong to one load of the library: once it is unloaded and loaded again, they start
// from 0.
std::atomic<int> g_starts{0};
std::atomic<int> g_ends{0};

// Each call replaces the text, so after concurrent calls the one that took the lock last remains.
// SetNetworkType with 3 leaves "SetNetworkType(3)"; a call without arguments keeps its empty
// parentheses, as in "StopScan()".
int Record(const wchar_t* name, const std::wstring& args = L"") {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lastCall = std::wstring(name) + L"(" + args + L")";
    return kAnswer;
}

// A null pointer must not reach the wstring constructor, so it is recorded as the word null.
std::wstring Text(const wchar_t* s) { return s ? s : L"null"; }
std::wstring Number(long long n) { return std::to_wstring(n); }

// No length is passed, so the caller's buffer must hold the text and its terminator. The longest
// text used here is BTSearch's, 19 characters, which needs 20 places.
void Fill(wchar_t* out, const wchar_t* text) {
    if (out) std::wcscpy(out, text);
}

// A slow load widens the window in which unguarded callers would load twice.
__attribute__((constructor)) void SlowLoad() { usleep(20000); }

}  // namespace

// ---- Test queries -------------------------------------------------------------
// Valid until the next call.
FAKE_API const wchar_t* FakeLastCall() {
    // Static, so that the returned pointer outlives both this call and the lock. All callers share
    // the one buffer.
    static wchar_t copy[256];
    std::lock_guard<std::mutex> lock(g_mutex);
    std::wcsncpy(copy, g_lastCall.c_str(), 255);
    // wcsncpy writes no terminator when the text has 255 characters or more, so the last place is
    // set by hand; a longer record comes back cut.
    copy[255] = 0;
    return copy;
}
// Leaves the start and end counters alone. An empty text afterwards means that no call has been
// recorded since, because any record has at least a name and parentheses.
FAKE_API void FakeReset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lastCall.clear();
}
FAKE_API int FakeStarts() { return g_starts; }
FAKE_API int FakeEnds() { return g_ends; }

// ---- Optional exports ---------------------------------------------------------------
FAKE_API void InitZRDevice() { ++g_starts; }
// Like the start, it is counted but not recorded, so binding or releasing the library does not
// disturb the text of the last call.
FAKE_API void EndZRDevice() { ++g_ends; }
FAKE_API void GetSimIMSI(wchar_t* out) {
    Record(L"GetSimIMSI");
    Fill(out, L"460001234567890");
}

// ---- Scanner ------------------------------------------------------------------------
FAKE_API int StartEngine() { return Record(L"StartEngine"); }
FAKE_API void StopEngine() { Record(L"StopEngine"); }
FAKE_API int StartScan() { return Record(L"StartScan"); }
FAKE_API int StopScan() { return Record(L"StopScan"); }
FAKE_API int GetBarcode(wchar_t* out) {
    Fill(out, L"FAKE0001");
    return Record(L"GetBarcode");
}
FAKE_API int GetScannerVKey(unsigned long* key) {
    if (key) *key = 0x87;
    return Record(L"GetScannerVKey");
}

// ---- Module power -------------------------------------------------------------------
FAKE_API int EnableGsmModule() { return Record(L"EnableGsmModule"); }
FAKE_API int DisableGsmModule() { return Record(L"DisableGsmModule"); }
FAKE_API int GetGsmPowerStatus() { return Record(L"GetGsmPowerStatus"); }
FAKE_API int EnableWlan() { return Record(L"EnableWlan"); }
FAKE_API int DisableWlan() { return Record(L"DisableWlan"); }
FAKE_API int GetWlanPowerStatus() { return Record(L"GetWlanPowerStatus"); }

// ---- Network (GetWlanSignalStrength left out on purpose) ------------------------------
FAKE_API int ConnectWlan() { return Record(L"ConnectWlan"); }
FAKE_API int GetGsmSignalStrength() { return Record(L"GetGsmSignalStrength"); }
FAKE_API int CheckNetworkStat() { return Record(L"CheckNetworkStat"); }
FAKE_API int GetGprsStatus(const wchar_t* entry) { return Record(L"GetGprsStatus", Text(entry)); }
FAKE_API int ConnectGprs(const wchar_t* entry) { return Record(L"ConnectGprs", Text(entry)); }
FAKE_API void DisConnectGprs(const wchar_t* entry) { Record(L"DisConnectGprs", Text(entry)); }
FAKE_API int GetAvailableNetworkType() { return Record(L"GetAvailableNetworkType"); }
FAKE_API int SetNetworkType(int type) { return Record(L"SetNetworkType", Number(type)); }
FAKE_API int OpenNetwork() { return Record(L"OpenNetwork"); }
FAKE_API int CloseNetwork() { return Record(L"CloseNetwork"); }
FAKE_API int SetTargetIP(const wchar_t* address) { return Record(L"SetTargetIP", Text(address)); }
FAKE_API int IsNetworkAlive() { return Record(L"IsNetworkAlive"); }
FAKE_API int GetSignStrength() { return Record(L"GetSignStrength"); }

// ---- Bluetooth ------------------------------------------------------------------------
FAKE_API int BthPowerOn() { return Record(L"BthPowerOn"); }
FAKE_API int BthPowerOff() { return Record(L"BthPowerOff"); }
FAKE_API int GetBthCom() { return Record(L"GetBthCom"); }
FAKE_API wchar_t* GetBthComName(wchar_t* out, unsigned room) {
    Record(L"GetBthComName", Number(room));
    // "COM8:" takes five characters and a terminator, hence 6. With room for 5 the result is null
    // and the buffer stays untouched, yet the call has already been recorded as
    // "GetBthComName(5)".
    if (!out || room < 6) return nullptr;
    Fill(out, L"COM8:");
    return out;
}
FAKE_API int BTSearch(wchar_t* out) {
    Fill(out, L"(Fake)0019A1B2C3D4\n");
    return Record(L"BTSearch");
}
FAKE_API int BTConnect(const wchar_t* address, const wchar_t* pin) {
    // The arguments are joined by a bare comma: address 0019A1B2C3D4 with a null pin gives
    // "BTConnect(0019A1B2C3D4,null)".
    return Record(L"BTConnect", Text(address) + L"," + Text(pin));
}
FAKE_API int BTDisconnect() { return Record(L"BTDisconnect"); }

// ---- GPS ------------------------------------------------------------------------------------
FAKE_API int OpenGPS(wchar_t* error) {
    Fill(error, L"");
    return Record(L"OpenGPS");
}
FAKE_API int CloseGPS() { return Record(L"CloseGPS"); }
FAKE_API int GetGpsCoord(wchar_t* longitude, wchar_t* latitude, wchar_t* error) {
    // The coordinates go out as text, longitude first. Each of the three pointers may be null on
    // its own.
    Fill(longitude, L"116.397");
    Fill(latitude, L"39.908");
    Fill(error, L"");
    return Record(L"GetGpsCoord");
}
FAKE_API int IsGpsAlive() { return Record(L"IsGpsAlive"); }

// ---- Screen lock -------------------------------------------------------------------------------
FAKE_API int StartScreenLock(int seconds) { return Record(L"StartScreenLock", Number(seconds)); }
FAKE_API int StopScreenLock() { return Record(L"StopScreenLock"); }
FAKE_API void ScreenLockTimerReset() { Record(L"ScreenLockTimerReset"); }
FAKE_API int IsScreenLocked() { return Record(L"IsScreenLocked"); }
// Only whether an event was given is recorded; its pointer value could differ from run to run and
// would be no use in a comparison.
FAKE_API int SetScreenLockEvent(void* event) { return Record(L"SetScreenLockEvent", event ? L"event" : L"null"); }
FAKE_API int SetScreenLockHotkey(int key, const wchar_t* text) {
    return Record(L"SetScreenLockHotkey", Number(key) + L"," + Text(text));
}

// ---- Settings and identity ------------------------------------------------------------------------
FAKE_API int SetSystemVolume(int level) { return Record(L"SetSystemVolume", Number(level)); }
FAKE_API int SetSystemBacklight(int level) { return Record(L"SetSystemBacklight", Number(level)); }
FAKE_API int GetCapVKey(int* key) {
    if (key) *key = 234;
    return Record(L"GetCapVKey");
}
FAKE_API int GetCapStatus() { return Record(L"GetCapStatus"); }
FAKE_API int SetCapStatus(int status) { return Record(L"SetCapStatus", Number(status)); }
FAKE_API int GetPowerleavings(unsigned short* percent) {
    // The reading goes out through the pointer while the result stays 7, so a wrapper that mixed
    // up the two would give 7 where 55 is expected.
    if (percent) *percent = 55;
    return Record(L"GetPowerleavings");
}
FAKE_API int GetDeviceID(wchar_t* out) {
    Fill(out, L"FAKE-DEVICE-ID");
    return Record(L"GetDeviceID");
}
FAKE_API int GetDeviceType(wchar_t* out) {
    Fill(out, L"FAKE");
    return Record(L"GetDeviceType");
}
FAKE_API int InputMethods(int which) { return Record(L"InputMethods", Number(which)); }
FAKE_API int SwitchInputMethods(int which) { return Record(L"SwitchInputMethods", Number(which)); }
FAKE_API int HideInputMethods() { return Record(L"HideInputMethods"); }
