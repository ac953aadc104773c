// Inside the layer: path helpers shared by files, registry and process.
#pragma once

#include <string>

#include "oslayer/types.h"

namespace oslayer::files {
// Host folder of the build's terminal image program folder (TERMINAL_IMAGE,
// else the image of the build + "/ZRPda").
std::string ImageProgramDir();
// Folder of the layer's own state under the device root ("<root>/.oslayer").
std::string StateDir();
// Terminal form of a host file: under the device root or the image as its
// terminal path, else "\ZRPda\<file name>".
std::wstring TerminalPathOrProgram(const std::string& hostPath);
// HostPath with another host folder standing for the root.
std::string MapUnder(const std::string& base, const std::wstring& terminalPath);
// What SetModulePath set (empty when nothing).
std::wstring ModulePathOverride();
// Case-insensitive equality of names as the terminal's file system sees them.
bool NamesEqual(const std::wstring& a, const std::wstring& b);
wchar_t FoldCase(wchar_t c);
// Host (UTF-8) <-> wide for file names.
std::string ToHostName(const std::wstring& name);
std::wstring FromHostName(const std::string& name);
// Copies `text` as GetModuleFileName does; returns the count it reports.
DWORD CopyOut(const std::wstring& text, LPWSTR buffer, DWORD size);
// Maps errno to a Win32 error code; `path` helps tell a missing folder from a missing file.
DWORD ErrorFromErrno(int err, const std::string& path);
}  // namespace oslayer::files
