// Decoding of the response envelope {"errCode","errId","errMsg","retStatus",
// "retValue"}. Never throws: malformed or unexpected answers get the default
// codes with retStatus 0.
#pragma once

#include <string>

#include <json/json.h>

class CRcvDataMgr {
public:
    CRcvDataMgr();
    CRcvDataMgr(const CRcvDataMgr&) = default;
    CRcvDataMgr& operator=(const CRcvDataMgr&) = default;

    // An empty text gives -1 and keeps the previous decode; else the text is
    // kept as the raw response, decoded, and 0 returned.
    // retValue: the first element of the envelope's retValue array.
    int SetRcvData(const std::string& text);
    // retValue: the envelope's whole retValue.
    int SetAyncRcvData(const std::string& text);
    // Any JSON object counts: retStatus 1, retValue the whole object.
    int SetJsonRcvData(const std::string& text);

    int GetErrorCode(std::string& out) const;
    int GetErroID(std::string& out) const;
    int GetErrorMessage(std::string& out) const;
    int GetJsonBuffer(std::string& out) const;
    int GetRetStatus(int& out) const;
    int GetRetValue(Json::Value& out) const;
    // Hands the decoded retValue over without copying it; null is left behind.
    int TakeRetValue(Json::Value& out);

private:
    int DecodeOperate();
    int DecodeAyncOperate();
    int DecodeJsonOperate();
    // Shared by the first two: whole = true takes all of retValue.
    int DecodeEnvelope(bool whole);
    int Fail(const char* message);

    std::string m_errCode;
    std::string m_errId;
    std::string m_errMsg;
    int m_retStatus = 0;
    Json::Value m_retValue;
    std::string m_raw;
};
