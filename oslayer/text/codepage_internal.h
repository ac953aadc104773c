// Shared by the converters and the formatter.
#pragma once

#include <string>

#include "oslayer/types.h"

namespace oslayer::text {
// False when the code page is not one the layer knows. `invalid`/`usedDefault`
// report replaced characters.
bool DecodeBytes(const unsigned char* p, size_t n, UINT codePage, std::wstring& out, bool& invalid);
bool EncodeText(const wchar_t* p, size_t n, UINT codePage, const std::string& defaultChar, std::string& out,
                bool& usedDefault);
// As EncodeText, appending to `out` (left as it was when the code page is unknown).
bool EncodeAppend(const wchar_t* p, size_t n, UINT codePage, const std::string& defaultChar, std::string& out,
                  bool& usedDefault);
}  // namespace oslayer::text
