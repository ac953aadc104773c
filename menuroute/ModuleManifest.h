// The module manifest files (commondllmsg, Role01 to Role06): a count byte,
// then per module its CLSID text, name and file name, each behind a length
// byte, and its installed version as 4 bytes little-endian.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace menuroute {

struct ManifestRecord {
    GUID clsid;
    const wchar_t* name;
    const wchar_t* file;   // may carry a folder, which is not written
    ULONG installedVersion;
};

std::vector<BYTE> ManifestBytes(const std::vector<ManifestRecord>& records);

// Replaces the file through a temporary file in its folder, so a reader never
// meets a cut manifest. False when it could not be written; the previous
// file is then left as it was.
bool WriteManifest(const std::wstring& terminalPath, const std::vector<BYTE>& bytes);

}  // namespace menuroute
