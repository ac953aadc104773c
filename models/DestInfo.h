// One destination department of the login reply.
#pragma once

#include <string>

class DestInfo {
public:
    std::wstring deptCode;
    int deptType = -1;
};
