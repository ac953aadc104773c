#include "CZrScannerTask.h"

#include <cwchar>

#include "CZrScanner.h"
#include "TFactory.h"
#include "ZrMessageDef.h"

namespace {
CZrMsgBusBaseTask* Create() { return new CZrScannerTask; }
const bool g_registered = (TFactory<CZrMsgBusBaseTask>::Regist("Business", "CZrScannerTask", &Create), true);
}  // namespace

CZrScannerTask::CZrScannerTask() : CZrMsgBusBaseTask(kCommunicationOwner, ZrTaskPriorityNormal) {}

CZrScannerTask::CZrScannerTask(DWORD owner) : CZrMsgBusBaseTask(owner, ZrTaskPriorityNormal) {}

int CZrScannerTask::Execute(HWND frame) {
    std::wmemset(m_szBarcode, 0, kBarcodeChars);
    // Up to 3 s; nothing read gives the empty text.
    if (CZrScanner::GetBarcode(m_szBarcode) <= 0) m_szBarcode[0] = 0;
    m_szBarcode[kBarcodeChars - 1] = 0;
    // Sent: the text lives only for the call, the receiver copies it.
    SendMessage(frame, WM_MODULE_NOTIFY, SCAN_RESULT, reinterpret_cast<LPARAM>(m_szBarcode));
    return 1;
}
