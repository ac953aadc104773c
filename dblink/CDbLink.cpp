/*
 * Opens, closes and maintains one database file and runs statements on it. A caller sets path and
 * password and then opens; statements go through NewCommand, which first invalidates the reader
 * handed out earlier. Opening, closing, statements and maintenance take the recursive lock in the
 * shared Core, which also carries the generation counter and the transaction flags and can outlive
 * the handle. Database failures are mostly logged and become a return value, whereas NewCommand
 * lets its exceptions reach the caller.
 */
#include "CDbLink.h"

#include "CDatabaseException.h"
#include "CSqlCeConnection.h"
#include "CSqliteConnection.h"
#include "GuardedReader.h"
#include "SqlCeEngine.h"
#include "SqlLog.h"
#include "ZrMessageDef.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"
#include "oslayer/message.h"
#include "oslayer/text.h"

// One window for all handles, null until InitHwnd sets it; CModuleDA posts its damage notice here
// too.
HWND CDbLink::m_hPostWnd = nullptr;

namespace {

// Inclusive limits: OpenDatabase accepts a path of 260 characters and refuses one of 261.
constexpr size_t kMaxPathChars = 260;
constexpr size_t kMaxPasswordChars = 128;

// Looks at the last dot only and ignores case: "A.SDF" matches, "a.sdf.bak" does not.
bool EndsWithSdf(const std::wstring& path) {
    size_t dot = path.rfind(L'.');
    return dot != std::wstring::npos && _wcsicmp(path.c_str() + dot, L".sdf") == 0;
}

// A directory of that name does not count, nor does a path whose attributes cannot be read.
bool FileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributes(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// COM for the calling thread, for the length of one maintenance call.
class ComScope {
public:
    ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        // Each successful CoInitializeEx, S_FALSE included, needs one CoUninitialize. If the
        // thread already runs in another apartment mode the call fails, and uninitializing would
        // then undo an initialization made elsewhere.
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_hr;
};

}  // namespace

CDbLink::CDbLink() : m_core(std::make_shared<Core>()) {}

// Getting the lock means that no other thread is inside a transaction, so only a hold of this
// thread can be left to drop. Exceptions are swallowed because one leaving a destructor ends the
// program. The raised generation tells readers that still share the Core that their connection is
// gone.
CDbLink::~CDbLink() {
    std::lock_guard<std::recursive_mutex> guard(m_core->lock);
    try {
        m_pConn.reset();
    } catch (...) {
    }
    ++m_core->generation;
    if (m_core->txnHeld && m_core->txnOwner == GetCurrentThreadId()) TransactionEnded();
}

int CDbLink::SetDBPath(const std::wstring& path) {
    std::lock_guard<std::recursive_mutex> guard(m_core->lock);
    m_strPath = path;
    dblink::LogInfo(L"SetDBPath", path.c_str());
    return 0;
}

int CDbLink::SetDBPassword(const std::wstring& password) {
    std::lock_guard<std::recursive_mutex> guard(m_core->lock);
    m_strPassword = password;
    return 0;
}

bool CDbLink::IsOpen() {
    std::lock_guard<std::recursive_mutex> guard(m_core->lock);
    try {
        return m_pConn && m_pConn->IsOpen();
    } catch (...) {
        return false;
    }
}

bool CDbLink::OpenDatabase() {
    std::lock_guard<std::recursive_mutex> guard(m_core->lock);
    // An open connection is kept as it is, so a new path or password takes effect only after
    // CloseDatabase.
    if (m_pConn && m_pConn->IsOpen()) return true;
    try {
        if (m_strPath.size() > kMaxPathChars) throw CDatabaseException(L"db url too long");
        // The password goes into the provider's connection texts; it is
        // never logged, only refused.
        if (m_strPassword.size() > kMaxPasswordChars || !dblink::IsSafePassword(m_strPassword))
            throw CDatabaseException(L"invalid db password");
        size_t dot = m_strPath.rfind(L'.');
        if (dot == std::wstring::npos) throw CDatabaseException(L"db url Error");
        if (_wcsicmp(m_strPath.c_str() + dot, L".sdf") == 0)
            m_pConn = std::make_unique<CSqlCeConnection>();
        else
            m_pConn = std::make_unique<CSqliteConnection>();
        // Counted before Open, so readers of the replaced connection are stale even if Open fails.
        ++m_core->generation;
        m_pConn->Open(m_strPath.c_str(), m_strPassword.c_str());
    } catch (const CDatabaseException& e) {
        dblink::LogError(L"Open DB", e.GetMessage());
    } catch (...) {
        dblink::LogError(L"Open DB", L"catch(...)");
    }
    // A failed Open can leave m_pConn set but not open, so both the pointer and its state are
    // tested.
    bool open = false;
    try {
        open = m_pConn && m_pConn->IsOpen();
    } catch (const CDatabaseException& e) {
        dblink::LogError(L"Conn DB", e.GetMessage());
        return false;
    }
    if (!open) return false;
    dblink::LogInfo(L"DB", L"open database");
    return true;
}

void CDbLink::CloseDatabase() {
    std::lock_guard<std::recursive_mutex> guard(m_core->lock);
    if (m_pConn) {
        dblink::LogInfo(L"CloseDatabase", L"disconnect database");
        try {
            // If Close throws, the reset is skipped and the connection object stays, but the
            // generation below still moves on.
            m_pConn->Close();
            m_pConn.reset();
        } catch (const CDatabaseException& e) {
            dblink::LogError(L"Close DB", e.GetMessage());
        }
        ++m_core->generation;
    }
    // Closing ends a transaction of this thread.
    if (m_core->txnHeld && m_core->txnOwner == GetCurrentThreadId()) TransactionEnded();
    dblink::LogInfo(L"DB", L"close database");
}

CDbCommand* CDbLink::NewCommand(const wchar_t* sql) {
    std::lock_guard<std::recursive_mutex> guard(m_core->lock);
    // The connection reuses its single command object, so the old reader must be cut off before
    // the text changes.
    dblink::GuardedReader::Invalidate(*this);
    if (!m_pConn) throw CDatabaseException(L"null database connection");
    return m_pConn->CreateCommand(sql);
}

// Takes the lock once more than the caller did: with the caller's guard the count is 2, and when
// that guard goes, 1 remains and keeps other threads out. A repeated start adds no further hold,
// so a single TransactionEnded is enough.
void CDbLink::TransactionStarted() {
    if (m_core->txnHeld) return;
    m_core->lock.lock();  // held until the transaction ends
    m_core->txnHeld = true;
    m_core->txnOwner = GetCurrentThreadId();
}

// A recursive mutex may be unlocked only by the thread that owns it, hence the owner test. The
// flags are cleared before the unlock, since another thread may enter right after it.
void CDbLink::TransactionEnded() {
    if (!m_core->txnHeld || m_core->txnOwner != GetCurrentThreadId()) return;
    m_core->txnHeld = false;
    m_core->txnOwner = 0;
    m_core->lock.unlock();
}

HRESULT CDbLink::GetInterfacePointers(ISSCEEngine** engine, ISSCEError** errors) {
    return dblink::CreateEngineObjects(engine, errors);
}

// The outcome of the creation goes to the log only; callers learn whether the file is usable from
// OpenDatabase.
bool CDbLink::CreateDB() {
    std::lock_guard<std::recursive_mutex> guard(m_core->lock);
    if (FileExists(m_strPath)) return true;
    std::wstring text;
    bool created = false;
    if (dblink::BuildConnectionText(dblink::kCreateText, m_strPath, m_strPassword, text)) {
        ComScope com;
        ISSCEEngine* engine = nullptr;
        if (SUCCEEDED(GetInterfacePointers(&engine, nullptr)) && engine) {
            BSTR connection = SysAllocString(text.c_str());
            created = engine->CreateDatabase(connection) == S_OK;
            SysFreeString(connection);
            engine->Release();
        }
    }
    dblink::LogInfo(L"创建数据库", created ? L"----------------创建成功----------------------"
                                           : L"----------------创建失败----------------------");
    return true;
}

void CDbLink::RepairDatabase(std::wstring tempPath) { Maintain(tempPath, true); }

void CDbLink::CompactDatabase(std::wstring tempPath) { Maintain(tempPath, false); }

// The engine writes its result to tempPath, which then replaces the live file. MoveFileEx is not
// allowed to copy, so both paths must be on the same volume. The connection is closed on the way
// and not reopened; the caller has to call OpenDatabase again.
void CDbLink::Maintain(const std::wstring& tempPath, bool repair) {
    std::lock_guard<std::recursive_mutex> guard(m_core->lock);
    const wchar_t* module = repair ? L"数据库修复" : L"压缩数据库";
    const wchar_t* success = repair ? L"----------------修复成功----------------------"
                                    : L"----------------压缩成功----------------------";
    const wchar_t* failure = repair ? L"----------------修复失败----------------------"
                                    : L"----------------压缩失败----------------------";
    dblink::LogInfo(module, repair ? L"----------------修复开始----------------------"
                                   : L"----------------压缩开始----------------------");
    if (tempPath.find(L'.') == std::wstring::npos) {
        dblink::LogInfo(module, L"----------------无效的数据源----------------------");
        return;
    }
    // A SQLite file never reaches the business-database engine.
    if (!EndsWithSdf(m_strPath) || !EndsWithSdf(tempPath)) {
        dblink::LogInfo(module, success);
        return;
    }
    // Both texts are built before anything is closed or deleted, so a refusal leaves the
    // connection and the files untouched.
    std::wstring source, destination;
    if (!dblink::BuildConnectionText(dblink::kExclusiveText, m_strPath, m_strPassword, source) ||
        !dblink::BuildConnectionText(dblink::kExclusiveText, tempPath, m_strPassword, destination)) {
        dblink::LogInfo(module, failure);
        return;
    }
    // The engine needs the file to itself.
    if (m_pConn) CloseDatabase();

    // A temporary file left by an earlier run would be taken for the result.
    DeleteFile(tempPath.c_str());
    BSTR bstrSource = SysAllocString(source.c_str());
    BSTR bstrDestination = SysAllocString(destination.c_str());
    {
        ComScope com;
        ISSCEEngine* engine = nullptr;
        if (SUCCEEDED(GetInterfacePointers(&engine, nullptr)) && engine) {
            HRESULT hr = repair ? engine->Repair(bstrSource, bstrDestination, REPAIROPTION_RECOVERCORRUPTED)
                                : engine->CompactDatabase(bstrSource, bstrDestination);
            // The engine has to be released while COM is still initialized, that is, before com
            // leaves its scope.
            engine->Release();
            // The live file is replaced in one rename, and only by a result
            // that exists; until then it stays as it was.
            bool done = SUCCEEDED(hr) && FileExists(tempPath) &&
                        MoveFileEx(tempPath.c_str(), m_strPath.c_str(), MOVEFILE_REPLACE_EXISTING);
            dblink::LogInfo(module, done ? success : failure);
        }
    }
    // After a successful rename nothing is left under this name; after a failure this removes a
    // partial result.
    DeleteFile(tempPath.c_str());
    SysFreeString(bstrSource);
    SysFreeString(bstrDestination);
}

void CDbLink::InitHwnd(HWND hwnd) { m_hPostWnd = hwnd; }

void CDbLink::UpdateUnSendCount(const wchar_t* table, unsigned long count) {
    PostMessage(m_hPostWnd, WM_TITLE_COUNTER, reinterpret_cast<WPARAM>(table), static_cast<LPARAM>(count));
}

void CDbLink::AddUnSendCount(const wchar_t* table) {
    PostMessage(m_hPostWnd, WM_TITLE_COUNTER_INC, reinterpret_cast<WPARAM>(table), 1);
}

// Holds the lock from the open test to the end of the statement, so no other thread can close the
// database in between. Failures are logged with the SQL and give 0.
int CDbLink::ExcutSql(std::wstring& sql) {
    std::lock_guard<std::recursive_mutex> guard(m_core->lock);
    try {
        if (!m_pConn || !m_pConn->IsOpen()) throw CDatabaseException(L"CDbLink::Status=Disconnect");
        NewCommand(sql.c_str())->Execute();
        return 1;
    } catch (const CDatabaseException& e) {
        dblink::LogSqlFailure(L"ExcutSql", sql, e.GetMessage());
    } catch (...) {
        dblink::LogSqlFailure(L"ExcutSql", sql, L"catch(...)");
    }
    return 0;
}

void CDbLink::execWSQL(std::wstring sql) { ExcutSql(sql); }

void CDbLink::execSQL(const char* sql) {
    // A null text becomes an empty statement instead of reaching the conversion.
    std::wstring wide = sql ? oslayer::text::ToWide(sql, CP_ACP) : std::wstring();
    ExcutSql(wide);
}
