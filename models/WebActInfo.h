// One web action of a module's action table. Kept an aggregate so the
// action tables can be written as static tables.
#pragma once

#include <string>

class WebActInfo {
public:
    void setIp(std::wstring ip);
    // "http://" host "/" urlPath
    std::wstring toUrl() const;

    int index = 0;
    std::wstring operType;
    std::wstring urlPath;
    std::wstring host;
    int flag = 0;
    int connectTimeout = 0;  // seconds
    int receiveTimeout = 0;
    int sendTimeout = 0;
    std::wstring description;
};
