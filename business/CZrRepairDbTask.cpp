#include "CZrRepairDbTask.h"

#include <memory>
#include <string>

#include "BizLog.h"
#include "BizThreadSupport.h"
#include "CDazovari.h"
#include "CDbLink.h"
#include "CModuleDA.h"
#include "CThreadCommunication.h"
#include "CThreadSyncCommunication.h"
#include "CZrDateTime.h"
#include "CZrMcConfig.h"
#include "DbSlots.h"
#include "TFactory.h"

namespace {

CZrMsgBusBaseTask* Create() { return new CZrRepairDbTask; }
const bool g_registered = (TFactory<CZrMsgBusBaseTask>::Regist("Business", "CZrRepairDbTask", &Create), true);

constexpr const wchar_t* kModule = L"修复数据库";
constexpr int kRepairTimeRow = 19;  // RepairDbTime

// Both process-wide handles, locked from the close to the reopening: a
// statement or transaction of another thread ends before the close, and
// the next one waits for the repaired database instead of failing on a
// closed one.
class DatabaseHold {
public:
    DatabaseHold()
        : m_business(dblink::SlotHandle(dblink::kBusinessSlot)), m_baseData(dblink::SlotHandle(dblink::kBaseDataSlot)) {
        if (m_business) m_business->Lock();
        if (m_baseData) m_baseData->Lock();
    }
    ~DatabaseHold() {
        if (m_baseData) m_baseData->Unlock();
        if (m_business) m_business->Unlock();
    }
    DatabaseHold(const DatabaseHold&) = delete;
    DatabaseHold& operator=(const DatabaseHold&) = delete;

    CDbLink* Business() const { return m_business.get(); }
    CDbLink* BaseData() const { return m_baseData.get(); }

private:
    std::shared_ptr<CDbLink> m_business;
    std::shared_ptr<CDbLink> m_baseData;
};

void Repair(CDbLink* db, const wchar_t* file, const wchar_t* line) {
    std::wstring temp = std::wstring(CDazovari::GetAppPath()) + L"\\Modules\\" + file;
    biz::LogInfo(kModule, line);
    Sleep(100);
    if (db) db->RepairDatabase(temp);
}

void Reopen(CDbLink* db) {
    if (!db) return;
    db->OpenDatabase();
    // A repaired database may report damage again.
    db->m_nDamageNotified = 0;
}

}  // namespace

CZrRepairDbTask::CZrRepairDbTask() : CZrMsgBusBaseTask(kCommunicationOwner, ZrTaskPriorityNormal) {}

CZrRepairDbTask::CZrRepairDbTask(DWORD owner) : CZrMsgBusBaseTask(owner, ZrTaskPriorityNormal) {}

int CZrRepairDbTask::Execute(HWND) {
    biz::LogInfo(kModule, L"正在修复数据");
    // No queued task may use the databases meanwhile: wait for the running
    // ones and keep the next ones waiting (both locks are recursive, so this
    // also runs as a queued task itself).
    biz::TaskLockHold communication(CThreadCommunication::GetTaskLock());
    biz::TaskLockHold periodic(CThreadSyncCommunication::GetTaskLock());
    if (!dblink::SlotHandle(dblink::kBusinessSlot) || !dblink::SlotHandle(dblink::kBaseDataSlot)) {
        CModuleDA::CloseDbConnect();
        CModuleDA::InitDbConnect();
    }
    {
        DatabaseHold hold;
        if (hold.Business()) hold.Business()->CloseDatabase();
        if (hold.BaseData()) hold.BaseData()->CloseDatabase();
        Repair(hold.BaseData(), L"ZRBaseDataDB_Temp.sdf", L"正在修复基础资料数据库");
        Repair(hold.Business(), L"ZRBusinessDB_Temp.sdf", L"正在修复业务数据库");
        std::unique_ptr<CZrDateTime> now(CZrDateTime::GetNowTime());
        CZrMcConfig::SetStrValue(kRepairTimeRow, now->ToWString().c_str());
        Reopen(hold.BaseData());
        Reopen(hold.Business());
    }
    // Outside the hold: an open failure may show a box, whose owner (the
    // frame) must be free to take part in it. The handles are open already,
    // so this only brings the schema-version table and the failure notice.
    CModuleDA::OpenDbConnect();
    biz::LogInfo(kModule, L"数据修复完成");
    return 1;
}
