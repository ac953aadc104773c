// Base of every module's web-service class: wraps a body in the request
// envelope under a head made from the logged-in user, sends it through the
// request engine and sorts the outcome into one result code with a text the
// user can read. Calls never throw.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

#include <json/json.h>

#include "BaseUserInfo.h"
#include "CNetService.h"
#include "CWCharConverter.h"
#include "PdaInfo.h"
#include "WebActInfo.h"

class CModuleSvcBase {
public:
    enum ErrorCodes {
        WEB_NONE = 0,          // no call yet
        WEB_SUCCESS = 1,       // the envelope came back with retStatus 1
        WEB_NOT_SENT = -2,     // "调用网络接口失败"
        WEB_HTTP_FAILED = -3,  // "HTTP请求失败": status other than 200, or unreadable
        WEB_NO_RESULT = -4,    // "服务器无结果返回": empty answer
        WEB_REFUSED = -5,      // the envelope's retStatus was not 1
    };

    // The user is not kept: heads come from m_pBaseUserInfo.
    explicit CModuleSvcBase(BaseUserInfo* user = nullptr);
    virtual ~CModuleSvcBase();
    CModuleSvcBase(const CModuleSvcBase&) = default;
    CModuleSvcBase& operator=(const CModuleSvcBase&) = default;

    // The engine is not owned.
    void InitModuleSvc(CNetService* service);

    // The head texts: compact JSON of deptCode, operType, pdaCode, pdaType,
    // pgmVer, userCode, userType, ending in a line feed.
    bool MakeJsonHead(std::string& out, const WebActInfo& act);
    bool MakeJsonHead(std::string& out, const PdaInfo& pda, const WebActInfo& act);
    // {"pdaInfo":"<head text>"}, for a request stored and sent later.
    bool MakeJsonAsynHead(std::string& out, const WebActInfo& act);

    // error text := "%s|%d:%s " of the text, the engine's last error and its text.
    void SaveErrMsg(const wchar_t* text);

    // The logged-in user whose codes go into every head.
    static BaseUserInfo* m_pBaseUserInfo;
    static Json::Value m_arrEmpty;

protected:
    ErrorCodes DoWebMethod(WebActInfo act, Json::Value body);
    ErrorCodes DoWebMethod(WebActInfo act, Json::Value body, const std::string& head);
    ErrorCodes SendData(const std::string& text, WebActInfo act);
    ErrorCodes SendAyncData(const std::string& text, WebActInfo act);
    ErrorCodes SendJsonData(const std::string& text, WebActInfo act, const wchar_t* acceptType,
                            const wchar_t* contentType);
    ErrorCodes PostAyncMethod(const std::wstring& text, WebActInfo act);
    ErrorCodes PostJsonMethod(const std::wstring& text, WebActInfo act, const wchar_t* acceptType,
                              const wchar_t* contentType);

    // Converters; string values are narrow text in the ANSI code page.
    Json::Value J(const char* text);
    Json::Value J(const wchar_t* text);
    Json::Value J(const std::wstring& text);
    Json::Value J(const std::string& text);
    Json::Value J(const SYSTEMTIME& time);
    Json::Value J(const GUID& guid);
    // Decimal text, not a number.
    Json::Value J(long long value);
    Json::Value J(long value);
    Json::Value JNow();
    Json::Value JNull();
    Json::Value JEmpty();
    Json::Value JEmptyList();
    Json::Value JIntStr(bool value);
    std::wstring FromJ(const Json::Value& value);
    std::wstring FromJ(const Json::Value& value, const char* name);
    int FromJInt(const Json::Value& value, const char* name);
    double FromJDouble(const Json::Value& value, const char* name);
    int J2Int(const Json::Value& value);

    ErrorCodes m_nResult = WEB_NONE;
    std::wstring m_strErrText;
    std::string m_strErrMsg;
    std::string m_strErrCode;
    int m_nRetStatus = 0;
    std::wstring m_strFuncName = L"未定义函数名称";
    Json::Value m_retValue;
    CNetService* m_pNetService = nullptr;
    CWCharConverter m_converter{128};

private:
    enum class Decode { First, Whole, AnyObject };
    ErrorCodes Exchange(const std::string& text, const WebActInfo& act, Decode decode, const wchar_t* acceptType,
                        const wchar_t* contentType);
    void WriteHead(std::string& out, const std::wstring& userCode, const std::wstring& pdaCode,
                   const std::wstring& deptCode, const std::wstring& pgmVer, const std::wstring& pdaType,
                   const WebActInfo& act);
    ErrorCodes Finish(ErrorCodes result);
};
