// The business-database engine's CDataReader: a CSqlCeDataReader run for its
// command. Reads give false or 0 while no query runs.
#pragma once

#include <string>

#include "CDataReader.h"
#include "CSqlCeDataReader.h"

class CSqlCeDbCommand;

class CSqlCeDbReader : public CDataReader {
public:
    explicit CSqlCeDbReader(CSqlCeDbCommand* command);
    ~CSqlCeDbReader() override;

    // Runs the command's prepared query; raises CDatabaseException.
    void Run();

    bool Read() override;
    bool IsDBNull(int col) override;
    bool GetString(int col, wchar_t* buffer, unsigned capacity) override;
    unsigned char GetByte(int col) override;
    int GetInt(int col) override;
    bool GetBoolean(int col) override;
    __int64 GetInt64(int col) override;
    bool GetDTM(int col, wchar_t* buffer, unsigned capacity) override;
    bool GetGuid(int col, GUID* out) override;
    void Close() override;
    double GetDouble(int col) override;
    bool GetColumnType(int col, unsigned* type, unsigned* size) override;
    int GetColumnCount() override;

private:
    bool Running() const { return !m_strSql.empty(); }

    CSqlCeDataReader m_reader;
    CSqlCeDbCommand* m_pCommand;
    std::wstring m_strSql;
};
