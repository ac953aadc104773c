/*
 * Runs the SQL of the modules on a handle looked up anew for each call, and turns statement
 * failures into a logged false. Acquire gives a Lease that keeps a slot's handle alive;
 * RunStatement and RunQuery lock its Core and go through CDbLink::NewCommand, and the table
 * helpers build their SQL and end there too. A transaction keeps the lock between calls, so the
 * thread that began it must also end it, which HeldTransactions records per thread. The column
 * readers report a failed read as an empty or null text.
 */
#include "CModuleDA.h"

#include <cwchar>
#include <map>
#include <vector>

#include "CDatabaseException.h"
#include "CDazovari.h"
#include "CSqlCeCommand.h"
#include "DbSlots.h"
#include "GuardedReader.h"
#include "SqlLog.h"
#include "SqlValueText.h"
#include "ZrMessageDef.h"
#include "oslayer/message.h"
#include "oslayer/text.h"
#include "sqlce_error.h"

using Guard = std::lock_guard<std::recursive_mutex>;

// The name heads the failure log entries until a method sets its own. Only the pointer is stored,
// so it must point to text that outlives the object, such as a literal.
CModuleDA::CModuleDA() : m_pszFuncName(L"未定义函数名称") {}

CModuleDA::CModuleDA(const CModuleDA& other)
    : m_pDB(other.m_pDB), m_session(other.m_session), m_pszFuncName(other.m_pszFuncName), m_nSlot(other.m_nSlot) {}

CModuleDA& CModuleDA::operator=(const CModuleDA& other) {
    if (this != &other) {
        m_pDB = other.m_pDB;
        m_session = other.m_session;
        m_pszFuncName = other.m_pszFuncName;
        m_nSlot = other.m_nSlot;
    }
    return *this;
}

CModuleDA::~CModuleDA() { m_session.Release(); }

// With null the object is unbound: Acquire then gives an empty Lease and statements fail with a
// logged message.
void CModuleDA::InitModuleDA(CDbLink* db) {
    m_pDB = db;
    m_nSlot = db ? dblink::SlotOf(db) : -1;
}

// For a slot the shared pointer in keep stops the handle from being destroyed during the call,
// even if another thread empties the slot. An emptied slot gives an empty Lease; there is no
// fallback to m_pDB, which could point to a destroyed handle. Without a slot, the lifetime of
// m_pDB is the caller's concern.
CModuleDA::Lease CModuleDA::Acquire() const {
    Lease lease;
    if (m_nSlot >= 0) {
        lease.keep = dblink::SlotHandle(m_nSlot);
        lease.db = lease.keep.get();
    } else {
        lease.db = m_pDB;
    }
    return lease;
}

bool CModuleDA::IsOpen(const Lease& db) const { return db && db->IsOpen(); }

void CModuleDA::NoteDamage(CDbLink& db, HRESULT hr) {
    if (hr != E_FAIL) return;
    // The flag is tested and set under the lock, so two threads failing at once post a single
    // notice.
    Guard guard(db.GetCore()->lock);
    if (db.m_nDamageNotified) return;
    db.m_nDamageNotified = 1;
    PostMessage(CDbLink::m_hPostWnd, WM_MODULE_NOTIFY, STATUS_REPAIR_DB, 1);
}

// ---- statements ------------------------------------------------------------

bool CModuleDA::RunStatement(const std::wstring& sql) {
    Lease db = Acquire();
    try {
        if (!db) throw CDatabaseException(L"null database connection");
        // Covers both preparing and running: another thread's NewCommand would otherwise change
        // the text of the shared command in between.
        Guard guard(db->GetCore()->lock);
        db->NewCommand(sql.c_str())->Execute();
        return true;
    } catch (const CDatabaseException& e) {
        dblink::LogSqlFailure(m_pszFuncName, sql, e.GetMessage());
        // The guard in the try block is already released here, so NoteDamage locks for itself.
        // Exceptions without a provider failure carry 0 and post nothing.
        if (db) NoteDamage(*db.db, static_cast<HRESULT>(e.GetHResult()));
    } catch (...) {
        dblink::LogSqlFailure(m_pszFuncName, sql, L"catch(...)");
    }
    return false;
}

bool CModuleDA::RunQuery(const std::wstring& sql, CDataReader** reader) {
    Lease db = Acquire();
    try {
        if (!db) throw CDatabaseException(L"null database connection");
        Guard guard(db->GetCore()->lock);
        CDataReader* inner = db->NewCommand(sql.c_str())->ExecuteReader();
        // The caller gets the guarded reader, not the engine's own, so that a later NewCommand on
        // this handle can invalidate it.
        CDataReader* guarded = dblink::GuardedReader::For(*db.db, inner);
        if (reader) *reader = guarded;
        return true;
    } catch (const CDatabaseException& e) {
        dblink::LogSqlFailure(m_pszFuncName, sql, e.GetMessage());
        if (db) NoteDamage(*db.db, static_cast<HRESULT>(e.GetHResult()));
    } catch (...) {
        dblink::LogSqlFailure(m_pszFuncName, sql, L"catch(...)");
    }
    return false;
}

bool CModuleDA::Execute(const wchar_t* sql) { return RunStatement(sql ? sql : L""); }
bool CModuleDA::Execute(const std::wstring& sql) { return RunStatement(sql); }
bool CModuleDA::ExecTransaction(const wchar_t* sql) { return RunStatement(sql ? sql : L""); }
bool CModuleDA::Execute(CTableOperation* op) { return op ? RunStatement(op->ToSQL()) : false; }

bool CModuleDA::Execute(CTableBatchOperation* op) {
    if (!op) return false;
    // The SQL is built before the rows are cleared, and the result is kept across the clearing.
    // Rows left in the builder would be sent again with the next batch.
    bool ran = RunStatement(op->ToSQL());
    op->ClearSubQuery();
    return ran;
}

bool CModuleDA::ExecReader(const wchar_t* sql, CDataReader** reader) { return RunQuery(sql ? sql : L"", reader); }
bool CModuleDA::ExecReader(const std::wstring& sql, CDataReader** reader) { return RunQuery(sql, reader); }

bool CModuleDA::ExecReader(const wchar_t* sql, CSqlCeDataReader& reader) {
    std::wstring text = sql ? sql : L"";
    Lease db = Acquire();
    if (!db) return false;
    Guard guard(db->GetCore()->lock);
    CDbConnection* conn = db->GetConnection();
    // GetHandle returns an untyped pointer, and the cast below is valid only for this engine, so
    // the type is tested first. This refusal is not logged.
    if (!conn || _wcsicmp(conn->GetType().c_str(), L"SQLCE") != 0) return false;
    try {
        auto* dataSource = static_cast<CSqlCeDataSource*>(conn->GetHandle());
        // A command of its own, apart from the connection's single one: NewCommand is not called,
        // so guarded readers handed out earlier are not invalidated here.
        CSqlCeCommand command(text.c_str(), *dataSource, nullptr);
        command.ExecuteReader(reader);
        return true;
    } catch (const sqlce_error& e) {
        dblink::LogSqlFailure(m_pszFuncName, text, e.GetText());
        NoteDamage(*db.db, e.GetHResult());
    } catch (const _com_error& e) {
        dblink::LogSqlFailure(m_pszFuncName, text, e.ErrorMessage());
    } catch (...) {
        dblink::LogSqlFailure(m_pszFuncName, text, L"catch(...)");
    }
    return false;
}

bool CModuleDA::ExecReader(const std::wstring& sql, CSqlCeDataReader& reader) { return ExecReader(sql.c_str(), reader); }

bool CModuleDA::ExecReader(CTableOperation* op, CSqlCeDataReader& reader) {
    return op ? ExecReader(op->ToSQL().c_str(), reader) : false;
}

bool CModuleDA::InsertOrUpdate(CTableInsOrUpd*) { return false; }

// ---- transactions ------------------------------------------------------------

namespace {
// The handle whose transaction this thread holds, per binding: the end of
// the transaction must reach it even when its slot was emptied meanwhile
// (another thread closing the pair waits for exactly that end).
struct TxnKey {
    // Slot-bound objects use {slot, nullptr}, others {-1, m_pDB}. Two objects bound to slot 0
    // therefore share the key {0, nullptr}, and one can commit what the other began on the same
    // thread.
    int slot;
    const CDbLink* db;
    bool operator<(const TxnKey& o) const { return slot != o.slot ? slot < o.slot : db < o.db; }
};
std::map<TxnKey, std::shared_ptr<CDbLink>>& HeldTransactions() {
    // Being per thread, the map needs no lock, and a thread finds only transactions it started
    // itself.
    thread_local std::map<TxnKey, std::shared_ptr<CDbLink>> held;
    return held;
}
}  // namespace

// The guard ends with this method, but TransactionStarted has added a hold that stays until commit
// or rollback. The handle is recorded with it, so the end reaches the same handle even if the slot
// changes. For an object without a slot the stored pointer is null.
bool CModuleDA::BeginTransaction() {
    Lease db = Acquire();
    if (!db) return false;
    Guard guard(db->GetCore()->lock);
    CDbConnection* conn = db->GetConnection();
    if (!conn) return false;
    bool started = conn->BeginTransaction();
    if (started) {
        db->TransactionStarted();
        HeldTransactions()[TxnKey{m_nSlot, m_nSlot >= 0 ? nullptr : m_pDB}] = db.keep;
    }
    return started;
}

// Takes the entry out of the map, so it serves one commit or rollback; a further call goes through
// Acquire. A null stored pointer marks an object without a slot, which falls back to m_pDB.
CModuleDA::Lease CModuleDA::AcquireForEnd() const {
    auto& held = HeldTransactions();
    auto it = held.find(TxnKey{m_nSlot, m_nSlot >= 0 ? nullptr : m_pDB});
    if (it == held.end()) return Acquire();
    Lease lease;
    lease.keep = std::move(it->second);
    lease.db = lease.keep ? lease.keep.get() : m_pDB;
    held.erase(it);
    return lease;
}

void CModuleDA::CommitTransaction() {
    Lease db = AcquireForEnd();
    if (!db) return;
    Guard guard(db->GetCore()->lock);
    // Declared after the guard, so it is destroyed first: the lock count goes from 2 to 1 here,
    // then to 0 with the guard. As a destructor it also runs when Commit throws, so a failed
    // commit does not keep other threads locked out. The Lease, declared first, outlives both and
    // keeps the mutex alive.
    struct End {
        CDbLink* db;
        ~End() { db->TransactionEnded(); }
    } end{db.db};
    if (CDbConnection* conn = db->GetConnection()) conn->Commit();
}

void CModuleDA::RollbackTransaction() {
    Lease db = AcquireForEnd();
    if (!db) return;
    Guard guard(db->GetCore()->lock);
    // Drops the transaction's hold in the same way as in CommitTransaction, also when Rollback
    // throws.
    struct End {
        CDbLink* db;
        ~End() { db->TransactionEnded(); }
    } end{db.db};
    if (CDbConnection* conn = db->GetConnection()) conn->Rollback();
}

// ---- column readers ------------------------------------------------------------

namespace {

template <class Reader>
bool ReadText(Reader* reader, int col, std::vector<wchar_t>& buffer, unsigned& size) {
    unsigned type = 0;
    size = 0;
    if (!reader || !reader->GetColumnType(col, &type, &size) || size == 0) return false;
    if (reader->IsDBNull(col)) return false;
    // One place more than the column size: a size of 5 gives 6 characters, with the last kept for
    // the terminator.
    buffer.assign(size + 1, L'\0');
    // The buffer's whole length, terminator included.
    if (!reader->GetString(col, buffer.data(), size + 1)) return false;
    buffer[size] = L'\0';
    return true;
}

// Cuts at the first terminator but keeps trailing blanks, unlike ReadNChar. NULL, an empty column
// and a failed read all give an empty text, so callers cannot tell them apart.
template <class Reader>
std::wstring ReadStr(Reader* reader, int col) {
    try {
        std::vector<wchar_t> buffer;
        unsigned size = 0;
        if (!ReadText(reader, col, buffer, size)) return std::wstring();
        return std::wstring(buffer.data());
    } catch (...) {
        return std::wstring();
    }
}

template <class Reader>
wchar_t* ReadNChar(Reader* reader, int col) {
    try {
        std::vector<wchar_t> buffer;
        unsigned size = 0;
        if (!ReadText(reader, col, buffer, size)) return nullptr;
        // Scans back from the column size, so padding goes too: "AB" followed by two blanks and
        // two terminators has size 6 and ends at 2. Three blanks alone reach 0, and wcslen
        // restores 3. A buffer of terminators only gives an empty text, not null.
        size_t end = size;
        while (end > 0 && (buffer[end - 1] == L'\0' || buffer[end - 1] == L' ')) --end;
        // A text of blanks only is handed back as it is.
        if (end == 0) end = std::wcslen(buffer.data());
        auto* out = new wchar_t[end + 1];
        std::wmemcpy(out, buffer.data(), end);
        out[end] = L'\0';
        return out;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

std::wstring CModuleDA::GetStr(CDataReader* reader, int col) { return ReadStr(reader, col); }
std::wstring CModuleDA::GetStr(CSqlCeDataReader* reader, int col) { return ReadStr(reader, col); }
wchar_t* CModuleDA::GetNChar(CDataReader* reader, int col) { return ReadNChar(reader, col); }
wchar_t* CModuleDA::GetNChar(CSqlCeDataReader* reader, int col) { return ReadNChar(reader, col); }

// ---- helpers for derived classes ---------------------------------------------

bool CModuleDA::VerifyOpen() {
    // Tells the state at this moment only; the lock is free again afterwards, so later steps must
    // acquire and test for themselves.
    if (IsOpen(Acquire())) return true;
    dblink::LogError(m_pszFuncName, L"CDbLink::Status=Disconnect");
    return false;
}

// Fills in a new value only where the GUID is all zero; an existing one is kept. False means a
// null pointer or a failed generation.
bool CModuleDA::VerifyUuid(GUID* guid) {
    if (!guid) return false;
    static const GUID kZero{};
    if (!IsEqualGUID(*guid, kZero)) return true;
    return SUCCEEDED(CoCreateGuid(guid));
}

// A null pointer gives an empty SQL literal, so the statement around it stays well formed.
std::wstring CModuleDA::Format(GUID* guid) { return guid ? dblink::GuidLiteral(*guid) : std::wstring(L"''"); }

std::wstring CModuleDA::IntToWstring(int value) { return oslayer::text::Format(L"%d", value); }

// Rounds to two decimals: 3.14159 becomes "3.14".
std::wstring CModuleDA::DoubleToWstring(double value) { return oslayer::text::Format(L"%.2f", value); }

std::string CModuleDA::IntToString(int value) { return std::to_string(value); }

std::string CModuleDA::WstringToString(std::wstring text) { return CDazovari::WCToString(text); }

// ---- queue tables and purge ----------------------------------------------------

bool CModuleDA::InsertAsyncData(std::wstring& uuid, std::wstring& headinf, std::wstring& bodyinf,
                                std::wstring operType, std::wstring taskcode, std::wstring usercode) {
    // Set before VerifyOpen, because that call and the statement itself log under this name.
    m_pszFuncName = L"CModuleDA::InsertAsyncData()";
    if (!VerifyOpen() || uuid.empty()) return false;
    CTableInsert insert(L"T_PDA_UNSENDSCANDATA", false);
    insert.PushStr(L"uuid", uuid);
    insert.PushStr(L"headinf", headinf);
    insert.PushStr(L"bodyinf", bodyinf);
    insert.PushStr(L"operType", operType);
    insert.PushStr(L"taskcode", taskcode);
    insert.PushStr(L"usercode", usercode);
    insert.Push(L"submitNum", 1);
    return Execute(&insert);
}

bool CModuleDA::UpdateTaskStatus(std::wstring taskCode, int status) {
    m_pszFuncName = L"DB.CLoadDA::UpdateTaskStatus()";
    if (!VerifyOpen() || taskCode.empty()) return false;
    CTableUpdate update(L"T_PDA_TASK", false);
    update.Push(L"taskStatus", status);
    // The task code is text and goes in quoted and escaped. The result tells that the update ran,
    // not that a row matched.
    update.GetWhere() << L"taskCode=" << SqlQuoEsc(taskCode);
    return Execute(&update);
}

int CModuleDA::DropTableData(std::wstring table, std::wstring dateColumn, int days) {
    m_pszFuncName = L"DropTableData()";
    if (!VerifyOpen()) return 0;
    // The handle may have been closed since VerifyOpen, so it is taken and tested again.
    Lease db = Acquire();
    if (!db) return 0;
    Guard guard(db->GetCore()->lock);
    // Table and column names cannot be bound as parameters and are joined into the text, so they
    // must pass this check first.
    if (!CheckIdentifiers(db, m_pszFuncName, table, &dateColumn, 1)) return 0;
    // DATEDIFF counts day boundaries and the comparison is strict: with days = 30, a row dated 30
    // days back stays and one of 31 days goes.
    std::wstring sql = L"DElETE  FROM  " + table + L" WHERE ( DATEDIFF (day, " + dateColumn + L", GETDATE()) > " +
                       std::to_wstring(days) + L")";
    // 1 means that the statement ran, even if it deleted no row.
    return Execute(sql) ? 1 : 0;
}
