/*
 * Builds a text of the shape prefix + {"reqData":[{"body":...,"pdaInfo":...},...]} from body texts
 * that are already serialised. InitHead has to run first, since the head fields and the prefix
 * start out empty, and SetOperType after it, since InitHead sets that field too. The two Add
 * methods replace separate outputs, each copied out by its own getter.
 */
#include "CSendingDataMgr.h"

#include <json/json.h>

#include "SafeJsonWriter.h"

int CSendingDataMgr::InitHead() {
    m_userCode = "000001";
    m_pdaCode = "PDA000001";
    m_deptCode = "DEPT0001";
    m_operType = "SYS_01";
    m_pgmVer = "V1.0";
    m_pdaType = "KAVRO4471";
    m_prefix = "jsonStr=";
    return 0;
}

int CSendingDataMgr::SetOperType(const std::string& operType) {
    m_operType = operType;
    return 0;
}

int CSendingDataMgr::AddOrderList(const std::vector<std::string>& bodies) {
    if (bodies.empty()) return -1;
    Json::Value head(Json::objectValue);
    head["userCode"] = m_userCode;
    head["pdaCode"] = m_pdaCode;
    head["deptCode"] = m_deptCode;
    head["operType"] = m_operType;
    head["pgmVer"] = m_pgmVer;
    head["pdaType"] = m_pdaType;
    Json::Value root(Json::objectValue);
    // Still null here; the first append turns it into an array.
    Json::Value& list = root["reqData"];
    for (const std::string& body : bodies) {
        Json::Value item(Json::objectValue);
        item["body"] = body;
        item["pdaInfo"] = head;
        list.append(item);
    }
    m_output = m_prefix + SafeJsonWriter::CompactText(root);
    return static_cast<int>(bodies.size());
}

int CSendingDataMgr::AddOrderListEx(const std::map<std::string, std::string>& bodies) {
    if (bodies.empty()) return -1;
    Json::Value root(Json::objectValue);
    Json::Value& list = root["reqData"];
    for (const auto& [body, head] : bodies) {
        Json::Value item(Json::objectValue);
        item["body"] = body;
        // The head is a string here, not an object as in AddOrderList, and items follow the map's
        // ascending order of body.
        item["pdaInfo"] = head;
        list.append(item);
    }
    m_outputEx = m_prefix + SafeJsonWriter::CompactText(root);
    return 0;
}

int CSendingDataMgr::GetSendingData(std::string& out) const {
    out = m_output;
    return 0;
}

int CSendingDataMgr::GetSendingDataEx(std::string& out) const {
    out = m_outputEx;
    return 0;
}
