#include <gtest/gtest.h>

#include "CSystemBaseDataDA.h"
#include "CSystemDA.h"
#include "CZrMcConfig.h"
#include "SystemConfig.h"
#include "SystemTestSupport.h"

using systest::BaseDataFile;
using systest::Sqlite3;

namespace {

class DataAccess : public systest::SystemTest {
protected:
    void SetUp() override {
        systest::SystemTest::SetUp();
        OpenDatabases();
    }
    std::string Q(const std::string& sql) { return Sqlite3(BaseDataFile(), sql); }
};

}  // namespace

TEST_F(DataAccess, NewBaseDataDatabaseGetsEveryTableIndexAndColumnOnce) {
    { CSystemBaseDataDA first; }
    std::string tables = Q("select count(*) from sqlite_master where type='table'");
    // 21 tables of the list, plus the schema-version table itself.
    EXPECT_EQ(tables, "22\n");
    EXPECT_EQ(Q("select count(*) from sqlite_master where type='index' and name like 'T_PDA_%_INDEX'"), "12\n");
    EXPECT_NE(Q("select sql from sqlite_master where name='T_PDA_LADINGSTATION'").find("LINETYPE"), std::string::npos);
    EXPECT_NE(Q("select sql from sqlite_master where name='VT_BASEDATATABLE_VER'").find("T_PDA_SALES_DEPARTMENT"),
              std::string::npos);
    EXPECT_EQ(Q("select count(*) from sqlite_master where type='table' and sql like '%versionNo NVARCHAR(16)%'"),
              "12\n");
    // Step 44 failed and is not recorded; the highest step is 50.
    EXPECT_EQ(Q("select count(*), max(Per) from T_PDA_DATABASEPER where ModuleName='BaseDataDB'"), "47|50\n");
    EXPECT_EQ(Q("select count(*) from T_PDA_DATABASEPER where Per=44"), "0\n");
    // A second object in the same process runs nothing again.
    Q("drop table T_PDA_TRANSFER");
    { CSystemBaseDataDA second; }
    EXPECT_EQ(Q("select count(*) from sqlite_master where name='T_PDA_TRANSFER'"), "0\n");
    EXPECT_EQ(Q("select count(*) from sqlite_master where name in ('PDA_test','Logon_info')"), "0\n");
}

TEST_F(DataAccess, LogonRecordsKeepNoPassword) {
    CSystemDA da;
    LoginRecord record{L"DRIVER", L"U1", L"secret", L"粤B'1", 2, L"imsi"};
    ASSERT_TRUE(da.SaveLogonSucInfo(record));
    ASSERT_TRUE(da.SaveLogonSucInfo(record));
    CDataReader* reader = nullptr;
    ASSERT_TRUE(da.ExecReader(L"SELECT user_code, truck_code, user_type, password, operation_authority, "
                              L"last_logon_time FROM Logon_info",
                              &reader));
    // nchar columns come back padded.
    auto text = [&](int col) {
        std::wstring s = da.GetStr(reader, col);
        return s.erase(s.find_last_not_of(L' ') + 1);
    };
    int rows = 0;
    while (reader->Read()) {
        ++rows;
        EXPECT_EQ(text(0), L"U1");
        EXPECT_EQ(text(1), L"粤B'1");
        EXPECT_EQ(text(2), L"DRIVER");
        EXPECT_TRUE(reader->IsDBNull(3));
        EXPECT_TRUE(reader->IsDBNull(4));
        EXPECT_FALSE(reader->IsDBNull(5));
    }
    EXPECT_EQ(rows, 2);
}

TEST_F(DataAccess, VersionRowIsInsertedThenUpdatedAndCleared) {
    CSystemBaseDataDA da;
    TableVersionSet set;
    EXPECT_EQ(da.QueryVTBaseDataTableVer(L"U1", L"DRIVER", set), 0);
    EXPECT_EQ(set.found, 0);
    set.userCode = L"U1";
    set.userType = L"DRIVER";
    set.versions[L"T_PDA_CITY"] = {L"T_PDA_CITY", L"", L"7"};
    set.versions[L"T_PDA_DEPT"] = {L"T_PDA_DEPT", L"", L"9'1"};
    EXPECT_EQ(da.InsertAndUpdateVTBaseDataTableVer(L"U1", L"DRIVER", set), 1);
    set.versions[L"T_PDA_CITY"].newVersion = L"8";
    EXPECT_EQ(da.InsertAndUpdateVTBaseDataTableVer(L"U1", L"DRIVER", set), 1);
    EXPECT_EQ(Q("select USERCODE, T_PDA_CITY, T_PDA_DEPT, T_PDA_CODE is null from VT_BASEDATATABLE_VER"),
              "U1|8|9'1|1\n");

    TableVersionSet read;
    EXPECT_EQ(da.QueryVTBaseDataTableVer(L"U1", L"DRIVER", read), 1);
    EXPECT_EQ(read.found, 1);
    EXPECT_EQ(read.versions.size(), 20u);
    EXPECT_EQ(read.versions[L"T_PDA_CITY"].localVersion, L"8");
    EXPECT_TRUE(read.versions[L"T_PDA_CITY"].newVersion.empty());

    // A key that is not a version column never reaches the SQL text.
    TableVersionSet hostile = set;
    hostile.versions[L"T_PDA_CITY=1;DROP TABLE T_PDA_USER;--"] = {L"x", L"", L"1"};
    EXPECT_EQ(da.InsertAndUpdateVTBaseDataTableVer(L"U1", L"DRIVER", hostile), -2);
    EXPECT_EQ(Q("select count(*) from sqlite_master where name='T_PDA_USER'"), "1\n");

    set.userCode = L"U2";
    EXPECT_EQ(da.InsertAndUpdateVTBaseDataTableVer(L"U2", L"DRIVER", set), 1);
    EXPECT_TRUE(da.ClearVTBaseDataTableVer(L"U1", L"DRIVER"));
    EXPECT_EQ(Q("select USERCODE from VT_BASEDATATABLE_VER"), "U2\n");
    EXPECT_TRUE(da.ClearVTBaseDataTableVer(L"", L""));
    EXPECT_EQ(Q("select count(*) from VT_BASEDATATABLE_VER"), "0\n");
}

TEST_F(DataAccess, UserKindDepartmentAndCityFromLocalBaseData) {
    CSystemBaseDataDA da;
    ASSERT_TRUE(da.Execute(L"INSERT INTO T_PDA_USER (ID, EMPCODE, USERNAME, DEPTSTANDCODE, ISCARRIER, ISADMIN, "
                           L"UPDTIME, ACTIVETIME) VALUES ('1', 'U''1', '张三', 'D1', '1', '1', GETDATE(), GETDATE())"));
    ASSERT_TRUE(da.Execute(L"INSERT INTO T_PDA_DEPT (ID, DEPTCODE, DEPTNAME, DEPTCITY) VALUES ('9', 'D1', '一部', 'C1')"));
    ASSERT_TRUE(da.Execute(L"INSERT INTO T_PDA_CITY (ID, CITY, AREACODE) VALUES ('C1', '上海', '021')"));
    BaseUserInfo user;
    user.userCode = L"U'1";
    da.QueryBaseUserInfo(&user);
    EXPECT_EQ(user.userName, L"张三");
    EXPECT_EQ(user.deptCode, L"D1");
    EXPECT_EQ(user.userKind, L"3");
    EXPECT_EQ(user.deptName, L"一部");
    EXPECT_EQ(user.cityName, L"上海");
    EXPECT_EQ(user.areaCode, L"021");

    // No user row: the existing department code is still looked up.
    BaseUserInfo other;
    other.userCode = L"nobody";
    other.deptCode = L"D1";
    other.userKind = L"x";
    da.QueryBaseUserInfo(&other);
    EXPECT_EQ(other.userKind, L"x");
    EXPECT_EQ(other.deptName, L"一部");
}

TEST_F(DataAccess, ReplyStatementsRunOnlyWithAnUpdateStatement) {
    CSystemBaseDataDA da;
    LogonReply reply;
    reply.empCode = L"E1";
    reply.deptCode = L"D1";
    reply.userInsertSql = L"INSERT INTO T_PDA_USER (ID, EMPCODE, UPDTIME, ACTIVETIME) VALUES ('1','E1',GETDATE(),GETDATE())";
    da.UpdateUserAndDeptInfo(reply);
    EXPECT_EQ(Q("select count(*) from T_PDA_USER"), "0\n");

    reply.userUpdateSql = L"UPDATE T_PDA_USER SET USERNAME='upd' WHERE EMPCODE='E1'";
    reply.deptInsertSql = L"INSERT INTO T_PDA_DEPT (ID, DEPTCODE) VALUES ('7','D1')";
    reply.deptUpdateSql = L"UPDATE T_PDA_DEPT SET DEPTNAME='upd' WHERE DEPTCODE='D1'";
    da.UpdateUserAndDeptInfo(reply);
    EXPECT_EQ(Q("select count(*), max(USERNAME) from T_PDA_USER"), "1|\n");
    EXPECT_EQ(Q("select count(*), ifnull(max(DEPTNAME),'-') from T_PDA_DEPT"), "1|-\n");
    da.UpdateUserAndDeptInfo(reply);
    EXPECT_EQ(Q("select count(*), max(USERNAME) from T_PDA_USER"), "1|upd\n");
    EXPECT_EQ(Q("select count(*), max(DEPTNAME) from T_PDA_DEPT"), "1|upd\n");
}

TEST_F(DataAccess, ClosedDatabaseGivesEachFailureValue) {
    CSystemBaseDataDA da;
    CSystemDA business;
    CModuleDA::CloseDbConnect();
    TableVersionSet set;
    EXPECT_EQ(da.QueryVTBaseDataTableVer(L"U", L"T", set), 0);
    EXPECT_EQ(da.InsertAndUpdateVTBaseDataTableVer(L"U", L"T", set), -1);
    EXPECT_FALSE(da.ClearVTBaseDataTableVer(L"", L""));
    EXPECT_FALSE(business.SaveLogonSucInfo(LoginRecord{}));
    BaseUserInfo user;
    user.userName = L"kept";
    da.QueryBaseUserInfo(&user);
    EXPECT_EQ(user.userName, L"kept");
}
