// The updater's keys of McConfig.ini [SOFT_INFO]: read once, then served from
// a cache; written through to the file; one lock around every access.
#pragma once

#include <string>

namespace updater {

class UpdaterConfig {
public:
    enum StrRow { kUrl = 0, kActiveTime, kNewVer, kSoftVersion, kPrgPath, kExcutePath, kDownloadPath };
    enum IntRow { kUpdateState = 0 };

    static std::wstring GetStr(int row);
    // Always 1; a text longer than the row holds is cut to 255 characters.
    static int SetStr(int row, const std::wstring& text);
    // 0 when the file holds a value outside 0..12.
    static int GetInt(int row);
    // The write's result; the cache takes the value only when it was written.
    static int SetInt(int row, int value);
};

}  // namespace updater
