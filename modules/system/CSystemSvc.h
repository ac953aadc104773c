// The system module's web actions: logon and logout (main and express
// back-ends), the program and module update queries and the base-data
// version exchange. Calls never throw; they return the codes below.
#pragma once

#include <map>
#include <string>

#include "BaseUserInfo.h"
#include "CModuleSvcBase.h"
#include "SystemRecords.h"

class CSystemSvc : public CModuleSvcBase {
public:
    // Every instance of the process shares one request engine.
    CSystemSvc();
    CSystemSvc(const CSystemSvc&) = default;
    CSystemSvc& operator=(const CSystemSvc&) = default;
    ~CSystemSvc() override;

    // 1 logon accepted, 0 otherwise (text in message.message).
    int OnLineLogon(const LoginRecord& login, BaseUserInfo* user, LogonReply& reply, LogonMessage& message);
    int OnLineLogonQVS(const LoginRecord& login, BaseUserInfo* user, LogonReply& reply, LogonMessage& message);
    // 1 logged out, 0 otherwise.
    int OnLineLogout(const LoginRecord& login, BaseUserInfo* user, LogonMessage& message);
    int OnLineLogoutQVS(const LoginRecord& login, BaseUserInfo* user, LogonMessage& message);

    // Program update: 0 answered, 3 failed (text in `message`).
    int QueryUpdateInfo(BaseUserInfo* user, const std::wstring& pgmVer, const std::wstring& qvs, std::wstring& currVer,
                        std::wstring& reqUpgrade, std::wstring& updUrl, std::wstring& activeTime,
                        std::wstring& nowTime, std::wstring& message);
    // Module update, file name -> "a.b.c.d": 1 update offered, -1 none, 0 failed.
    int QueryUpdateInfo(BaseUserInfo* user, const std::map<std::string, std::string>& modules, const std::wstring& qvs,
                        std::wstring& updUrl);
    // 1 newer data to download, 2 current, 0 failed or nothing usable.
    int BaseDataUpdateOper(BaseUserInfo* user, TableVersionSet& versions, BaseDataReply& reply);

    // The last failure text for the user.
    std::wstring GetLastErrorText() const { return m_strErrText; }

    // "host:port" of the update server (the selected PDA pair); a static
    // buffer that the next call overwrites.
    static const wchar_t* UpdateServerHost();
    // Local time of milliseconds since 1970 as "%Y-%m-%d %H:%M:%S"; empty when
    // it cannot be converted.
    static std::wstring FormatServerTime(double milliseconds);

    // SQL of a logon reply's entities, every value quoted. 0 for a null entity.
    static int MakeDeptStatements(const Json::Value& dept, LogonReply& reply);
    static int MakeUserStatements(const Json::Value& user, const Json::Value& dept, LogonReply& reply);
    static int MakeUserStatementsQVS(const Json::Value& user, const Json::Value& dept, const std::wstring& loginCode,
                                     const std::wstring& userName, LogonReply& reply);

private:
    int Logon(bool qvs, const LoginRecord& login, BaseUserInfo* user, LogonReply& reply, LogonMessage& message);
    int Logout(bool qvs, const LoginRecord& login, BaseUserInfo* user, LogonMessage& message);
    // A copy of the table's row with its host set.
    static WebActInfo Action(int row);
    // The business result object of the last answer.
    const Json::Value& Result() const;
};
