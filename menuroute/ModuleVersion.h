// Installed versions of the modules, read from the version records of their
// files without loading them.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace menuroute {

// "a.b.c.d" in the ANSI code page packed as a<<24 | b<<16 | c<<8 | d. At most
// four parts; every part but the last counts only its first four characters,
// each is cut to 8 bits, missing parts are 0.
ULONG PackVersionText(std::string_view text);

// The FileVersion text of the file's first language and code page, packed;
// 0 when the file is missing or has no version record.
ULONG ReadInstalledVersion(const std::wstring& terminalPath);

// The running executable's folder: its path up to the last backslash.
std::wstring LauncherFolder();

}  // namespace menuroute
