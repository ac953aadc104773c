// The data upload: the chosen logs (made plain again) and database copies
// packed into one archive and posted to the upload server.
#pragma once

#include <windows.h>

#include <string>

#include "CZrMsgBusBaseTask.h"

class CZrDataUpLoadTask : public CZrMsgBusBaseTask {
public:
    CZrDataUpLoadTask();
    // 1 always; results go to `window` as WM_MODULE_NOTIFY posts.
    int Execute(HWND window) override;

    // <app>\uploaddata
    static std::wstring ScratchFolder();
    // The archive's path for the request; job number and device id lose
    // path separators and "..", so the archive stays in the scratch folder.
    static std::wstring ArchiveName(const std::wstring& userCode, const std::wstring& deviceId, const SYSTEMTIME& day,
                                    unsigned flags);
    // 1 when any log was copied into the scratch folder.
    static int CollectLogs();
    // Bits (0 business, 1 base data) of the databases copied.
    static int CopyDatabases(int selection);
    // True when at least one file went into the archive.
    static bool Pack(const std::wstring& archive);
    // The plain text of a scrambled daily log file, in place; false when the
    // file is not one (it stays as it is).
    static bool Descramble(const std::wstring& path);
    // 1 success; 0 failed; -1 no connection. Posts TASK_UPLOAD_RESULT.
    static int Upload(const std::wstring& archive, HWND window);
};

// The inverse of the daily log's scrambling: every byte with every key byte.
int XorLogText(unsigned char* buffer, size_t length, const unsigned char* key, size_t keyLength);
