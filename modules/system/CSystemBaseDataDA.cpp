/*
 * Reads and writes user, department and version rows in the base-data database with SQL text run
 * by the base class. The constructor picks the database and, for the first holder of a named
 * mutex, runs the schema step. At login the stored reply statements are executed here, and the
 * user's details can later be read back from the same tables. Versions travel in a
 * TableVersionSet: one method loads the stored ones, another writes the new ones back. The methods
 * share m_pszFuncName, which names the running operation, so a nested call changes it for its
 * caller.
 */
#include "CSystemBaseDataDA.h"

#include <windows.h>

#include "CLogger.h"
#include "CZrMcConfig.h"
#include "SystemConfig.h"
#include "SystemSchemas.h"

namespace {

// Rows are read until one whose first column is not NULL.
bool ReadFirst(CDataReader* reader) {
    // The reader stays on the row that was found, so the caller can fetch its columns at once. An
    // aggregate such as MAX over an empty table gives one row holding NULL, and that counts as no
    // row.
    while (reader->Read()) {
        if (!reader->IsDBNull(0)) return true;
    }
    return false;
}

// The glue is put into both comparisons, so L"=" and L" = " differ in spacing only. Both values
// pass through SqlQuoEsc because they become part of the statement text.
std::wstring UserCondition(const std::wstring& userCode, const std::wstring& userType, const wchar_t* glue) {
    return L"USERCODE" + std::wstring(glue) + SqlQuoEsc(userCode) + L" AND USERTYPE" + glue + SqlQuoEsc(userType);
}

}  // namespace

CSystemBaseDataDA::CSystemBaseDataDA() {
    HANDLE mutex = CreateMutex(nullptr, TRUE, L"CSystemBaseDataDA");
    // The error code has to be read right after CreateMutex, before another call can replace it.
    // If no mutex could be made for some other reason, first is still true and the schema step
    // runs.
    bool first = GetLastError() != ERROR_ALREADY_EXISTS;
    InitModuleDA(CModuleDA::m_BaseDataDB);
    if (first) {
        // A step that changes the tables asks the next exchange for every table.
        if (InitTableStruct(SystemBaseDataSchema())) CZrMcConfig::SetStrValue(GEN_DATA_VERSION, L"");
    } else if (mutex) {
        // A later object only opened a second handle to the existing mutex. Closing it leaves the
        // mutex alive, since the first object's handle is kept open on purpose.
        CloseHandle(mutex);
    }
}

CSystemBaseDataDA::~CSystemBaseDataDA() = default;

// A query that fails gives 0 just like one without rows, so UpdateUserAndDeptInfo then chooses the
// insert statement.
int CSystemBaseDataDA::QueryIfHaveRecord(const std::wstring& sql) {
    m_pszFuncName = L"查看是否存在记录QueryIfHaveRecord";
    CDataReader* reader = nullptr;
    if (!ExecReader(sql, &reader)) return 0;
    return ReadFirst(reader) ? 1 : 0;
}

// Each half looks for the row first and then runs the matching statement: an employee already in
// T_PDA_USER gets the update, a new one the insert. The two texts of a pair are built or cleared
// together, so testing the update text is enough to skip both.
int CSystemBaseDataDA::UpdateUserAndDeptInfo(const LogonReply& reply) {
    m_pszFuncName = L"登录成功后更新用户信息和部门信息UpdateUserAndDeptInfo";
    int user = QueryIfHaveRecord(L"SELECT   ID FROM  T_PDA_USER where EMPCODE = " + SqlQuoEsc(reply.empCode));
    // QueryIfHaveRecord has put its own name into m_pszFuncName, so it is set again before the
    // statement runs.
    m_pszFuncName = L"登录成功后更新用户信息和部门信息UpdateUserAndDeptInfo";
    if (!reply.userUpdateSql.empty()) Execute(user ? reply.userUpdateSql : reply.userInsertSql);
    int dept = QueryIfHaveRecord(L"SELECT   ID FROM   T_PDA_DEPT where deptCode = " + SqlQuoEsc(reply.deptCode));
    m_pszFuncName = L"登录成功后更新用户信息和部门信息UpdateUserAndDeptInfo";
    if (!reply.deptUpdateSql.empty()) Execute(dept ? reply.deptUpdateSql : reply.deptInsertSql);
    return 0;
}

// The userCode is the input and the other fields are results. Fields whose row is not found keep
// their values, so a deptCode set by the caller still serves for the department lookup when the
// user has no local row.
void CSystemBaseDataDA::QueryBaseUserInfo(BaseUserInfo* user) {
    m_pszFuncName = L"QueryBaseUserInfo()";
    if (!user || !VerifyOpen()) return;
    CDataReader* reader = nullptr;
    if (ExecReader(L"SELECT USERNAME, DEPTSTANDCODE, ISCARRIER, ISCLEARER, ISADMIN FROM  T_PDA_USER  WHERE  (EMPCODE = " +
                       SqlQuoEsc(user->userCode) + L")",
                   &reader) &&
        ReadFirst(reader)) {
        user->userName = GetStr(reader, 0);
        std::wstring dept = GetStr(reader, 1);
        if (!dept.empty()) user->deptCode = dept;
        // The later test wins: a row with both ISCARRIER and ISADMIN at 1 ends as kind 3. With no
        // flag at 1 the kind stays as it was.
        if (GetStr(reader, 2) == L"1") user->userKind = L"1";
        if (GetStr(reader, 3) == L"1") user->userKind = L"2";
        if (GetStr(reader, 4) == L"1") user->userKind = L"3";
    }
    if (user->deptCode.empty()) return;
    reader = nullptr;
    // The outer join keeps a department whose deptCity matches no T_PDA_CITY row, so its name is
    // still found.
    if (ExecReader(L"SELECT   T_PDA_DEPT.deptName, T_PDA_DEPT.deptCity, T_PDA_CITY.CITY, T_PDA_CITY.AREACODE\t  FROM  "
                   L"T_PDA_DEPT LEFT OUTER JOIN T_PDA_CITY ON T_PDA_DEPT.deptCity = T_PDA_CITY.ID  WHERE  "
                   L"(T_PDA_DEPT.deptCode =  " +
                       SqlQuoEsc(user->deptCode) + L")",
                   &reader) &&
        ReadFirst(reader)) {
        user->deptName = GetStr(reader, 0);
        user->deptCity = GetStr(reader, 1);
        user->cityName = GetStr(reader, 2);
        user->areaCode = GetStr(reader, 3);
    }
}

// The select list and the reading loop both walk kVersionTables, so the order of that table ties
// columns to names. Two fixed columns come first: the first table is read from column 2, the third
// from column 4. When 0 is returned the set has not been touched.
int CSystemBaseDataDA::QueryVTBaseDataTableVer(const std::wstring& userCode, const std::wstring& userType,
                                               TableVersionSet& set) {
    m_pszFuncName = L"QueryVTBaseDataTableVer()";
    if (!VerifyOpen()) return 0;
    std::wstring sql = L"SELECT USERCODE, USERTYPE";
    for (const wchar_t* table : kVersionTables) sql += std::wstring(L", ") + table;
    sql += L" FROM VT_BASEDATATABLE_VER WHERE (" + UserCondition(userCode, userType, L" = ") + L")";
    CDataReader* reader = nullptr;
    if (!ExecReader(sql, &reader) || !reader->Read() || reader->IsDBNull(0)) return 0;
    set.found = 1;
    set.userCode = GetStr(reader, 0);
    set.userType = GetStr(reader, 1);
    int column = 2;
    for (const wchar_t* table : kVersionTables) set.versions[table] = {table, GetStr(reader, column++), L""};
    return 1;
}

// Counts the user's rows, then updates when there is one and inserts otherwise. What gets stored
// is newVersion, not the version that was loaded.
int CSystemBaseDataDA::InsertAndUpdateVTBaseDataTableVer(const std::wstring& userCode, const std::wstring& userType,
                                                         const TableVersionSet& set) {
    m_pszFuncName = L"DB.CExpLoadDA::InsertAndUpdateVTBaseDataTableVer()";
    if (!VerifyOpen()) return -1;
    CDataReader* reader = nullptr;
    if (!ExecReader(L"SELECT COUNT(*) FROM VT_BASEDATATABLE_VER \t\t\t WHERE " + UserCondition(userCode, userType, L"="),
                    &reader)) {
        CLogger::GetLogFile()->Write(L"INFO ", m_pszFuncName, L"执行Select Count的SQL语句失败");
        return -2;
    }
    if (!reader->Read()) return 0;
    int count = reader->GetInt(0);
    // Column names go into the statement, so only the version columns pass.
    for (const auto& entry : set.versions) {
        // The names are all checked before either statement is built, so one unknown name means
        // that nothing is written.
        if (!IsVersionTable(entry.first)) {
            CLogger::GetLogFile()->Write(L"ERROR", m_pszFuncName, L"未知的版本列:%s", entry.first.c_str());
            CLogger::GetLogFile()->Write(L"INFO ", m_pszFuncName, count > 0 ? L"Update 工号:%s失败" : L"Insert 工号:%s失败",
                                         userCode.c_str());
            return -2;
        }
    }
    bool ok;
    if (count > 0) {
        CTableUpdate update(L"VT_BASEDATATABLE_VER", false);
        for (const auto& entry : set.versions) update.PushStr(entry.first.c_str(), entry.second.newVersion);
        update.SetWhere(UserCondition(userCode, userType, L"="));
        ok = Execute(&update);
        CLogger::GetLogFile()->Write(L"INFO ", m_pszFuncName, ok ? L"Update 工号:%s成功" : L"Update 工号:%s失败",
                                     userCode.c_str());
    } else {
        CTableInsert insert(L"VT_BASEDATATABLE_VER", false);
        // The insert takes the user from the set, while the count and the update use the
        // arguments. A caller has to fill both with the same user, or the next lookup will not
        // find this row.
        insert.PushStr(L"USERCODE", set.userCode);
        insert.PushStr(L"USERTYPE", set.userType);
        for (const auto& entry : set.versions) insert.PushStr(entry.first.c_str(), entry.second.newVersion);
        ok = Execute(&insert);
        CLogger::GetLogFile()->Write(L"INFO ", m_pszFuncName, ok ? L"Insert 工号:%s成功" : L"Insert 工号:%s失败",
                                     userCode.c_str());
    }
    return ok ? 1 : -2;
}

bool CSystemBaseDataDA::ClearVTBaseDataTableVer(const std::wstring& userCode, const std::wstring& userType) {
    m_pszFuncName = L"ClearVTBaseDataTableVer()";
    if (!VerifyOpen()) return false;
    // Without a user code the userType is ignored as well.
    if (userCode.empty()) return Execute(L"DELETE FROM VT_BASEDATATABLE_VER");
    return Execute(L"DELETE FROM VT_BASEDATATABLE_VER WHERE (" + UserCondition(userCode, userType, L" = ") + L")");
}
