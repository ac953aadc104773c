// One open database file behind CDbLink. A connection owns at most one
// command: every CreateCommand returns that same object with the new text.
#pragma once

#include <string>

#include "CDbCommand.h"

class CDbConnection {
public:
    virtual ~CDbConnection() = default;
    // Closes first. Some failures leave the connection closed without an
    // exception: callers test IsOpen afterwards.
    virtual void Open(const wchar_t* path, const wchar_t* password) = 0;
    virtual void Close() = 0;
    virtual CDbCommand* CreateCommand(const wchar_t* sql) = 0;
    virtual bool IsReleasePending() = 0;
    virtual void ReleaseCommand() = 0;
    virtual void SetReleasePending() = 0;
    virtual void* GetHandle() = 0;
    virtual void Release() = 0;
    virtual bool IsOpen() = 0;
    virtual bool BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // "SQLCE" or "SQLITE".
    virtual std::wstring GetType() = 0;
};
