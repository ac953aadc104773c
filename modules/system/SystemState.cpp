/*
 * Holds the values that the module's views and tasks pass to one another, in one process-wide
 * State object. Single texts and flags go through Get, Set and Remember or lock directly, and are
 * handed out as copies. The larger login, logon and base-data records are handed out by reference
 * instead, and the lock takes no part in that.
 */
#include "SystemState.h"

#include <mutex>

namespace {

// Texts are written on a worker and read on the window thread; the lock keeps
// a read from catching a half-assigned string.
std::mutex& Lock() {
    // Not recursive: code that already holds it must not call Get, Set, Remember or a locking
    // accessor, or the thread would block on itself.
    static std::mutex lock;
    return lock;
}

struct State {
    LoginRecord login;
    LogonReply logonReply;
    LogonMessage logonMessage;
    BaseDataReply baseDataReply;
    std::wstring moduleMessage;
    // Reads as 1 until SetBaseDataPassFlag is first called.
    int baseDataPassFlag = 1;
    std::wstring plate;
    std::wstring blueToothList;
    unsigned char uploadFlags = 0;
    std::wstring uploadUserCode;
    std::wstring uploadReason;
    std::wstring downloadUrl;
    std::wstring packagePath;
    std::wstring itemText;
    std::wstring stepText;
};

// Created on first use; the language makes that first construction thread-safe, so S() itself
// needs no lock.
State& S() {
    static State state;
    return state;
}

// The field comes in by reference so that it is read under the lock. The returned copy is complete
// before the guard is released.
std::wstring Get(const std::wstring& field) {
    std::lock_guard<std::mutex> guard(Lock());
    return field;
}

void Set(std::wstring& field, const std::wstring& text) {
    std::lock_guard<std::mutex> guard(Lock());
    field = text;
}

// Setter and getter in one: a non-empty text is stored, an empty one leaves the field alone, and
// either way the current value comes back. After a call with "A", a call with "" still returns
// "A", so a text can be replaced but not cleared this way.
std::wstring Remember(std::wstring& field, const std::wstring& text) {
    std::lock_guard<std::mutex> guard(Lock());
    if (!text.empty()) field = text;
    return field;
}

}  // namespace

// The reference points into the shared state, so edits through it are seen by later callers
// without a call to SetLoginRecord.
LoginRecord& SystemState::GetLoginRecord() { return S().login; }
void SystemState::SetLoginRecord(const LoginRecord& record) { S().login = record; }
LogonReply& SystemState::GetLogonReply() { return S().logonReply; }
LogonMessage& SystemState::GetLogonMessage() { return S().logonMessage; }
BaseDataReply& SystemState::GetBaseDataReply() { return S().baseDataReply; }

std::wstring SystemState::GetModuleMessage() { return Get(S().moduleMessage); }
void SystemState::SetModuleMessage(const std::wstring& text) { Set(S().moduleMessage, text); }

int SystemState::GetBaseDataPassFlag() {
    std::lock_guard<std::mutex> guard(Lock());
    return S().baseDataPassFlag;
}
void SystemState::SetBaseDataPassFlag(int flag) {
    std::lock_guard<std::mutex> guard(Lock());
    S().baseDataPassFlag = flag;
}

std::wstring SystemState::GetPlateText() { return Get(S().plate); }
void SystemState::SetPlateText(const std::wstring& text) { Set(S().plate, text); }
std::wstring SystemState::GetBlueToothList() { return Get(S().blueToothList); }
void SystemState::SetBlueToothList(const std::wstring& text) { Set(S().blueToothList, text); }

// The flags are one byte that is replaced as a whole; changing a single bit takes a get and a set,
// and the lock is released between the two.
unsigned char SystemState::GetUploadFlags() {
    std::lock_guard<std::mutex> guard(Lock());
    return S().uploadFlags;
}
void SystemState::SetUploadFlags(unsigned char flags) {
    std::lock_guard<std::mutex> guard(Lock());
    S().uploadFlags = flags;
}
std::wstring SystemState::GetUploadUserCode() { return Get(S().uploadUserCode); }
void SystemState::SetUploadUserCode(const std::wstring& text) { Set(S().uploadUserCode, text); }
std::wstring SystemState::GetUploadReason() { return Get(S().uploadReason); }
void SystemState::SetUploadReason(const std::wstring& text) { Set(S().uploadReason, text); }

// Passing an empty text asks for the value remembered last; before any text was stored the answer
// is empty.
std::wstring SystemState::BaseDataDownloadUrl(const std::wstring& text) { return Remember(S().downloadUrl, text); }
std::wstring SystemState::BaseDataPackagePath(const std::wstring& text) { return Remember(S().packagePath, text); }
std::wstring SystemState::BaseDataItemText(const std::wstring& text) { return Remember(S().itemText, text); }
std::wstring SystemState::BaseDataStepText(const std::wstring& text) { return Remember(S().stepText, text); }
