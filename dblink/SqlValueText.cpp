/*
 * Formats GUIDs and times as quoted SQL literals and doubles as bare number text.
 */
#include "SqlValueText.h"

#include <sstream>

#include "oslayer/text.h"

namespace dblink {

std::wstring GuidLiteral(const GUID& g) {
    // Bytes 0x12, 0x34 give 0x12 | 0x3400 = 0x3412, printed as 3412.
    unsigned group4 = static_cast<unsigned>(g.Data4[0]) | (static_cast<unsigned>(g.Data4[1]) << 8);
    return oslayer::text::Format(L"'%08X-%04X-%04X-%04X-%02X%02X%02X%02X%02X%02X'", static_cast<unsigned>(g.Data1),
                                 static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), group4,
                                 g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// Milliseconds are dropped: 08:05:34.250 is written as 08:05:34.
std::wstring TimeLiteral(const SYSTEMTIME& st) {
    return oslayer::text::Format(L"'%04d-%02d-%02d %02d:%02d:%02d'", st.wYear, st.wMonth, st.wDay, st.wHour,
                                 st.wMinute, st.wSecond);
}

std::wstring NumberText(double value) {
    std::wostringstream out;
    // 1234567 comes out as 1.23457e+06.
    out << value;
    return out.str();
}

}  // namespace dblink
