// The scanner driver "SCA1:": callers register the read end of a message
// queue, and every good read becomes one data message in each of them.
#include <cstring>
#include <map>
#include <mutex>

#include "devices/controls.h"
#include "oslayer/devices.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"

namespace oslayer::devices {
namespace {

// Passes scanned barcodes to the message queues that callers register through control codes.
// Register opens a write end on the caller's queue and files it under a new number, and Unregister
// closes it by that number. Scan frames the text in ScannerDecode and hands it to ScannerMessage,
// which writes it to each registered queue. The mutex is held during those writes, so a queue
// cannot be closed halfway through one.
struct Scanner {
    std::mutex mutex;
    std::map<DWORD, HANDLE> queues;  // registration -> our write end
    DWORD nextRegistration = 0x5CA00001u;
};

Scanner& S() {
    static auto* scanner = new Scanner;
    return *scanner;
}

BOOL Register(const ControlCall& call) {
    DWORD queue = 0;
    if (!InputDword(call, queue)) return FALSE;
    // Checked before the queue is opened, so a refused call leaves no write end behind.
    if (!call.out || call.outSize < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 0, SCANNER_MESSAGE_SIZE, FALSE};
    // The queue handle arrives as a 32-bit value and is widened to pointer size before the cast.
    HANDLE writer = OpenMsgQueue(GetCurrentProcess(), reinterpret_cast<HANDLE>(uintptr_t{queue}), &options);
    if (!writer) return FALSE;
    Scanner& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    DWORD registration = s.nextRegistration++;
    s.queues[registration] = writer;
    return OutputDword(call, registration);
}

BOOL Unregister(const ControlCall& call) {
    DWORD registration = 0;
    if (!InputDword(call, registration)) return FALSE;
    Scanner& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.queues.find(registration);
    if (it == s.queues.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The write end belongs to this table, so it is closed before its entry goes; the caller's
    // read end is a separate handle.
    CloseMsgQueue(it->second);
    s.queues.erase(it);
    return TRUE;
}

}  // namespace

BOOL ScannerControl(const ControlCall& call) {
    if (call.code == IOCTL_SCANNER_REGISTER_QUEUE) return Register(call);
    if (call.code == IOCTL_SCANNER_UNREGISTER_QUEUE) return Unregister(call);
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

}  // namespace oslayer::devices

namespace oslayer::devicesim {

using namespace oslayer::devices;

bool ScannerMessage(const std::vector<BYTE>& message) {
    Boot();
    // Nothing is delivered if the message is empty, exceeds the queues' message size or the
    // scanner module is off.
    if (message.empty() || message.size() > SCANNER_MESSAGE_SIZE || !ModuleOn(L"SCA1:")) return false;
    Scanner& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    bool delivered = false;
    std::vector<BYTE> bytes(message);
    // The write stands left of the || so that it runs for each queue; the other way round, the
    // first success would skip the rest. With a zero timeout, a full queue misses the read.
    for (auto& [registration, writer] : s.queues)
        delivered = WriteMsgQueue(writer, bytes.data(), static_cast<DWORD>(bytes.size()), 0, 0) || delivered;
    return delivered;
}

bool ScannerDecode(const std::wstring& barcode) {
    std::string ansi = oslayer::text::FromWide(barcode, CP_ACP);
    // Two bytes are reserved for the header, and longer text is cut to fit.
    if (ansi.size() > SCANNER_MESSAGE_SIZE - 2) ansi.resize(SCANNER_MESSAGE_SIZE - 2);
    // The first byte is the text length and the second stays 0, so "123" becomes 3, 0, '1', '2',
    // '3'.
    std::vector<BYTE> message(2 + ansi.size());
    message[0] = static_cast<BYTE>(ansi.size());
    memcpy(message.data() + 2, ansi.data(), ansi.size());
    return ScannerMessage(message);
}

void TriggerPress() { PressHardwareKey(kTriggerKey, false); }

void TriggerRelease() { PressHardwareKey(kTriggerKey, true); }

// The key goes down and up around the read whether or not it succeeds. The result is true if at
// least one queue took the message.
bool Scan(const std::wstring& barcode) {
    TriggerPress();
    bool decoded = ScannerDecode(barcode);
    TriggerRelease();
    return decoded;
}

int ScannerQueueCount() {
    Scanner& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.queues.size());
}

}  // namespace oslayer::devicesim
