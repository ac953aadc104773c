// The text forms in which the SQL builders write values.
#pragma once

#include <string>

#include "oslayer/com.h"

namespace dblink {
// "'%08X-%04X-%04X-%04X-%02X%02X%02X%02X%02X%02X'" with Data4[0..1] read as
// one little-endian 16-bit number (Data4[1] first), as stored rows have it.
std::wstring GuidLiteral(const GUID& guid);
// "'%04d-%02d-%02d %02d:%02d:%02d'"
std::wstring TimeLiteral(const SYSTEMTIME& st);
// The wide stream's default form (six significant digits, %g).
std::wstring NumberText(double value);
}  // namespace dblink
