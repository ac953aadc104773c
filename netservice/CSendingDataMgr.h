// Batch forms of the request envelope: several bodies under one head.
#pragma once

#include <map>
#include <string>
#include <vector>

class CSendingDataMgr {
public:
    // Fixed sample head and the prefix "jsonStr="; 0.
    int InitHead();
    int SetOperType(const std::string& operType);
    // -1 for no bodies, else the number of bodies.
    int AddOrderList(const std::vector<std::string>& bodies);
    // body text -> head text; -1 for an empty map, else 0.
    int AddOrderListEx(const std::map<std::string, std::string>& bodies);
    int GetSendingData(std::string& out) const;
    int GetSendingDataEx(std::string& out) const;

private:
    std::string m_userCode;
    std::string m_pdaCode;
    std::string m_deptCode;
    std::string m_operType;
    std::string m_pgmVer;
    std::string m_pdaType;
    std::string m_prefix;
    std::string m_spare;
    std::string m_output;
    std::string m_outputEx;
};
