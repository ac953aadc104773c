/*
 * Passes the views' calls on to the scanner, equipment, Bluetooth and sound classes, and keeps no
 * state of its own. Text and key codes come back through zeroed local arrays, so slots the callee
 * leaves alone read as zero. Scan takes another path: it signals the thread object that theBiz
 * points to.
 */
#include "CUIHardware.h"

#include <mutex>

#include "CThreadScanTask.h"
#include "CZrBluetooth.h"
#include "CZrPDAEquipment.h"
#include "CZrScanTipsWav.h"
#include "CZrScanner.h"
#include "GlobalBiz.h"
#include "WorkerSignals.h"

namespace {

constexpr int kScannerKeys = 10;
constexpr int kBarcodeChars = 128;
constexpr int kIdentityChars = 64;

// The device library writes at most its own room; the last character stays
// a terminator whatever it does.
CString Identity(void (*read)(wchar_t*)) {
    wchar_t buffer[kIdentityChars] = {};
    read(buffer);
    buffer[kIdentityChars - 1] = 0;
    return CString(buffer);
}

}  // namespace

CUIHardware::CUIHardware() {}
CUIHardware::~CUIHardware() {}
// There are no members to copy, so assignment changes nothing.
CUIHardware& CUIHardware::operator=(const CUIHardware&) { return *this; }

int CUIHardware::Scan() {
    // Under the lock Business takes to put the thread in or take it out.
    std::lock_guard<std::mutex> guard(biz::ThreadPointerLock());
    // The lock is held until SetScanEvent returns, so the pointer cannot be taken out between this
    // test and the call.
    if (!theBiz.pThreadScanTask) return 0;
    return theBiz.pThreadScanTask->SetScanEvent();
}

int CUIHardware::StartEngine() { return CZrScanner::StartEngine(); }
void CUIHardware::StopEngine() { CZrScanner::StopEngine(); }
int CUIHardware::StartScan() { return CZrScanner::StartScan(); }
int CUIHardware::StopScan() { return CZrScanner::StopScan(); }

int CUIHardware::isScannerVKey(unsigned long key) {
    unsigned long keys[kScannerKeys] = {};
    if (CZrScanner::GetScannerVKey(keys) == 0) return 0;
    for (unsigned long k : keys) {
        // Unfilled slots stay 0; without the first test, key 0 would match one of them.
        if (k != 0 && k == key) return 1;
    }
    return 0;
}

int CUIHardware::GetCapVKey(int& key) { return CZrPDAEquipment::GetCapVKey(key); }
int CUIHardware::GetCapStatus() { return CZrPDAEquipment::GetCapStatus(); }
int CUIHardware::ShowCapStatus(int status) { return CZrPDAEquipment::ShowCapStatus(status); }

int CUIHardware::GetBthCom() { return CZrBluetooth::GetBthCom(); }

void CUIHardware::PlaySoundUI(unsigned id) { CZrScanTipsWav::PlayWav(id); }

int CUIHardware::GetBarCode(CString& text) {
    text.Empty();
    wchar_t buffer[kBarcodeChars] = {};
    // The text was emptied first, so either early return leaves no old barcode behind.
    if (CZrScanner::GetBarcode(buffer) <= 0) return 0;
    buffer[kBarcodeChars - 1] = 0;
    // A positive result with an empty string also counts as no barcode, so 1 means at least one
    // character.
    if (buffer[0] == 0) return 0;
    text = buffer;
    return 1;
}

CString CUIHardware::GetDeviceID() { return Identity(&CZrPDAEquipment::GetDeviceID); }
CString CUIHardware::GetDeviceType() { return Identity(&CZrPDAEquipment::GetDeviceType); }
