/*
 * Runs the query of a CSqlCeDbCommand and passes reads on to the CSqlCeDataReader that the query
 * fills. m_strSql doubles as the state: a non-empty text means a query runs, and the read methods
 * test that through Running() before they touch m_reader. Run() therefore has to come first, and
 * Close() ends the reads until the next Run().
 */
#include "CSqlCeDbReader.h"

#include "CDatabaseException.h"
#include "CSqlCeCommand.h"
#include "CSqlCeDbCommand.h"
#include "sqlce_error.h"

CSqlCeDbReader::CSqlCeDbReader(CSqlCeDbCommand* command) : m_pCommand(command) {}

// A destructor is noexcept by default, so an exception from Close() that got out would end the
// program.
CSqlCeDbReader::~CSqlCeDbReader() {
    try {
        Close();
    } catch (...) {
    }
}

void CSqlCeDbReader::Run() {
    if (Running()) m_reader.Close();
    if (!m_pCommand) {
        m_strSql.clear();
        return;
    }
    // Storing the text already turns Running() on, before the query has run. The failure paths
    // below clear it again, or reads would reach an m_reader without a result.
    m_strSql = m_pCommand->GetSql();
    auto* statement = static_cast<CSqlCeCommand*>(m_pCommand->GetStatement());
    if (!statement) {
        m_strSql.clear();
        throw CDatabaseException(L"NULL CSqlCeCommand");
    }
    try {
        statement->ExecuteReader(m_reader);
    } catch (const sqlce_error& e) {
        m_strSql.clear();
        throw CDatabaseException(e.GetText(), e.GetHResult());
    } catch (const _com_error& e) {
        m_strSql.clear();
        throw CDatabaseException(dblink::ComErrorText(e), e.Error());
    }
}

bool CSqlCeDbReader::Read() { return Running() && m_reader.Read(); }
bool CSqlCeDbReader::IsDBNull(int col) { return Running() && m_reader.IsDBNull(col); }
bool CSqlCeDbReader::GetString(int col, wchar_t* buffer, unsigned capacity) {
    return Running() && m_reader.GetString(col, buffer, capacity);
}
unsigned char CSqlCeDbReader::GetByte(int col) { return Running() ? m_reader.GetByte(col) : 0; }
int CSqlCeDbReader::GetInt(int col) { return Running() ? m_reader.GetInt(col) : 0; }
bool CSqlCeDbReader::GetBoolean(int col) { return Running() && m_reader.GetBoolean(col); }
__int64 CSqlCeDbReader::GetInt64(int col) { return Running() ? m_reader.GetInt64(col) : 0; }
bool CSqlCeDbReader::GetDTM(int col, wchar_t* buffer, unsigned capacity) {
    return Running() && m_reader.GetDTM(col, buffer, capacity);
}
bool CSqlCeDbReader::GetGuid(int col, GUID* out) { return Running() && m_reader.GetGuid(col, out); }
double CSqlCeDbReader::GetDouble(int col) { return Running() ? m_reader.GetDouble(col) : 0.0; }
bool CSqlCeDbReader::GetColumnType(int col, unsigned* type, unsigned* size) {
    return Running() && m_reader.GetColumnType(col, type, size);
}
int CSqlCeDbReader::GetColumnCount() { return Running() ? m_reader.GetColumnCount() : 0; }

void CSqlCeDbReader::Close() {
    if (Running()) {
        // Cleared first, so the reader counts as stopped even if m_reader.Close() throws.
        m_strSql.clear();
        m_reader.Close();
    }
}
