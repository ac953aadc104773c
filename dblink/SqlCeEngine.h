// The business-database engine object (create, repair, compact) and the
// connection texts it is given.
#pragma once

#include <string>

#include "oslayer/sqlce.h"

namespace dblink {

inline constexpr const wchar_t* kCreateText = L"Data Source='%s'; SSCE:Database Password='%s';";
inline constexpr const wchar_t* kExclusiveText =
    L"Data Source='%s'; SSCE:Database Password='%s' ;ssce: mode=Exclusive;";
// The texts are built in buffers of this many characters, terminator included.
inline constexpr size_t kConnectionTextChars = 256;

// A password the connection texts can carry: no quote, no semicolon.
bool IsSafePassword(const std::wstring& password);
// False (and `out` empty) when the path or password cannot be written into
// the text safely or the text does not fit its buffer.
bool BuildConnectionText(const wchar_t* format, const std::wstring& path, const std::wstring& password,
                         std::wstring& out);
// Creates the engine object into *engine and, when that gave an object, the
// error object into *errors; either may be null and is then skipped.
HRESULT CreateEngineObjects(ISSCEEngine** engine, ISSCEError** errors);

}  // namespace dblink
