// The process-wide pair of handles: created, opened and closed for every
// module of the process.
#include <atomic>
#include <mutex>

#include "CDazovari.h"
#include "CModuleDA.h"
#include "DbSettings.h"
#include "DbSlots.h"
#include "SqlLog.h"
#include "ZrMessageDef.h"
#include "oslayer/dialog.h"
#include "oslayer/message.h"

// Raw views of the two slots, without ownership. Install and Remove change them together with
// g_slots, under the same lock.
CDbLink* CModuleDA::m_BusinessDB = nullptr;
CDbLink* CModuleDA::m_BaseDataDB = nullptr;

namespace {

// Guards g_slots and the raw pointers. It is held just for the pointer swap or copy, not while a
// database opens or closes.
std::mutex g_slotLock;
std::shared_ptr<CDbLink> g_slots[2];
// Set by the first failed open of the process and not reset in this code.
std::atomic<bool> g_openFailureReported{false};

CDbLink*& RawSlot(int slot) { return slot == dblink::kBusinessSlot ? CModuleDA::m_BusinessDB : CModuleDA::m_BaseDataDB; }

void Install(int slot, std::shared_ptr<CDbLink> db) {
    // Declared outside the locked block so that the old handle, if this was its last owner, is
    // destroyed after g_slotLock is released.
    std::shared_ptr<CDbLink> old;
    {
        std::lock_guard<std::mutex> guard(g_slotLock);
        old = std::move(g_slots[slot]);
        g_slots[slot] = db;
        RawSlot(slot) = db.get();
    }
    // A handle replaced here is freed once no call holds it any more.
}

// Empties the slot and passes its reference to the caller, so the handle lives on until the caller
// and other holders let go.
std::shared_ptr<CDbLink> Remove(int slot) {
    std::lock_guard<std::mutex> guard(g_slotLock);
    std::shared_ptr<CDbLink> db = std::move(g_slots[slot]);
    g_slots[slot].reset();
    RawSlot(slot) = nullptr;
    return db;
}

}  // namespace

namespace dblink {

// Returns a counted copy: the handle stays valid for the caller even if the slot is emptied or
// replaced meanwhile. An unknown slot number gives null.
std::shared_ptr<CDbLink> SlotHandle(int slot) {
    std::lock_guard<std::mutex> guard(g_slotLock);
    return slot == kBusinessSlot || slot == kBaseDataSlot ? g_slots[slot] : nullptr;
}

// Finds the slot by address; null or a handle no longer installed gives -1.
int SlotOf(const CDbLink* db) {
    std::lock_guard<std::mutex> guard(g_slotLock);
    for (int slot : {kBusinessSlot, kBaseDataSlot})
        if (db && g_slots[slot].get() == db) return slot;
    return -1;
}

}  // namespace dblink

void CModuleDA::InitSqlCeDB(CDbLink* db, std::wstring relativePath) {
    if (!db) return;
    db->SetDBPath(std::wstring(CDazovari::GetAppPath()) + relativePath);
    db->SetDBPassword(dblink::DatabasePassword());
}

// Returns 1 once the database is open, whatever InitDBPerTable answers. InitModuleDA comes first
// because InitDBPerTable works on the handle this object was given.
int CModuleDA::OpenSqlCeDB(CDbLink* db) {
    if (!db || !db->OpenDatabase()) return 0;
    InitModuleDA(db);
    InitDBPerTable();
    return 1;
}

// Prepares and installs the handles with path and password; opening them is left to OpenDbConnect,
// which must run afterwards.
void CModuleDA::InitDbConnect() {
    auto business = std::make_shared<CDbLink>();
    InitSqlCeDB(business.get(), L"\\Modules\\ZRBusinessDB.sdf");
    Install(dblink::kBusinessSlot, std::move(business));
    auto baseData = std::make_shared<CDbLink>();
    InitSqlCeDB(baseData.get(), L"\\Modules\\ZRBaseDataDB.db3");
    Install(dblink::kBaseDataSlot, std::move(baseData));
}

void CModuleDA::OpenDbConnect() {
    std::shared_ptr<CDbLink> business = dblink::SlotHandle(dblink::kBusinessSlot);
    std::shared_ptr<CDbLink> baseData = dblink::SlotHandle(dblink::kBaseDataSlot);
    CModuleDA businessDA, baseDataDA;
    // Both databases are tried even if the first fails. When both fail, the code is 2, so the
    // base-data message wins.
    bool businessOk = businessDA.OpenSqlCeDB(business.get()) != 0;
    bool baseDataOk = baseDataDA.OpenSqlCeDB(baseData.get()) != 0;
    int code = !baseDataOk ? 2 : !businessOk ? 1 : 0;
    if (code == 0) return;
    // exchange returns the previous value, so one thread alone sees false and posts the
    // notification. Later failures go on to the log and the message box.
    if (!g_openFailureReported.exchange(true)) {
        PostMessage(CDbLink::m_hPostWnd, WM_MODULE_NOTIFY, DB_OPEN_FAILED, 1);
        return;
    }
    const wchar_t* text = code == 1 ? L"业务数据库打开失败，请联系推广专员" : L"基础资料数据库打开失败，请联系推广专员";
    dblink::LogError(L"OpenDbConnect", text);
    MessageBox(CDbLink::m_hPostWnd, text, L"提示", MB_OKCANCEL);  // the answer is not used
}

void CModuleDA::CloseDbConnect() {
    // Indexed by slot number, so the order has to match the slot constants.
    static const wchar_t* const kNames[] = {L"m_BusinessDB", L"m_BaseDataDB"};
    for (int slot : {dblink::kBusinessSlot, dblink::kBaseDataSlot}) {
        // The slot is emptied before closing, so SlotHandle already returns null to new callers
        // while CloseDatabase waits.
        std::shared_ptr<CDbLink> db = Remove(slot);
        if (!db) continue;
        dblink::LogInfo(L"CloseDbConnect", kNames[slot]);
        // Waits for a statement or transaction of another thread to end.
        db->CloseDatabase();
    }
}
