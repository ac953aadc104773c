/*
 * Prepares one SQL text at a time, takes its parameters and runs it, either for its effect or
 * through a reader. SetSql comes first, then the SetParam calls, then Execute or ExecuteReader.
 * The command owns both the prepared statement and the reader, while the connection is only
 * borrowed and must outlive it. Provider errors while preparing, setting parameters or in Execute
 * are raised as CDatabaseException.
 */
#include "CSqlCeDbCommand.h"

#include <cwctype>

#include "CDatabaseException.h"
#include "CSqlCeConnection.h"
#include "CSqlCeDataSource.h"
#include "sqlce_error.h"

namespace {
// Null or all-blank text gives an empty string; the second loop stops at first, so the length
// cannot go below zero.
std::wstring Trimmed(const wchar_t* sql) {
    std::wstring text = sql ? sql : L"";
    size_t first = 0;
    while (first < text.size() && std::iswspace(text[first])) ++first;
    size_t last = text.size();
    while (last > first && std::iswspace(text[last - 1])) --last;
    return text.substr(first, last - first);
}
}  // namespace

CSqlCeDbCommand::CSqlCeDbCommand(CSqlCeConnection* connection) : m_pConn(connection) {}

CSqlCeDbCommand::~CSqlCeDbCommand() {
    try {
        Close();
    } catch (...) {
    }
}

// Ends the previous statement and reader first, so a reader pointer from an earlier ExecuteReader
// is no longer valid. With a closed connection only the text is kept, and opening it later does
// not prepare it.
void CSqlCeDbCommand::SetSql(const wchar_t* sql) {
    Close();
    m_strSql = Trimmed(sql);
    if (!m_pConn || !m_pConn->IsOpen()) return;
    // GetHandle returns an untyped pointer to the connection's data source, so this cast must
    // match that member's type.
    auto* dataSource = static_cast<CSqlCeDataSource*>(m_pConn->GetHandle());
    try {
        // The session is chosen here, not at execution: a statement prepared before
        // BeginTransaction stays outside it.
        m_pCommand = std::make_unique<CSqlCeCommand>(m_strSql.c_str(), *dataSource,
                                                     m_pConn->InTransaction() ? &m_pConn->Session() : nullptr);
    } catch (const sqlce_error& e) {
        throw CDatabaseException(e.GetText(), e.GetHResult());
    } catch (const _com_error& e) {
        throw CDatabaseException(dblink::ComErrorText(e), e.Error());
    }
}

// Moves the statement out before running it, so a second call without SetSql raises "invalid sql",
// even if the first one failed. Its parameters go with it.
void CSqlCeDbCommand::Execute() {
    if (!m_pConn) throw CDatabaseException(L"null database connection");
    if (!m_pConn->IsOpen()) throw CDatabaseException(L"lose database connection");
    if (!m_pCommand) throw CDatabaseException(L"invalid sql");
    // The statement runs once, whatever the outcome.
    std::unique_ptr<CSqlCeCommand> command = std::move(m_pCommand);
    try {
        command->Execute(false, nullptr);
    } catch (const sqlce_error& e) {
        throw CDatabaseException(e.GetText(), e.GetHResult());
    } catch (const _com_error& e) {
        throw CDatabaseException(dblink::ComErrorText(e), e.Error());
    }
}

// The caller borrows the reader; it lasts until the next ExecuteReader, SetSql or Close.
CDataReader* CSqlCeDbCommand::ExecuteReader() {
    if (!m_pConn) throw CDatabaseException(L"null database connection");
    if (!m_pConn->IsOpen()) throw CDatabaseException(L"lose database connection");
    std::unique_ptr<CSqlCeDbReader> reader;
    try {
        // Created before the old reader is closed, so running out of memory leaves that one
        // usable.
        reader = std::make_unique<CSqlCeDbReader>(this);
    } catch (const std::bad_alloc&) {
        throw CDatabaseException(L"memory is low,create datareader fail");
    }
    if (m_pReader) {
        m_pReader->Close();
        m_pReader.reset();
    }
    // Stored before Run, so the command already owns the reader if Run raises.
    m_pReader = std::move(reader);
    m_pReader->Run();
    return m_pReader.get();
}

// The SQL text stays, and GetSql still returns it.
void CSqlCeDbCommand::Close() {
    m_pCommand.reset();
    if (m_pReader) {
        m_pReader->Close();
        m_pReader.reset();
    }
}

// Without a prepared statement the value is dropped silently, for example after Execute. The size
// is in bytes, and for the numeric overloads the pointer is good only during the call.
void CSqlCeDbCommand::Record(unsigned index, const void* value, DBTYPE type, ULONG size) {
    if (!m_pCommand) return;
    try {
        m_pCommand->SetParam(index, value, type, size);
    } catch (const sqlce_error& e) {
        throw CDatabaseException(e.GetText(), e.GetHResult());
    } catch (const _com_error& e) {
        throw CDatabaseException(dblink::ComErrorText(e), e.Error());
    }
}

void CSqlCeDbCommand::SetParam(unsigned index, __int64 value) { Record(index, &value, DBTYPE_I8, 8); }
void CSqlCeDbCommand::SetParam(unsigned index, bool value) { Record(index, &value, DBTYPE_BOOL, 1); }
void CSqlCeDbCommand::SetParam(unsigned index, const wchar_t* value) {
    // Counts the terminator: "abc" gives (3 + 1) * 2 = 8 bytes. Null text gives 2, and the null
    // pointer is passed on.
    ULONG size = static_cast<ULONG>(((value ? std::wcslen(value) : 0) + 1) * sizeof(wchar_t));
    Record(index, value, DBTYPE_WSTR, size);
}
void CSqlCeDbCommand::SetParam(unsigned index, double value) { Record(index, &value, DBTYPE_R8, 8); }
void CSqlCeDbCommand::SetParam(unsigned index, float value) { Record(index, &value, DBTYPE_R4, 4); }
void CSqlCeDbCommand::SetParam(unsigned index, char value) { Record(index, &value, DBTYPE_I1, 1); }
void CSqlCeDbCommand::SetParam(unsigned index, int value) {
    LONG v = value;
    Record(index, &v, DBTYPE_I4, 4);
}
void CSqlCeDbCommand::SetParam(unsigned index, short value) { Record(index, &value, DBTYPE_I2, 2); }

// Discards the whole statement, not just its values; an open reader and the text remain.
void CSqlCeDbCommand::ClearParam() { m_pCommand.reset(); }
