// Code 128 data as AmberPrint's printers take it: the bytes with "{A" and
// "{C" written in where the code set changes, digits in pairs in set C.
#pragma once

#include <string>

namespace amberprint {
std::string EncodeCode128(const std::string& data);
}
