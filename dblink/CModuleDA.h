// The data-access base of every module: binds to one of the two
// process-wide databases and runs its SQL there, with uniform failure
// logging; also schema versions, base-data import and the process-wide
// handles themselves.
//
// An object bound to one of the process-wide handles reaches it through its
// slot on every call, so closing or replacing the handles never leaves it
// pointing at a freed one: a closed slot reads as not open.
#pragma once

#include <memory>
#include <string>

#include "CDataReader.h"
#include "CDbLink.h"
#include "CSqlCeDataReader.h"
#include "CSqlCeDataSource.h"
#include "CTableBatchOperation.h"
#include "CTableOperation.h"
#include "SqlQuote.h"

class UpdateDBStruct;

class CModuleDA {
public:
    CModuleDA();
    CModuleDA(const CModuleDA& other);
    CModuleDA& operator=(const CModuleDA& other);
    virtual ~CModuleDA();

    void InitModuleDA(CDbLink* db);

    // ---- statements (true when the statement ran) ----
    bool Execute(const wchar_t* sql);
    bool Execute(const std::wstring& sql);
    bool ExecTransaction(const wchar_t* sql);
    bool Execute(CTableOperation* op);
    // Clears the builder's rows whatever the result.
    bool Execute(CTableBatchOperation* op);
    // The reader stays valid until the next statement on the same database;
    // on failure *reader is left as it was.
    bool ExecReader(const wchar_t* sql, CDataReader** reader);
    bool ExecReader(const std::wstring& sql, CDataReader** reader);
    // Directly on the business-database engine; false on any other.
    bool ExecReader(const wchar_t* sql, CSqlCeDataReader& reader);
    bool ExecReader(const std::wstring& sql, CSqlCeDataReader& reader);
    bool ExecReader(CTableOperation* op, CSqlCeDataReader& reader);
    // The insert-or-update builder produces no SQL.
    bool InsertOrUpdate(CTableInsOrUpd* op);

    // ---- transactions: engine exceptions reach the caller ----
    // While a transaction is open this thread holds the database.
    bool BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();

    // ---- column readers of the current row ----
    std::wstring GetStr(CDataReader* reader, int col);
    std::wstring GetStr(CSqlCeDataReader* reader, int col);
    // Trailing blanks removed; a new text the caller deletes (delete[]), or null.
    wchar_t* GetNChar(CDataReader* reader, int col);
    wchar_t* GetNChar(CSqlCeDataReader* reader, int col);

    // ---- queue tables and purge ----
    bool InsertAsyncData(std::wstring& uuid, std::wstring& headinf, std::wstring& bodyinf, std::wstring operType,
                         std::wstring taskcode, std::wstring usercode);
    bool UpdateTaskStatus(std::wstring taskCode, int status);
    // Deletes the rows older than `days` by `dateColumn` (business database).
    int DropTableData(std::wstring table, std::wstring dateColumn, int days);

    // ---- schema versions ----
    int InitDBPerTable();
    int QueryDBPer(std::wstring module);
    bool InsertDBNewPer(int id, int version, std::wstring module);
    bool InitTableStruct(UpdateDBStruct* rows);

    // ---- base-data import ----
    int ImportTableData(const wchar_t* table, const wchar_t* path);
    int DelTableData(const wchar_t* table, const wchar_t* path, bool full);
    int DelInvalidTableData(const wchar_t* table, const wchar_t* path);

    // ---- the process-wide handles ----
    static void InitDbConnect();
    static void OpenDbConnect();
    static void CloseDbConnect();
    static void InitSqlCeDB(CDbLink* db, std::wstring relativePath);
    int OpenSqlCeDB(CDbLink* db);

    static CDbLink* m_BusinessDB;
    static CDbLink* m_BaseDataDB;

protected:
    bool VerifyOpen();
    bool VerifyUuid(GUID* guid);
    std::wstring Format(GUID* guid);
    std::wstring IntToWstring(int value);
    std::wstring DoubleToWstring(double value);
    std::string IntToString(int value);
    std::string WstringToString(std::wstring text);

    CDbLink* m_pDB = nullptr;
    CSqlCeSession m_session;
    const wchar_t* m_pszFuncName;

private:
    // The handle of this object for one call, kept alive for its length.
    struct Lease {
        std::shared_ptr<CDbLink> keep;
        CDbLink* db = nullptr;
        explicit operator bool() const { return db != nullptr; }
        CDbLink* operator->() const { return db; }
    };
    Lease Acquire() const;
    // The handle of this thread's open transaction, else Acquire's.
    Lease AcquireForEnd() const;
    bool IsOpen(const Lease& db) const;
    // Posts the damage notice once per handle for a corrupt business file.
    static void NoteDamage(CDbLink& db, HRESULT hr);
    bool RunStatement(const std::wstring& sql);
    bool RunQuery(const std::wstring& sql, CDataReader** reader);
    bool CheckIdentifiers(const Lease& db, const wchar_t* module, const std::wstring& table,
                          const std::wstring* columns, size_t count);
    int DeleteKeys(const wchar_t* table, const wchar_t* path, bool dataFile);

    // -1: bound to m_pDB itself; 0 and 1: the business and base-data slots.
    int m_nSlot = -1;
};
