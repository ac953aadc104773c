// The request-head texts when they do not come from the logged-in user.
#pragma once

#include <string>

class PdaInfo {
public:
    void Clear();

    std::wstring userCode;
    std::wstring pdaCode;
    std::wstring deptCode;
    std::wstring operType;
    std::wstring pgmVer;
    std::wstring pdaType;
};
