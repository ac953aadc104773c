#include "CRcvDataMgr.h"

#include <memory>

#include <windows.h>

#include "CLogger.h"

namespace {

// The default texts are in the terminal's code page, like the answers.
const std::string& MaintenanceText() {
    static const std::string text = oslayer::text::FromWide(L"系统维护部署中，请耐心等待...", 936);
    return text;
}

const std::string& NotExpectedText() {
    static const std::string text = oslayer::text::FromWide(L"返回不是期待的json对象", 936);
    return text;
}

// The library's newer reader is the quicker one; it is set to accept what
// Json::Reader with all its features and comments collected accepts, no
// more: no trailing commas, no byte-order mark, no single quotes.
std::unique_ptr<Json::CharReader> NewReader() {
    Json::CharReaderBuilder builder;
    Json::Value& s = builder.settings_;
    s["collectComments"] = true;
    s["allowComments"] = true;
    s["allowTrailingCommas"] = false;
    s["strictRoot"] = false;
    s["allowDroppedNullPlaceholders"] = false;
    s["allowNumericKeys"] = false;
    s["allowSingleQuotes"] = false;
    s["stackLimit"] = 1000;
    s["failIfExtra"] = false;
    s["rejectDupKeys"] = false;
    s["allowSpecialFloats"] = false;
    s["skipBom"] = false;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

// The reader throws on pathological nesting; that is a parse failure too.
bool Parse(const std::string& text, Json::Value& root) {
    thread_local std::unique_ptr<Json::CharReader> reader = NewReader();
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
    } catch (...) {
        return false;
    }
}

bool IsText(const Json::Value& v) { return !v.isArray() && !v.isObject(); }

}  // namespace

CRcvDataMgr::CRcvDataMgr() = default;

int CRcvDataMgr::SetRcvData(const std::string& text) {
    if (text.empty()) return -1;
    m_raw = text;
    DecodeOperate();
    return 0;
}

int CRcvDataMgr::SetAyncRcvData(const std::string& text) {
    if (text.empty()) return -1;
    m_raw = text;
    DecodeAyncOperate();
    return 0;
}

int CRcvDataMgr::SetJsonRcvData(const std::string& text) {
    if (text.empty()) return -1;
    m_raw = text;
    DecodeJsonOperate();
    return 0;
}

int CRcvDataMgr::GetErrorCode(std::string& out) const {
    out = m_errCode;
    return 0;
}
int CRcvDataMgr::GetErroID(std::string& out) const {
    out = m_errId;
    return 0;
}
int CRcvDataMgr::GetErrorMessage(std::string& out) const {
    out = m_errMsg;
    return 0;
}
int CRcvDataMgr::GetJsonBuffer(std::string& out) const {
    out = m_raw;
    return 0;
}
int CRcvDataMgr::GetRetStatus(int& out) const {
    out = m_retStatus;
    return 0;
}
int CRcvDataMgr::GetRetValue(Json::Value& out) const {
    out = m_retValue;
    return 0;
}

int CRcvDataMgr::TakeRetValue(Json::Value& out) {
    out = Json::Value();
    out.swap(m_retValue);
    return 0;
}

int CRcvDataMgr::DecodeOperate() { return DecodeEnvelope(false); }

int CRcvDataMgr::DecodeAyncOperate() { return DecodeEnvelope(true); }

int CRcvDataMgr::Fail(const char* message) {
    m_errCode = "MXB-1000";
    m_errId = "000000000";
    m_errMsg = message;
    m_retStatus = 0;
    m_retValue = Json::Value("");
    return -1;
}

int CRcvDataMgr::DecodeEnvelope(bool whole) {
    Json::Value root;
    if (!Parse(m_raw, root)) return Fail(MaintenanceText().c_str());
    if (!root.isObject() || !root.isMember("errCode")) return Fail(NotExpectedText().c_str());

    // Valid JSON of another shape (an object for a text, a text for the
    // status, an object for the array) is not the expected envelope either.
    const Json::Value& r = root;
    const Json::Value& errCode = r["errCode"];
    const Json::Value& errId = r["errId"];
    const Json::Value& errMsg = r["errMsg"];
    const Json::Value& retStatus = r["retStatus"];
    const Json::Value& retValue = r["retValue"];
    if (!IsText(errCode) || !IsText(errId) || !IsText(errMsg) || !retStatus.isConvertibleTo(Json::intValue) ||
        (!whole && !retValue.isNull() && !retValue.isArray()))
        return Fail(NotExpectedText().c_str());

    m_errCode = errCode.asString();
    m_errId = errId.asString();
    m_errMsg = errMsg.asString();
    m_retStatus = retStatus.asInt();
    // The parsed tree is dropped here: its retValue moves instead of being copied.
    Json::Value& taken = root["retValue"];
    if (whole) {
        m_retValue.swap(taken);
    } else if (taken.isArray() && !taken.empty()) {
        m_retValue.swap(taken[0]);
    } else {
        m_retValue = Json::Value();
    }
    if (m_retStatus != 1) {
        std::wstring text = oslayer::text::ToWide(m_errMsg, 936);
        CLogger::GetLogFile()->Write(L"INFO ", L"Json解析-ErrMsg:", L"%s", text.c_str());
    }
    return 0;
}

int CRcvDataMgr::DecodeJsonOperate() {
    Json::Value root;
    if (!Parse(m_raw, root)) return Fail(MaintenanceText().c_str());
    if (!root.isObject()) return Fail(NotExpectedText().c_str());
    m_errCode.clear();
    m_errId.clear();
    m_errMsg.clear();
    m_retStatus = 1;
    m_retValue.swap(root);
    return 0;
}
