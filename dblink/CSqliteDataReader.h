// Rows of a query on the SQLite engine. Getters never raise: no cursor, a
// cursor at its end or a wrapper failure gives false, 0 or an empty text.
#pragma once

#include <memory>

#include "CDataReader.h"
#include "CppSQLite3.h"

class CSqliteCommand;

class CSqliteDataReader : public CDataReader {
public:
    explicit CSqliteDataReader(CSqliteCommand* command);
    ~CSqliteDataReader() override;

    // Takes a cursor from the statement (its first row already stepped).
    void Run(CSqliteStatement* statement);

    bool Read() override;
    bool IsDBNull(int col) override;
    // A NULL column gives an empty text and true; a text longer than the
    // buffer is cut and gives false.
    bool GetString(int col, wchar_t* buffer, unsigned capacity) override;
    unsigned char GetByte(int col) override;
    int GetInt(int col) override;
    bool GetBoolean(int col) override;
    __int64 GetInt64(int col) override;
    // A stored "YYYY-MM-DD hh:mm:ss" text in the interface's form.
    bool GetDTM(int col, wchar_t* buffer, unsigned capacity) override;
    // SQLite keeps no GUID type.
    bool GetGuid(int col, GUID* out) override;
    void Close() override;
    double GetDouble(int col) override;
    // type: the storage class (1 integer ... 5 NULL); size: UTF-8 bytes.
    bool GetColumnType(int col, unsigned* type, unsigned* size) override;
    int GetColumnCount() override;

private:
    bool OnRow() const;

    CSqliteCommand* m_pCommand;
    std::unique_ptr<CppSQLite3Query> m_pQuery;
    bool m_bFirstRowPending = false;
};
