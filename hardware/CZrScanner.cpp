/*
 * Forwards the scanner calls to ZRDevice through Call and keeps no scanner state of its own.
 */
#include "CZrScanner.h"

#include "DeviceExports.h"

namespace ex = hardware::exports;
using hardware::Call;

CZrScanner::CZrScanner() {}
CZrScanner::~CZrScanner() {}
CZrScanner& CZrScanner::operator=(const CZrScanner&) { return *this; }

int CZrScanner::StartEngine() { return Call(ex::StartEngine); }
int CZrScanner::StartScan() { return Call(ex::StartScan); }
int CZrScanner::GetBarcode(wchar_t* out) { return Call(ex::GetBarcode, out); }
int CZrScanner::StopScan() { return Call(ex::StopScan); }
void CZrScanner::StopEngine() { Call(ex::StopEngine); }
// Without the library or the export the result is -1 and keys is left unwritten.
int CZrScanner::GetScannerVKey(unsigned long* keys) { return Call(ex::GetScannerVKey, keys); }
