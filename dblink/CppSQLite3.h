// Thin wrapper over the SQLite 3 library. Every failure raises
// CppSQLite3Exception; the engine classes turn it into CDatabaseException.
#pragma once

#include <memory>
#include <string>

#include "oslayer/types.h"

struct sqlite3;
struct sqlite3_stmt;

// The wrapper's own checks.
inline constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
public:
    // A detail allocated by SQLite (deleteDetail) is freed after formatting.
    CppSQLite3Exception(int code, const char* detail, bool deleteDetail = false);
    CppSQLite3Exception(const CppSQLite3Exception& other);
    CppSQLite3Exception& operator=(const CppSQLite3Exception& other);
    virtual ~CppSQLite3Exception();

    int ErrorCode() const { return m_code; }
    // "<name>[<code>]: <detail>"
    const char* ErrorMessage() const { return m_message ? m_message : ""; }
    static const char* CodeName(int code);

private:
    int m_code;
    char* m_message;
};

class CppSQLite3Query {
public:
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool atEnd, bool ownsStatement);
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    virtual ~CppSQLite3Query();

    void nextRow();
    bool AtEnd() const;
    int ColumnCount() const;
    // UTF-8 text, or null for NULL.
    const char* ColumnText(int col) const;
    const char* DeclaredType(int col) const;
    int StorageClass(int col) const;
    int ByteLength(int col) const;
    int IntValue(int col) const;
    __int64 Int64Value(int col, __int64 nullValue) const;
    double DoubleValue(int col, double nullValue) const;
    const char* TextValue(int col, const char* nullValue) const;
    bool IsNull(int col) const;
    void Finalize();

private:
    void CheckStatement() const;
    void CheckColumn(int col) const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    bool m_atEnd;
    int m_cols;
    bool m_ownsStatement;
};

class CSqliteStatement {
public:
    CSqliteStatement(sqlite3* db, sqlite3_stmt* stmt);
    CSqliteStatement(const CSqliteStatement&) = delete;
    CSqliteStatement& operator=(const CSqliteStatement&) = delete;
    virtual ~CSqliteStatement();

    // Runs once and resets, keeping the bindings; returns the changed rows.
    int ExecUpdate();
    // A cursor on the first row (or at its end); it does not own the statement.
    std::unique_ptr<CppSQLite3Query> ExecQuery();
    // 1-based positions. Text is UTF-8 of `length` bytes; null binds NULL.
    void Bind(int index, const char* utf8, int length);
    void Bind(int index, int value);
    void Bind(int index, __int64 value);
    void Bind(int index, double value);
    void BindNull(int index);
    void Reset();
    void Finalize();

private:
    void Check() const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

class CSqliteDatabase {
public:
    CSqliteDatabase();
    CSqliteDatabase(const CSqliteDatabase&) = delete;
    CSqliteDatabase& operator=(const CSqliteDatabase&) = delete;
    virtual ~CSqliteDatabase();

    // A host path in UTF-8; created when missing.
    void Open(const char* utf8Path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    std::unique_ptr<CSqliteStatement> Prepare(const std::string& utf8Sql);
    int ExecText(const char* sql);
    // True while a transaction is open.
    bool InTransaction() const;

private:
    void Check() const;

    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = 60000;
};
