// The one command of a connection: SetSql (done by CreateCommand), then the
// SetParam calls (0-based "?" positions), then Execute or ExecuteReader.
#pragma once

#include <string>

#include "CDataReader.h"
#include "oslayer/types.h"

class CDbCommand {
public:
    virtual ~CDbCommand() = default;
    virtual void Execute() = 0;
    // The previous reader of this command is closed and deleted first.
    virtual CDataReader* ExecuteReader() = 0;
    virtual void Close() = 0;
    virtual void SetSql(const wchar_t* sql) = 0;
    virtual void SetParam(unsigned index, __int64 value) = 0;
    virtual void SetParam(unsigned index, bool value) = 0;
    // A null text binds NULL.
    virtual void SetParam(unsigned index, const wchar_t* value) = 0;
    virtual void SetParam(unsigned index, double value) = 0;
    virtual void SetParam(unsigned index, float value) = 0;
    virtual void SetParam(unsigned index, char value) = 0;
    virtual void SetParam(unsigned index, int value) = 0;
    virtual void SetParam(unsigned index, short value) = 0;
    virtual void ClearParam() = 0;
    // The engine's prepared statement; null when nothing is prepared.
    virtual void* GetStatement() = 0;
    virtual std::wstring GetSql() = 0;
};
