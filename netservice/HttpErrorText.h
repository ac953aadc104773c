// Name and description of an HTTP status or WinINet error number.
#pragma once

#include <cstdint>
#include <string>

// The slot's name followed directly by its description; "" for 0 and for
// numbers without a slot.
std::wstring LookupHttpErrorText(int32_t code);
