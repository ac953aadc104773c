/*
 * Keeps one prepared SQLite statement and runs it, either for its effect or through a reader that
 * the command owns. SetSql() prepares the text, the SetParam() overloads bind values to it, and
 * Execute() or ExecuteReader() runs it. The reader's cursor works on that same statement, so the
 * reader is closed before the statement is replaced or dropped. Wrapper errors that are reported
 * leave as CDatabaseException, with the SQLite message in brackets.
 */
#include "CSqliteCommand.h"

#include "CDatabaseException.h"
#include "CSqliteConnection.h"
#include "CSqliteDataReader.h"
#include "Utf8.h"

namespace {
std::wstring Bracketed(const wchar_t* prefix, const CppSQLite3Exception& e) {
    return prefix + dblink::FromUtf8(e.ErrorMessage()) + L"]";
}
}  // namespace

CSqliteCommand::CSqliteCommand(CSqliteConnection* connection) : m_pConn(connection) {}

CSqliteCommand::~CSqliteCommand() {
    try {
        Close();
    } catch (...) {
    }
}

void CSqliteCommand::CloseReader() {
    if (m_pReader) {
        m_pReader->Close();
        m_pReader.reset();
    }
}

void CSqliteCommand::SetSql(const wchar_t* sql) {
    m_strSql = sql ? sql : L"";
    if (!m_pConn || !m_pConn->IsOpen()) throw CDatabaseException(L"invalid database connection");
    // The reader's cursor runs on the statement that is about to go.
    CloseReader();
    m_pStatement.reset();
    try {
        m_pStatement = m_pConn->Database().Prepare(dblink::ToUtf8(m_strSql));
    } catch (const CppSQLite3Exception& e) {
        m_pStatement.reset();
        throw CDatabaseException(Bracketed(L"sqlite db parse sql fail[", e));
    }
}

// A SetSql() that failed to prepare leaves m_pStatement null, so a later run stops here with a
// message and never uses the null pointer.
void CSqliteCommand::CheckRunnable() {
    if (!m_pConn) throw CDatabaseException(L"null database connection");
    if (!m_pConn->IsOpen()) throw CDatabaseException(L"lose database connection");
    if (!m_pStatement) throw CDatabaseException(L"invalid statement");
}

void CSqliteCommand::Execute() {
    CheckRunnable();
    try {
        m_pStatement->ExecUpdate();
    } catch (const CppSQLite3Exception& e) {
        throw CDatabaseException(Bracketed(L"sqlite db execute sql fail[", e));
    }
}

// The reader belongs to the command. The returned pointer holds until the next ExecuteReader(),
// SetSql() or Close(), or until the command is destroyed.
CDataReader* CSqliteCommand::ExecuteReader() {
    CheckRunnable();
    std::unique_ptr<CSqliteDataReader> reader;
    try {
        reader = std::make_unique<CSqliteDataReader>(this);
    } catch (const std::bad_alloc&) {
        throw CDatabaseException(L"memory is low,create datareader fail");
    }
    // The old reader goes only once the new one exists, so a failed allocation leaves the old one
    // usable.
    CloseReader();
    m_pReader = std::move(reader);
    try {
        // A run left half-read by the previous reader starts again.
        try {
            // Resetting a SQLite statement reports the error of its last step again. That error
            // belongs to the earlier run, so it must not stop this one.
            m_pStatement->Reset();
        } catch (const CppSQLite3Exception&) {
        }
        m_pReader->Run(m_pStatement.get());
    } catch (const CppSQLite3Exception& e) {
        throw CDatabaseException(Bracketed(L"sqlite db execute sql fail[", e));
    }
    return m_pReader.get();
}

void CSqliteCommand::Close() {
    CloseReader();
    m_pStatement.reset();
}

// Without a statement the value is dropped silently; CheckRunnable() reports the lack when the
// command is run.
template <class Bind>
void CSqliteCommand::BindChecked(Bind bind) {
    if (!m_pStatement) return;
    try {
        bind();
    } catch (const CppSQLite3Exception& e) {
        throw CDatabaseException(Bracketed(L"sqlite db setParam fail[", e));
    }
}

void CSqliteCommand::SetParam(unsigned index, __int64 value) {
    // Callers count parameters from 0 and SQLite from 1, so index 0 binds the first placeholder.
    BindChecked([&] { m_pStatement->Bind(static_cast<int>(index) + 1, value); });
}

void CSqliteCommand::SetParam(unsigned index, bool value) {
    BindChecked([&] { m_pStatement->Bind(static_cast<int>(index) + 1, value ? 1 : 0); });
}

void CSqliteCommand::SetParam(unsigned index, const wchar_t* value) {
    BindChecked([&] {
        // A null pointer becomes SQL NULL, while L"" is bound as a text of length 0.
        if (!value) {
            m_pStatement->BindNull(static_cast<int>(index) + 1);
            return;
        }
        m_bindBuffer.clear();
        dblink::AppendUtf8(m_bindBuffer, value);
        m_pStatement->Bind(static_cast<int>(index) + 1, m_bindBuffer.data(), static_cast<int>(m_bindBuffer.size()));
    });
}

void CSqliteCommand::SetParam(unsigned index, double value) {
    BindChecked([&] { m_pStatement->Bind(static_cast<int>(index) + 1, value); });
}

void CSqliteCommand::SetParam(unsigned index, float value) { SetParam(index, static_cast<double>(value)); }

// Bound as a number, not as text: 'A' arrives as 65.
void CSqliteCommand::SetParam(unsigned index, char value) { SetParam(index, static_cast<int>(value)); }

void CSqliteCommand::SetParam(unsigned index, int value) {
    BindChecked([&] { m_pStatement->Bind(static_cast<int>(index) + 1, value); });
}

void CSqliteCommand::SetParam(unsigned index, short value) { SetParam(index, static_cast<int>(value)); }

void CSqliteCommand::ClearParam() {
    if (!m_pStatement) return;
    try {
        // SQLite takes new bindings only on a statement that has been reset, so this call belongs
        // between a run and the next SetParam().
        m_pStatement->Reset();
    } catch (const CppSQLite3Exception& e) {
        throw CDatabaseException(Bracketed(L"sqlite db clearParam fail[", e));
    }
}
