// Wide text in the ANSI code page (GBK on the terminal).
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace menuroute {

inline std::string ToAnsi(std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

}  // namespace menuroute
