// SHA-256 of a file, for the log line that names an installed package.
#pragma once

#include <string>

// Lower-case hex digest; empty when the file cannot be read.
std::string Sha256OfFile(const std::wstring& terminalPath);
