// The records the system module's views, tasks, data access and web actions
// hand to one another.
#pragma once

#include <map>
#include <string>
#include <vector>

// What the login view read from the user.
struct LoginRecord {
    std::wstring userType;  // "DRIVER", "COURIER", "SORTER", "TALLYPERSON"
    std::wstring userCode;
    std::wstring password;
    std::wstring truckCode;  // vehicle plate
    int roleNo = 0;          // item data of the chosen type + 1
    std::wstring simImsi;
};

struct PrivilegeEntry {
    std::wstring privilegeCode;
    std::wstring privilegeName;
    std::wstring remark;
    int indexFlag = 0;  // 1 when the reply's privilegeIndex was an integer
};

// The answer of a logon web action.
struct LogonReply {
    std::wstring currTime;  // server time, "y-m-d h:m:s"
    std::wstring dataVer;
    std::wstring pgmVer;
    std::wstring reqDataUpgrade;  // "1" or "0"
    std::vector<PrivilegeEntry> privileges;
    std::wstring userInsertSql;
    std::wstring deptInsertSql;
    std::wstring userUpdateSql;
    std::wstring deptUpdateSql;
    std::wstring deptId;
    std::wstring deptName;
    std::wstring bigDeptId;
    std::wstring bigDeptAttribute;
    std::wstring empCode;  // userEntity.empCode, or userName after the courier logon
    std::wstring deptCode;
    std::wstring bigDeptCode;

    void Clear() { *this = LogonReply(); }
};

// Texts of the logon and logout web actions.
struct LogonMessage {
    std::wstring text;
    std::wstring errCode;  // the business error code
    std::wstring message;  // the server's or the network's failure message

    void Clear() { *this = LogonMessage(); }
};

struct TableVersion {
    std::wstring tableName;
    std::wstring localVersion;  // stored on the terminal
    std::wstring newVersion;    // offered by the server
};

// Local and offered versions of the base-data tables of one user.
struct TableVersionSet {
    int found = 0;  // 1 when the user's row was read
    std::wstring userCode;
    std::wstring userType;
    std::map<std::wstring, TableVersion> versions;

    void Clear() {
        found = 0;
        userCode.clear();
        userType = L"";
        versions.clear();
    }
    void Reset() { Clear(); }
};

// The answer of the base-data version exchange.
struct BaseDataReply {
    std::wstring newDataVer;
    std::wstring updUrl;        // base-data package
    std::wstring upgradeState;  // "0" current, "1" download, "2" no address, "3" no region data
    std::wstring updType;       // "All": full load
    std::wstring baseDateUrl;   // China address package
    TableVersionSet tableVersions;

    void Clear() { *this = BaseDataReply(); }
};
