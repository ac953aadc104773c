// A query's rows, one at a time. A reader belongs to its command and stays
// valid until the next statement on the same connection; callers never
// delete it. Column indexes are 0-based.
#pragma once

#include "oslayer/com.h"

class CDataReader {
public:
    virtual ~CDataReader() = default;
    virtual bool Read() = 0;
    virtual bool IsDBNull(int col) = 0;
    virtual bool GetString(int col, wchar_t* buffer, unsigned capacity) = 0;
    virtual unsigned char GetByte(int col) = 0;
    virtual int GetInt(int col) = 0;
    virtual bool GetBoolean(int col) = 0;
    virtual __int64 GetInt64(int col) = 0;
    // "%04d-%02d-%02d %02d:%02d:%02d"
    virtual bool GetDTM(int col, wchar_t* buffer, unsigned capacity) = 0;
    virtual bool GetGuid(int col, GUID* out) = 0;
    virtual void Close() = 0;
    virtual double GetDouble(int col) = 0;
    virtual bool GetColumnType(int col, unsigned* type, unsigned* size) = 0;
    virtual int GetColumnCount() = 0;
};
