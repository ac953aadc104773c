/*
 * Joins an action's host and path, exactly as given, into its http address.
 */
#include "WebActInfo.h"

#include <utility>

void WebActInfo::setIp(std::wstring ip)
{
    host = std::move(ip);
}

std::wstring WebActInfo::toUrl() const
{
    std::wstring url;
    url.reserve(8 + host.size() + urlPath.size());
    url.append(L"http://").append(host).append(L"/").append(urlPath);
    return url;
}
