// The scanner engine: decoded barcodes arrive from "SCA1:" in a message queue
// that a reader thread drains; the trigger arrives as a hot key on a hidden
// window, which turns it into the scanner key 0x87 for the views.
#include <cstring>
#include <string>

#include "DeviceInternal.h"
#include "ZRDevice.h"
#include "oslayer/devices.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"
#include "oslayer/user.h"

namespace zrdevice {
namespace {

constexpr int kTriggerHotKeyId = 0xC003;
constexpr UINT kTriggerKey = 0x86;
constexpr BYTE kScannerKey = 0x87;
constexpr DWORD kRegisterQueueCode = 65;
constexpr DWORD kUnregisterQueueCode = 66;
constexpr DWORD kQueueMessages = 8;
constexpr DWORD kMessageBytes = 128;
constexpr size_t kMaxBarcodeBytes = 126;
constexpr size_t kTextRoom = 128;
constexpr DWORD kBarcodeWaitMs = 3000;
const wchar_t* const kWindowClass = L"ScanWindow";

// The hand-over between the reader, the trigger window and GetBarcode. It has
// its own lock: the reader never waits for the engine lock, which StopEngine
// holds while it joins the reader.
struct HandOver {
    std::mutex mutex;
    HANDLE event = nullptr;  // manual reset; event data 1 while a barcode is ready
    wchar_t text[kTextRoom] = {};
    bool ready = false;
    bool triggerDown = false;
    // The barcode came while no press had been seen: the press that caused
    // it is still on its way to the window and must not drop it.
    bool aheadOfPress = false;
};

struct Engine {
    bool started = false;
    bool poweredByEngine = false;
    HANDLE queue = nullptr;
    DWORD registration = 0;
    bool classRegistered = false;
    HWND window = nullptr;
    bool hotKey = false;
    HANDLE readerStop = nullptr;
    HANDLE reader = nullptr;
};

HandOver& Shared() {
    static HandOver handOver;
    return handOver;
}

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

HANDLE OpenScanner() {
    return CreateFile(L"SCA1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
}

// One control call on the scanner driver, under the scanner driver's lock.
bool ScannerControl(DWORD code, DWORD input, DWORD* output) {
    AreaGuard guard(AreaLock(Area::ScannerPower));
    HANDLE driver = OpenScanner();
    if (driver == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(driver, code, &input, sizeof input, output, output ? sizeof *output : 0, &returned,
                              nullptr);
    CloseHandle(driver);
    return ok != FALSE;
}

void Deliver(const BYTE* message, DWORD size) {
    if (size < 2) return;
    size_t length = message[0];
    if (length > kMaxBarcodeBytes) length = kMaxBarcodeBytes;
    if (length > size - 2) length = size - 2;
    std::wstring barcode = oslayer::text::ToWide(
        std::string_view(reinterpret_cast<const char*>(message + 2), length), CP_ACP);
    if (barcode.size() > kTextRoom - 1) barcode.resize(kTextRoom - 1);

    HandOver& h = Shared();
    std::lock_guard<std::mutex> lock(h.mutex);
    std::memset(h.text, 0, sizeof h.text);
    std::wmemcpy(h.text, barcode.data(), barcode.size());
    h.ready = true;
    h.aheadOfPress = !h.triggerDown;
    if (h.event) {
        SetEventData(h.event, 1);
        SetEvent(h.event);
    }
}

// The queue and stop handles stay as they are until the reader is joined.
DWORD ReaderMain(LPVOID param) {
    const Engine& e = *static_cast<const Engine*>(param);
    HANDLE queue = e.queue;
    // Closing a queue does not wake a blocked read, so the stop event is
    // waited on beside it.
    HANDLE waits[2] = {e.readerStop, queue};
    for (;;) {
        DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke != WAIT_OBJECT_0 + 1) break;
        BYTE message[kMessageBytes] = {};
        DWORD read = 0;
        DWORD flags = 0;
        if (!ReadMsgQueue(queue, message, sizeof message, &read, 0, &flags)) {
            if (GetLastError() == ERROR_TIMEOUT) continue;
            break;
        }
        Deliver(message, read);
    }
    return 0;
}

void OnTriggerPressed() {
    {
        HandOver& h = Shared();
        std::lock_guard<std::mutex> lock(h.mutex);
        if (!(h.ready && h.aheadOfPress)) {
            h.ready = false;
            if (h.event) {
                SetEventData(h.event, 0);
                ResetEvent(h.event);
            }
        }
        h.triggerDown = true;
        h.aheadOfPress = false;
    }
    keybd_event(kScannerKey, 0, KEYEVENTF_SILENT, 0);
}

void OnTriggerReleased() {
    keybd_event(kScannerKey, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    HandOver& h = Shared();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.triggerDown = false;
    if (!h.event) return;
    // A barcode that came after the press stays for GetBarcode.
    if (!h.ready) SetEventData(h.event, 0);
    SetEvent(h.event);
}

LRESULT ScanWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_HOTKEY:
            if (static_cast<int>(wParam) == kTriggerHotKeyId) {
                if (LOWORD(lParam) & MOD_KEYUP)
                    OnTriggerReleased();
                else
                    OnTriggerPressed();
                return 0;
            }
            break;
        case WM_PAINT: ValidateRect(hwnd, nullptr); return 0;
        default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Undoes whatever StartEngine built, in the order StopEngine gives.
void TearDown(Engine& e) {
    if (e.registration) {
        ScannerControl(kUnregisterQueueCode, e.registration, nullptr);
        e.registration = 0;
    }
    if (e.hotKey) {
        UnregisterHotKey(e.window, kTriggerHotKeyId);
        e.hotKey = false;
    }
    if (e.window) {
        DestroyOwnedWindow(e.window);
        e.window = nullptr;
    }
    if (e.classRegistered) {
        UnregisterClass(kWindowClass, ModuleInstance());
        e.classRegistered = false;
    }
    if (e.reader) {
        SetEvent(e.readerStop);
        WaitForSingleObject(e.reader, INFINITE);
        CloseHandle(e.reader);
        e.reader = nullptr;
    }
    if (e.readerStop) {
        CloseHandle(e.readerStop);
        e.readerStop = nullptr;
    }
    if (e.queue) {
        CloseMsgQueue(e.queue);
        e.queue = nullptr;
    }
    {
        HandOver& h = Shared();
        std::lock_guard<std::mutex> lock(h.mutex);
        if (h.event) CloseHandle(h.event);
        h.event = nullptr;
        h.ready = false;
        h.triggerDown = false;
        h.aheadOfPress = false;
    }
    if (e.poweredByEngine) {
        SetModulePower(Module::Scanner, false);
        e.poweredByEngine = false;
    }
}

bool Build(Engine& e) {
    // An unreadable status (-1) counts as on.
    if (GetModulePower(Module::Scanner) == 0) {
        SetModulePower(Module::Scanner, true);
        e.poweredByEngine = true;
    }

    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!event) return false;
    SetEventData(event, 0);
    {
        HandOver& h = Shared();
        std::lock_guard<std::mutex> lock(h.mutex);
        h.event = event;
        h.ready = false;
        h.triggerDown = false;
        h.aheadOfPress = false;
        std::memset(h.text, 0, sizeof h.text);
    }

    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, kQueueMessages, kMessageBytes, TRUE};
    e.queue = CreateMsgQueue(nullptr, &options);
    if (!e.queue) return false;
    // The driver takes the handle as 4 bytes.
    uintptr_t queueValue = reinterpret_cast<uintptr_t>(e.queue);
    if (queueValue > 0xFFFFFFFFu) return false;
    DWORD registration = 0;
    if (!ScannerControl(kRegisterQueueCode, static_cast<DWORD>(queueValue), &registration) || registration == 0)
        return false;
    e.registration = registration;

    WNDCLASS wc{};
    wc.lpfnWndProc = ScanWindowProc;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = kWindowClass;
    if (!RegisterClass(&wc)) return false;
    e.classRegistered = true;
    e.window = CreateWindowEx(0, kWindowClass, kWindowClass, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              ModuleInstance(), nullptr);
    if (!e.window) return false;
    if (!RegisterHotKey(e.window, kTriggerHotKeyId, MOD_KEYUP, kTriggerKey)) return false;
    e.hotKey = true;

    e.readerStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!e.readerStop) return false;
    e.reader = CreateThread(nullptr, 0, ReaderMain, &e, 0, nullptr);
    return e.reader != nullptr;
}

}  // namespace
}  // namespace zrdevice

using namespace zrdevice;

ZRDEVICE_API int StartEngine() {
    AreaGuard guard(AreaLock(Area::Scanner));
    Trace(L"StartEngine++++++++\r\n");
    Engine& e = TheEngine();
    if (e.started) return 1;
    if (!Build(e)) {
        TearDown(e);
        Trace(L"StartEngine-----------2\r\n");
        return 0;
    }
    Trace(L"StartEngine-----------\r\n");
    e.started = true;
    return 1;
}

ZRDEVICE_API void StopEngine() {
    AreaGuard guard(AreaLock(Area::Scanner));
    Trace(L"StopEngine+++++++++++\r\n");
    Engine& e = TheEngine();
    e.started = false;
    TearDown(e);
    Trace(L"StopEngine----------\r\n");
}

ZRDEVICE_API int StartScan() { return 1; }

ZRDEVICE_API int StopScan() { return 1; }

ZRDEVICE_API int GetBarcode(wchar_t* out) {
    if (!out) return 0;
    HandOver& h = Shared();
    HANDLE event;
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        event = h.event;
    }
    DWORD woke = event ? WaitForSingleObject(event, kBarcodeWaitMs) : WAIT_FAILED;
    std::lock_guard<std::mutex> lock(h.mutex);
    if (woke != WAIT_OBJECT_0 || !h.ready || h.event != event) {
        out[0] = 0;
        return 0;
    }
    std::wmemcpy(out, h.text, kTextRoom);
    out[kTextRoom - 1] = 0;
    h.ready = false;
    SetEventData(event, 0);
    return 1;
}

ZRDEVICE_API int GetScannerVKey(unsigned long* key) {
    if (key) *key = kScannerKey;
    return 1;
}
