/*
 * Walks the rows of a SQLite query and converts columns to the types of the CDataReader interface.
 * Run() takes a cursor that already stands on the first row, and m_bFirstRowPending lets the first
 * Read() report that row without stepping past it. The column methods go through OnRow(), so they
 * work only while the cursor stands on a row.
 */
#include "CSqliteDataReader.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CDatabaseException.h"
#include "CSqliteCommand.h"
#include "Utf8.h"

CSqliteDataReader::CSqliteDataReader(CSqliteCommand* command) : m_pCommand(command) {}

CSqliteDataReader::~CSqliteDataReader() { Close(); }

void CSqliteDataReader::Run(CSqliteStatement* statement) {
    // The old cursor goes before the statement is run again. If ExecQuery() throws, the reader is
    // left with no cursor and its reads fail quietly.
    m_pQuery.reset();
    m_bFirstRowPending = false;
    m_pQuery = statement->ExecQuery();
    m_bFirstRowPending = !m_pQuery->AtEnd();
}

// Does not look at m_bFirstRowPending, so the getters already see the first row before the first
// Read().
bool CSqliteDataReader::OnRow() const {
    try {
        return m_pQuery && !m_pQuery->AtEnd();
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

bool CSqliteDataReader::Read() {
    if (!OnRow()) return false;
    // With two rows, the first Read() only clears the flag, the second steps to row two, and the
    // third steps to the end and returns false. An empty result never sets the flag and fails in
    // OnRow().
    if (m_bFirstRowPending) {
        m_bFirstRowPending = false;
        return true;
    }
    try {
        m_pQuery->nextRow();
        return !m_pQuery->AtEnd();
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

// False also means that there is no row or that the wrapper failed, so it does not prove that a
// value exists.
bool CSqliteDataReader::IsDBNull(int col) {
    if (!OnRow()) return false;
    try {
        return m_pQuery->IsNull(col);
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

bool CSqliteDataReader::GetString(int col, wchar_t* buffer, unsigned capacity) {
    if (!OnRow() || !buffer || capacity == 0) return false;
    try {
        std::wstring text = dblink::FromUtf8(m_pQuery->TextValue(col, ""));
        // capacity counts wide characters including the terminator. With capacity 4, "abc" fits,
        // while "abcd" is cut to "abc" and gives false. When there is no row the buffer is not
        // touched.
        if (text.size() + 1 > capacity) {
            std::wmemcpy(buffer, text.data(), capacity - 1);
            buffer[capacity - 1] = L'\0';
            return false;
        }
        std::wmemcpy(buffer, text.data(), text.size());
        buffer[text.size()] = L'\0';
        return true;
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

// Keeps the low eight bits: 300 gives 44 and -1 gives 255.
unsigned char CSqliteDataReader::GetByte(int col) { return static_cast<unsigned char>(GetInt(col) & 0xFF); }

int CSqliteDataReader::GetInt(int col) {
    if (!OnRow()) return 0;
    try {
        return m_pQuery->IntValue(col);
    } catch (const CppSQLite3Exception&) {
        return 0;
    }
}

bool CSqliteDataReader::GetBoolean(int col) { return GetInt(col) != 0; }

__int64 CSqliteDataReader::GetInt64(int col) {
    if (!OnRow()) return 0;
    try {
        return m_pQuery->Int64Value(col, 0);
    } catch (const CppSQLite3Exception&) {
        return 0;
    }
}

bool CSqliteDataReader::GetDTM(int col, wchar_t* buffer, unsigned capacity) {
    // The result has 19 characters, so with its terminator it needs room for 20.
    if (!OnRow() || !buffer || capacity < 20) return false;
    try {
        const char* text = m_pQuery->TextValue(col, nullptr);
        int y, mo, d, h = 0, mi = 0, s = 0;
        // Three fields, the date, are enough; the time parts keep their zeros. "2024-1-5" gives
        // "2024-01-05 00:00:00". A NULL column gives false.
        if (!text || std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) < 3) return false;
        std::swprintf(buffer, capacity, L"%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
        return true;
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

bool CSqliteDataReader::GetGuid(int, GUID*) { return false; }

void CSqliteDataReader::Close() {
    m_pQuery.reset();
    m_pCommand = nullptr;
    m_bFirstRowPending = false;
}

double CSqliteDataReader::GetDouble(int col) {
    if (!OnRow()) return 0.0;
    try {
        return m_pQuery->DoubleValue(col, 0.0);
    } catch (const CppSQLite3Exception&) {
        return 0.0;
    }
}

bool CSqliteDataReader::GetColumnType(int col, unsigned* type, unsigned* size) {
    if (!OnRow()) return false;
    try {
        // Both values are read before either is stored, so a failure leaves the caller's variables
        // unchanged. Either pointer may be null.
        int storage = m_pQuery->StorageClass(col);
        int bytes = m_pQuery->ByteLength(col);
        if (type) *type = static_cast<unsigned>(storage);
        if (size) *size = static_cast<unsigned>(bytes);
        return true;
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

int CSqliteDataReader::GetColumnCount() {
    // Raises where the getters would return a default, and that includes a query whose result is
    // empty.
    if (!OnRow()) throw CDatabaseException(L"invalid database CppSQLite3Query");
    try {
        return m_pQuery->ColumnCount();
    } catch (const CppSQLite3Exception& e) {
        throw CDatabaseException(L"sqlite db get Cols fail[" + dblink::FromUtf8(e.ErrorMessage()) + L"]");
    }
}
