/*
 * Turns a module's action and JSON body into one posted request and reduces the answer to a single
 * result code. The send methods all end in Exchange, which posts the text, checks the HTTP status,
 * reads the body and hands it to the engine's answer object. DoWebMethod puts the head in front of
 * that and unpacks a second, business-level result behind it. Outcomes stay in members such as
 * m_nResult, m_strErrText and m_retValue, so one object serves one call at a time. InitModuleSvc
 * has to come first: without an engine a send ends as WEB_NOT_SENT. The rest builds heads and
 * converts values to and from JSON.
 */
#include "CModuleSvcBase.h"

#include <string_view>
#include <utility>

#include "CLogger.h"
#include "HttpErrorText.h"
#include "JsonConvert.h"
#include "LogRedact.h"
#include "SafeJsonWriter.h"
#include "oslayer/text.h"

// Static, so one logon serves the module objects together; this class neither creates nor frees
// the user.
BaseUserInfo* CModuleSvcBase::m_pBaseUserInfo = nullptr;
// Built as an array, so that it is written as [] and not as null.
Json::Value CModuleSvcBase::m_arrEmpty(Json::arrayValue);

namespace {

CLogger* Log() { return CLogger::GetLogFile(); }

std::wstring Widen(std::string_view text) { return oslayer::text::ToWide(text, CP_ACP); }

std::string Narrow(std::wstring_view text) { return oslayer::text::FromWide(text, CP_ACP); }

// "%s : %s" of a code and a message, cut to what a 1024-byte buffer holds.
std::wstring JoinCodeAndMessage(const std::string& code, const std::string& message) {
    // The limit counts narrow bytes before widening: a 4-byte code and a 1100-byte message join to
    // 1107 bytes and are cut to 1023.
    std::string joined = code + " : " + message;
    if (joined.size() > 1023) joined.resize(1023);
    return Widen(joined);
}

}  // namespace

CModuleSvcBase::CModuleSvcBase(BaseUserInfo*) {}

CModuleSvcBase::~CModuleSvcBase() { m_pNetService = nullptr; }

// Null detaches the engine. A real one also gets its recovery count set back to 0, so CheckWeb
// starts again with merely opening the network.
void CModuleSvcBase::InitModuleSvc(CNetService* service) {
    m_pNetService = service;
    if (m_pNetService) m_pNetService->InitService();
}

CModuleSvcBase::ErrorCodes CModuleSvcBase::DoWebMethod(WebActInfo act, Json::Value body) {
    std::string head;
    // The head reads act.operType, so it has to be made before act is moved away in the next
    // statement.
    MakeJsonHead(head, act);
    return DoWebMethod(std::move(act), std::move(body), head);
}

// WEB_SUCCESS means only that the envelope was accepted; whether the business call worked is in
// m_nRetStatus, m_strErrCode and m_strErrMsg. On any other result m_nRetStatus, m_strErrMsg and
// m_retValue still hold what an earlier call left there, so check the result before reading them.
CModuleSvcBase::ErrorCodes CModuleSvcBase::DoWebMethod(WebActInfo act, Json::Value body, const std::string& head) {
    m_nResult = WEB_NONE;
    m_strErrText.clear();
    SafeJsonWriter writer(true);
    writer.MakeAll(body, head, "jsonStr=");
    ErrorCodes result = SendData(writer.GetOutput(), std::move(act));
    if (result != WEB_SUCCESS) {
        m_converter.Free();
        return result;
    }
    // The envelope's retValue is the business result object; its own
    // retValue moves up instead of being copied.
    Json::Value business;
    // After the swap m_retValue is null and business owns the tree, so the inner retValue can move
    // into m_retValue without overwriting its own parent.
    business.swap(m_retValue);
    m_strErrMsg = JsonConvert::Text(business, "errMsg");
    m_strErrCode = JsonConvert::Text(business, "errCode");
    // Filled on success too: errCode 0 with errMsg ok gives "0 : ok", so a non-empty error text is
    // no sign of failure.
    m_strErrText = JoinCodeAndMessage(m_strErrCode, m_strErrMsg);
    m_nRetStatus = JsonConvert::Int(business, "retStatus");
    JsonConvert::TakeMember(business, "retValue", m_retValue);
    return result;
}

CModuleSvcBase::ErrorCodes CModuleSvcBase::SendData(const std::string& text, WebActInfo act) {
    return Exchange(text, act, Decode::First, nullptr, nullptr);
}

CModuleSvcBase::ErrorCodes CModuleSvcBase::SendAyncData(const std::string& text, WebActInfo act) {
    return Exchange(text, act, Decode::Whole, nullptr, nullptr);
}

// A null content type becomes an empty string here, which PostData turns back into null, so the
// form headers go out.
CModuleSvcBase::ErrorCodes CModuleSvcBase::SendJsonData(const std::string& text, WebActInfo act,
                                                        const wchar_t* acceptType, const wchar_t* contentType) {
    return Exchange(text, act, Decode::AnyObject, acceptType ? acceptType : L"text/*",
                    contentType ? contentType : L"");
}

CModuleSvcBase::ErrorCodes CModuleSvcBase::PostAyncMethod(const std::wstring& text, WebActInfo act) {
    return SendAyncData(SafeJsonWriter::MakeStr(text), act);
}

CModuleSvcBase::ErrorCodes CModuleSvcBase::PostJsonMethod(const std::wstring& text, WebActInfo act,
                                                          const wchar_t* acceptType, const wchar_t* contentType) {
    return SendJsonData(SafeJsonWriter::MakeStr(text), act, acceptType, contentType);
}

// The checks run in a fixed order: posted, status 200, non-empty body, envelope status 1. The
// first one that fails sets the error text and ends the call. Status, headers and body are read
// from the request that PostData left open, so nothing may send on this engine in between.
CModuleSvcBase::ErrorCodes CModuleSvcBase::Exchange(const std::string& text, const WebActInfo& act, Decode decode,
                                                    const wchar_t* acceptType, const wchar_t* contentType) {
    const wchar_t* module = m_strFuncName.c_str();
    // Stays false without an engine, which then ends the same way as a failed post.
    bool sent = false;
    if (m_pNetService) {
        sent = decode == Decode::AnyObject ? m_pNetService->PostData(text.c_str(), act, acceptType, contentType)
                                           : m_pNetService->PostData(text.c_str(), act);
    }
    if (!sent) {
        Log()->Write(L"ERROR", module, L"调用网络接口失败");
        SaveErrMsg(L"调用网络接口失败");
        return Finish(WEB_NOT_SENT);
    }
    if (m_pNetService->GetHttpStatusCode() != 200) {
        Log()->Write(L"ERROR", module, L"HTTP请求失败");
        SaveErrMsg(L"HTTP请求失败");
        return Finish(WEB_HTTP_FAILED);
    }

    // The page code only matters for how the answer is logged.
    UINT pageCode = decode == Decode::AnyObject ? m_pNetService->GetHttpPagecode() : 0;
    std::string body = m_pNetService->ReadString();
    // This wide copy is for the log alone; the answer is decoded from the raw bytes in body,
    // whatever page code the headers named.
    std::wstring logged = RedactSecrets(oslayer::text::ToWide(body, pageCode ? pageCode : CP_ACP));
    Log()->Write(L"DEBUG", L"HTTP", L"receive resp: %s", logged.c_str());
    if (body.empty()) {
        Log()->Write(L"ERROR", module, decode == Decode::First ? L"WebMethod服务器无结果返回" : L"服务器无结果返回");
        SaveErrMsg(L"服务器无结果返回");
        return Finish(WEB_NO_RESULT);
    }

    CRcvDataMgr& answer = m_pNetService->GetRcvDataMgr();
    switch (decode) {
        case Decode::First: answer.SetRcvData(body); break;
        case Decode::Whole: answer.SetAyncRcvData(body); break;
        case Decode::AnyObject: answer.SetJsonRcvData(body); break;
    }
    // Starts at 0, so the answer counts as refused unless GetRetStatus stores a 1.
    int status = 0;
    answer.GetRetStatus(status);
    if (status == 1) {
        Log()->Write(L"INFO ", module, L"WebMethod请求成功");
        answer.TakeRetValue(m_retValue);
        return Finish(WEB_SUCCESS);
    }
    std::string message;
    answer.GetErrorCode(m_strErrCode);
    answer.GetErrorMessage(message);
    m_strErrText = JoinCodeAndMessage(m_strErrCode, message);
    // The text goes in as an argument and not as the format, because a server message may contain
    // percent signs.
    Log()->Write(L"ERROR", module, L"%s", m_strErrText.c_str());
    return Finish(WEB_REFUSED);
}

// The exits of Exchange pass through here, which keeps m_nResult equal to the returned code.
CModuleSvcBase::ErrorCodes CModuleSvcBase::Finish(ErrorCodes result) {
    m_nResult = result;
    return result;
}

void CModuleSvcBase::WriteHead(std::string& out, const std::wstring& userCode, const std::wstring& pdaCode,
                               const std::wstring& deptCode, const std::wstring& pgmVer,
                               const std::wstring& pdaType, const WebActInfo& act) {
    static const std::wstring none;
    Json::Value head(Json::objectValue);
    head["userCode"] = J(userCode);
    head["pdaCode"] = J(pdaCode);
    head["deptCode"] = J(deptCode);
    head["operType"] = J(act.operType);
    head["pgmVer"] = J(pgmVer);
    head["pdaType"] = J(pdaType);
    // The user type comes from the logged-in user even when the other codes were taken from a
    // PdaInfo.
    head["userType"] = J(m_pBaseUserInfo ? m_pBaseUserInfo->userType : none);
    out = SafeJsonWriter::CompactText(head);
}

bool CModuleSvcBase::MakeJsonHead(std::string& out, const WebActInfo& act) {
    // Before any logon the head carries empty codes.
    static const BaseUserInfo nobody;
    const BaseUserInfo& user = m_pBaseUserInfo ? *m_pBaseUserInfo : nobody;
    WriteHead(out, user.userCode, user.pdaCode, user.deptCode, user.pgmVer, user.pdaType, act);
    return true;
}

bool CModuleSvcBase::MakeJsonHead(std::string& out, const PdaInfo& pda, const WebActInfo& act) {
    WriteHead(out, pda.userCode, pda.pdaCode, pda.deptCode, pda.pgmVer, pda.pdaType, act);
    return true;
}

bool CModuleSvcBase::MakeJsonAsynHead(std::string& out, const WebActInfo& act) {
    std::string head;
    MakeJsonHead(head, act);
    Json::Value root(Json::objectValue);
    // Assigned as a string, not as an object: the head's quotes and closing line feed are escaped
    // inside the outer JSON, and a reader has to parse twice.
    root["pdaInfo"] = head;
    out = SafeJsonWriter::CompactText(root);
    return true;
}

// Call it before the next send, which sets the engine's error number back to 0. Error 12002 gives
// the text, then "|12002:", the looked-up name and a trailing space; without an engine the number
// is 0.
void CModuleSvcBase::SaveErrMsg(const wchar_t* text) {
    DWORD error = m_pNetService ? m_pNetService->GetErrorNo() : 0;
    std::wstring name = LookupHttpErrorText(static_cast<int32_t>(error));
    m_strErrText = oslayer::text::Format(L"%s|%d:%s ", text ? text : L"", static_cast<int>(error), name.c_str());
}

Json::Value CModuleSvcBase::J(const char* text) { return Json::Value(text ? text : ""); }

Json::Value CModuleSvcBase::J(const wchar_t* text) {
    if (!text || !*text) return Json::Value("");
    return Json::Value(Narrow(text));
}

Json::Value CModuleSvcBase::J(const std::wstring& text) { return Json::Value(Narrow(text)); }

Json::Value CModuleSvcBase::J(const std::string& text) { return Json::Value(text); }

// Fields are padded with zeros, so month 3 becomes 03 and hour 7 becomes 07; milliseconds are
// dropped.
Json::Value CModuleSvcBase::J(const SYSTEMTIME& time) {
    std::wstring text = oslayer::text::Format(L"%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay,
                                              time.wHour, time.wMinute, time.wSecond);
    return Json::Value(Narrow(text));
}

Json::Value CModuleSvcBase::J(const GUID& guid) {
    // The fourth group reads Data4[0..1] as one little-endian number, as the
    // database layer writes GUIDs.
    unsigned fourth = static_cast<unsigned>(guid.Data4[0]) | static_cast<unsigned>(guid.Data4[1]) << 8;
    std::wstring text = oslayer::text::Format(
        L"%08X-%04X-%04X-%04X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(guid.Data1),
        static_cast<unsigned>(guid.Data2), static_cast<unsigned>(guid.Data3), fourth, guid.Data4[2], guid.Data4[3],
        guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return Json::Value(Narrow(text));
}

Json::Value CModuleSvcBase::J(long long value) { return Json::Value(std::to_string(value)); }

Json::Value CModuleSvcBase::J(long value) { return Json::Value(std::to_string(value)); }

// Local time of the device, not UTC.
Json::Value CModuleSvcBase::JNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return J(now);
}

// A JSON null; JEmpty gives an empty string and JEmptyList an empty array, and the three are
// written differently.
Json::Value CModuleSvcBase::JNull() { return Json::Value(); }

Json::Value CModuleSvcBase::JEmpty() { return Json::Value(""); }

// Returned by value, so a caller can append to its list without changing the shared one.
Json::Value CModuleSvcBase::JEmptyList() { return m_arrEmpty; }

Json::Value CModuleSvcBase::JIntStr(bool value) { return Json::Value(value ? "1" : "0"); }

std::wstring CModuleSvcBase::FromJ(const Json::Value& value) { return JsonConvert::FromJ(value); }

std::wstring CModuleSvcBase::FromJ(const Json::Value& value, const char* name) {
    return JsonConvert::FromJ(value, name);
}

int CModuleSvcBase::FromJInt(const Json::Value& value, const char* name) { return JsonConvert::FromJInt(value, name); }

double CModuleSvcBase::FromJDouble(const Json::Value& value, const char* name) {
    return JsonConvert::FromJDouble(value, name);
}

int CModuleSvcBase::J2Int(const Json::Value&) { return 0; }
