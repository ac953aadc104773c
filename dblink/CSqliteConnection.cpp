/*
 * Opens a SQLite file, hands out a command per thread and runs transactions on the shared handle.
 * CreateCommand() adapts the SQL text and prepares it in the calling thread's command, so a second
 * call on a thread reuses the same object. Opening and preparing raise CDatabaseException, while
 * the transaction methods swallow SQLite errors and at most leave a result or a flag.
 */
#include "CSqliteConnection.h"

#include "CDatabaseException.h"
#include "CSqliteCommand.h"
#include "Utf8.h"
#include "oslayer/files.h"

namespace {
std::wstring Bracketed(const wchar_t* prefix, const CppSQLite3Exception& e) {
    return prefix + dblink::FromUtf8(e.ErrorMessage()) + L"]";
}
}  // namespace

CSqliteConnection::CSqliteConnection() = default;

CSqliteConnection::~CSqliteConnection() {
    m_commands.Unregister();
    try {
        Close();
    } catch (...) {
    }
}

void CSqliteConnection::Open(const wchar_t* path, const wchar_t* /*password*/) {
    // Ends an earlier session first. It also leaves m_bOpen false, so a failed open below leaves
    // the connection marked as closed.
    Close();
    try {
        // The terminal path names a file under the device root.
        std::string host = oslayer::files::HostPath(path ? path : L"");
        m_db.Open(host.c_str());
        m_bOpen = true;
    } catch (const CppSQLite3Exception& e) {
        throw CDatabaseException(Bracketed(L"sqlite db oper err[", e));
    }
}

void CSqliteConnection::Close() {
    if (IsReleasePending()) ReleaseCommand();
    if (m_bOpen) {
        // SQLite keeps a handle open while a statement of it is prepared.
        m_commands.CloseAll();
        m_db.Close();
        m_bOpen = false;
    }
}

CDbCommand* CSqliteConnection::CreateCommand(const wchar_t* sql) {
    // The connection keeps ownership of the command. A pointer from an earlier call on this thread
    // is the same object, and SetSql() below closes its reader.
    CSqliteCommand& command = m_commands.ForThisThread([this] {
        try {
            return std::make_unique<CSqliteCommand>(this);
        } catch (const std::bad_alloc&) {
            throw CDatabaseException(L"memory is low,create statement fail");
        }
    });
    std::wstring text = sql ? sql : L"";
    static constexpr std::wstring_view kFrom = L"GETDATE()";
    static constexpr std::wstring_view kTo = L"datetime('now','localtime')";
    // The search resumes behind the inserted text. In "SELECT GETDATE()" the match at 7 has 9
    // characters replaced by 27, and the search goes on at 34. The match is exact, so "getdate()"
    // stays as it is.
    for (size_t pos = text.find(kFrom); pos != std::wstring::npos; pos = text.find(kFrom, pos + kTo.size()))
        text.replace(pos, kFrom.size(), kTo);
    command.SetSql(text.c_str());
    return &command;
}

bool CSqliteConnection::BeginTransaction() {
    if (!m_bOpen) return false;
    try {
        m_db.ExecText("begin transaction");
        return true;
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

void CSqliteConnection::Commit() {
    if (!m_bOpen) return;
    m_bCommitFailed = false;
    try {
        m_db.ExecText("commit transaction");
    } catch (const CppSQLite3Exception&) {
        // SQLite ends the transaction itself on some errors and keeps it open on others, such as a
        // busy database, hence the InTransaction() test. A commit with no transaction active also
        // lands here and needs no rollback.
        m_bCommitFailed = true;
        // A commit that did not go through must not leave the transaction
        // open for the next caller.
        if (m_db.InTransaction()) {
            try {
                m_db.ExecText("rollback transaction");
            } catch (const CppSQLite3Exception&) {
            }
        }
    }
}

// With no transaction active SQLite reports an error, which is ignored, so a surplus call does no
// harm. The flag of the last Commit() is left alone.
void CSqliteConnection::Rollback() {
    if (!m_bOpen) return;
    try {
        m_db.ExecText("rollback transaction");
    } catch (const CppSQLite3Exception&) {
    }
}
