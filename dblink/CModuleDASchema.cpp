// Schema versions: T_PDA_DATABASEPER records each applied step per module.
#include "CLogger.h"
#include "CModuleDA.h"
#include "LogGates.h"
#include "SqlLog.h"
#include "UpdateDBStruct.h"
#include "oslayer/text.h"

namespace {

// No column is declared unique, so a module can have several rows, one per recorded step;
// QueryDBPer takes the highest Per.
constexpr const wchar_t* kCreatePerTable =
    L"CREATE TABLE T_PDA_DATABASEPER ([ID] bigint NOT NULL,\t[ModuleName] nchar(32) ,[Per] bigint NOT NULL)";
// Both existence queries return one row with a count; InitDBPerTable picks one by the connection
// type.
constexpr const wchar_t* kSqliteExists =
    L"SELECT   COUNT(name) AS Expr1 FROM  sqlite_master WHERE (type='table' and name = 'T_PDA_DATABASEPER')";
constexpr const wchar_t* kSqlCeExists =
    L"SELECT   COUNT(table_name) AS Expr1 FROM  information_schema.tables WHERE (table_name = 'T_PDA_DATABASEPER')";

// The format needs exactly one %s, which takes the description.
void StepLine(const wchar_t* format, const std::wstring& description) {
    if (general::log::InfoOn()) CLogger::GetLogFile()->Write(L"INFO ", L"InitTableStruct", format, description.c_str());
}

}  // namespace

// Nonzero means the table is there: the count found, or 1 after creating it. 0 stands for a closed
// database, a failed query or a failed create.
int CModuleDA::InitDBPerTable() {
    m_pszFuncName = L"InitDBPerTable()";
    if (!VerifyOpen()) return 0;
    Lease db = Acquire();
    if (!db) return 0;
    // Test and create as one step for every thread of the process.
    std::lock_guard<std::recursive_mutex> guard(db->GetCore()->lock);
    CDbConnection* conn = db->GetConnection();
    if (!conn) return 0;
    bool sqlite = _wcsicmp(conn->GetType().c_str(), L"SQLITE") == 0;
    CDataReader* reader = nullptr;
    if (!ExecReader(sqlite ? kSqliteExists : kSqlCeExists, &reader)) return 0;
    if (!reader->Read()) return 0;
    int count = reader->GetInt(0);
    if (count != 0) return count;
    return Execute(kCreatePerTable) ? 1 : 0;
}

// Returns the highest version recorded for the module. Max over no rows is NULL, which ends in -1,
// so for a new module even version 0 counts as newer. A failed query also gives -1, a database
// that is not open 0.
int CModuleDA::QueryDBPer(std::wstring module) {
    m_pszFuncName = L"QueryDBPer()";
    if (!VerifyOpen()) return 0;
    CDataReader* reader = nullptr;
    if (!ExecReader(L"SELECT Max(Per) FROM T_PDA_DATABASEPER where ModuleName = " + SqlQuoEsc(module), &reader))
        return -1;
    while (reader->Read()) {
        if (!reader->IsDBNull(0)) return static_cast<int>(static_cast<unsigned long long>(reader->GetInt64(0)));
    }
    return -1;
}

// Adds a row and leaves earlier ones in place, so the steps recorded for a module add up.
bool CModuleDA::InsertDBNewPer(int id, int version, std::wstring module) {
    m_pszFuncName = L"InsertBaseDataDataNewPer()";
    if (!VerifyOpen()) return false;
    return Execute(L"insert into T_PDA_DATABASEPER(ID,Per,ModuleName) values(" + std::to_wstring(id) + L", " +
                   std::to_wstring(version) + L", " + SqlQuoEsc(module) + L" )");
}

// Walks the list up to the row whose id is -1, so every list must end with one. Returns true only
// if a step with a nonzero flag was both executed and recorded.
bool CModuleDA::InitTableStruct(UpdateDBStruct* rows) {
    if (!rows || rows->id == -1) return false;
    // One thread at a time walks a list, so no step runs twice.
    Lease db = Acquire();
    std::unique_lock<std::recursive_mutex> guard;
    if (db) guard = std::unique_lock<std::recursive_mutex>(db->GetCore()->lock);
    bool applied = false;
    for (UpdateDBStruct* row = rows; row->id != -1; ++row) {
        // Asked again for each row because the row before may have raised the version. With 3
        // recorded, steps 2 and 3 are skipped and 4 runs. Versions of one module must therefore
        // rise down the list: a 4 placed after a successful 5 would be skipped.
        int current = QueryDBPer(row->dbName);
        if (current >= row->version) continue;
        if (!Execute(row->sql)) {
            StepLine(L"表%s,更新失败", row->description);
            continue;
        }
        StepLine(L"表%s,更新成功", row->description);
        // The version is written only after the step's SQL has succeeded, so a failed step leaves
        // no row claiming it was applied.
        if (InsertDBNewPer(row->id, row->version, row->dbName)) {
            StepLine(L"表%s,更新成功，版本更新成功", row->description);
            if (row->flag != 0) applied = true;
        } else {
            StepLine(L"表%s,更新成功，版本更新失败", row->description);
        }
    }
    return applied;
}
