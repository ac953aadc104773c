// Internal to the stand-in: the engine's connection texts,
// "Data Source='path'; SSCE:Database Password='pw'; ssce: mode=Exclusive;".
#pragma once

#include <string>

#include "sqlce/errors.h"

namespace oslayer::sqlce {

struct ConnectionText {
    std::wstring dataSource;
    std::wstring password;
    bool exclusive = false;
};

// Keys are read without regard to case and blanks; a value is quoted with '
// (and then cannot contain it) or runs to the next ';'. Unknown keys and a
// missing data source are refused.
Failure ParseConnectionText(const wchar_t* text, ConnectionText& out);

}  // namespace oslayer::sqlce
