// The address network recovery pings to tell a dead network from a back-end
// that does not answer: a setting of McConfig.ini ([DEVICE_INFO]
// DEVICE_NETCHECKIP), loopback when it is not set.
#pragma once

#include <string>

inline constexpr const wchar_t* kNetCheckSection = L"DEVICE_INFO";
inline constexpr const wchar_t* kNetCheckKey = L"DEVICE_NETCHECKIP";
inline constexpr const wchar_t* kNetCheckDefault = L"127.0.0.1";

// Read on every call, so a changed setting holds from the next check on.
std::wstring NetCheckAddress();
