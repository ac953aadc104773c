/*
 * Opens a SQL CE database, creating its file first if it is missing, and hands out commands that
 * work on it. The data source holds the provider, the session holds the current transaction, and a
 * flag tells new statements whether to run in that session. Open starts by closing what was open,
 * and Close works in dependency order: commands, transaction, data source. Provider errors that
 * leave Open or Close do so as CDatabaseException, while the transaction methods let them through
 * unchanged.
 */
#include "CSqlCeConnection.h"

#include "CDatabaseException.h"
#include "CLogger.h"
#include "CSqlCeDbCommand.h"
#include "SqlCeEngine.h"
#include "SqlLog.h"
#include "oslayer/files.h"
#include "oslayer/text.h"
#include "sqlce_error.h"

namespace {

constexpr const wchar_t* kCreateModule = L"创建SQLCE数据库";
// The provider's lock time-out, in seconds.
constexpr int kLockTimeout = 10;

void Info(const wchar_t* module, const wchar_t* text) { dblink::LogInfo(module, text); }

std::wstring OperError(const wchar_t* text) {
    return oslayer::text::Format(L"sqlce db oper err[%s]", text ? text : L"");
}

bool FileExists(const wchar_t* path) {
    WIN32_FIND_DATA data;
    HANDLE h = FindFirstFile(path, &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

}  // namespace

CSqlCeConnection::CSqlCeConnection() = default;

// Close may raise, and an exception leaving a destructor would terminate the process, so it stops
// here and the command cache is still cleared.
CSqlCeConnection::~CSqlCeConnection() {
    m_commands.Unregister();
    try {
        Close();
    } catch (...) {
    }
    m_commands.Clear();
}

void CSqlCeConnection::CreateDatabaseFile(const wchar_t* path, const wchar_t* password) {
    // An existing file is left alone. Failures below are only logged, so Open still goes on to the
    // data source.
    if (!path || FileExists(path)) return;
    std::wstring text;
    if (!dblink::BuildConnectionText(dblink::kCreateText, path, password ? password : L"", text)) {
        Info(kCreateModule, L"----------------创建失败----------------------");
        return;
    }
    // S_OK and S_FALSE must both be paired with CoUninitialize, but a failure such as
    // RPC_E_CHANGED_MODE must not. The pairing call comes last, after the interfaces are released.
    HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ISSCEEngine* engine = nullptr;
    ISSCEError* errors = nullptr;
    if (FAILED(dblink::CreateEngineObjects(&engine, &errors)) || !engine) {
        Info(kCreateModule, L"----------------初始化COM控件失败----------------------");
    } else {
        BSTR connection = SysAllocString(text.c_str());
        HRESULT hr = engine->CreateDatabase(connection);
        SysFreeString(connection);
        Info(kCreateModule, hr == S_OK ? L"----------------创建成功----------------------"
                                       : L"----------------创建失败----------------------");
    }
    if (errors) errors->Release();
    if (engine) engine->Release();
    if (SUCCEEDED(init)) CoUninitialize();
}

void CSqlCeConnection::Open(const wchar_t* path, const wchar_t* password) {
    Close();
    try {
        CreateDatabaseFile(path, password);
        m_dataSource.Open(path, password, kLockTimeout);
    } catch (const sqlce_error& e) {
        m_dataSource.Close();
        if (e.GetHResult() == E_FAIL) throw CDatabaseException(OperError(e.GetText()));
    } catch (const _com_error& e) {
        m_dataSource.Close();
        throw CDatabaseException(OperError(e.ErrorMessage()));
    }
}

// Drops the session without committing or aborting, so callers do one of those first.
void CSqlCeConnection::EndTransaction() {
    m_bInTransaction = false;
    m_session.Release();
}

void CSqlCeConnection::Close() {
    if (IsReleasePending()) ReleaseCommand();
    if (!IsOpen()) return;
    try {
        // Nothing of the provider may outlive the data source it stands on.
        m_commands.CloseAll();
        if (m_bInTransaction) {
            try {
                m_session.Abort();
            } catch (const sqlce_error&) {
            }
            EndTransaction();
        }
        m_dataSource.Close();
    } catch (const sqlce_error& e) {
        throw CDatabaseException(OperError(e.GetText()));
    } catch (const _com_error& e) {
        throw CDatabaseException(OperError(e.ErrorMessage()));
    }
}

// The cache owns the command, so callers must not delete it. A second call on the same thread
// reuses the object, and its SetSql closes the reader obtained through the first.
CDbCommand* CSqlCeConnection::CreateCommand(const wchar_t* sql) {
    CSqlCeDbCommand& command = m_commands.ForThisThread([this] {
        try {
            return std::make_unique<CSqlCeDbCommand>(this);
        } catch (const std::bad_alloc&) {
            throw CDatabaseException(L"memory is low,create statement fail");
        }
    });
    command.SetSql(sql);
    return &command;
}

void CSqlCeConnection::ReleaseCommand() {
    m_commands.Clear();
    m_bReleasePending = false;
}

bool CSqlCeConnection::BeginTransaction() {
    if (IsOpen() && !m_bInTransaction) {
        m_session = m_dataSource.BeginSession();
        // Set only after BeginSession has returned, so a failed start leaves no transaction marked
        // active. Statements prepared earlier do not join this one.
        m_bInTransaction = true;
    }
    return m_bInTransaction;
}

void CSqlCeConnection::Commit() {
    if (!IsOpen() || !m_bInTransaction) return;
    try {
        m_session.Commit();
    } catch (...) {
        // A commit that failed must not leave the transaction open.
        try {
            m_session.Abort();
        } catch (...) {
        }
        EndTransaction();
        throw;
    }
    EndTransaction();
}

// The transaction counts as ended even when the abort fails; the exception still reaches the
// caller.
void CSqlCeConnection::Rollback() {
    if (!IsOpen() || !m_bInTransaction) return;
    try {
        m_session.Abort();
    } catch (...) {
        EndTransaction();
        throw;
    }
    EndTransaction();
}
