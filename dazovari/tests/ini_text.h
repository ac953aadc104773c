// Reads McConfig.ini the way a person would: section lines and key lines.
#pragma once

#include <optional>
#include <string>

#include "testsupport/device_root.h"

namespace dazovari_tests {

inline std::string ConfigHost() { return testsupport::HostFile(L"\\ZRPda\\McConfig.ini"); }
inline void PutConfig(const std::string& bytes) { testsupport::WriteHostFile(ConfigHost(), bytes); }

// The value of the key in the section, as the file holds it; none when absent.
inline std::optional<std::string> ConfigValue(const std::string& section, const std::string& key) {
    std::string text = testsupport::ReadHostFile(ConfigHost());
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 2;
        if (!line.empty() && line[0] == '[') {
            inSection = line == "[" + section + "]";
        } else if (inSection && line.compare(0, key.size() + 1, key + "=") == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

}  // namespace dazovari_tests
