// File, folder and process operations the update steps stand on.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace updater::files {

// Folder of the running executable, without the last backslash.
std::wstring ProgramFolder();
bool FileExists(const std::wstring& path);
// Empties `folder` recursively (failures of single entries ignored).
void DeleteTree(const std::wstring& folder);
// Empty path: true. Else DeleteTree, then the folder itself.
bool DeleteFolder(const std::wstring& folder);
// Names of every entry; -1 when nothing can be found.
int ListEntries(const std::wstring& folder, std::vector<std::wstring>& names);
// Names of the files lying directly in the folder; true when one was found.
bool ListFiles(const std::wstring& folder, std::vector<std::wstring>& names);

enum CopyMode { kRollback = 0, kUpdate = 1 };
// Copies the files lying directly in `source` into `target`, overwriting.
// Update mode stops at the first failure; rollback mode tries every file.
bool CopyFolderFiles(const std::wstring& source, const std::wstring& target, CopyMode mode);
// Copies the program files of `source` into `backup`: entries whose name
// holds a '.' but neither ".txt" nor "Temp" (folders never). True when the
// backup folder exists and every copy made succeeded.
bool BackUp(const std::wstring& source, const std::wstring& backup);

// Installs the files lying directly in `unpack` over `programs` so that an
// interruption at any moment leaves all old or all new files: every file is
// first copied beside its target, then a journal is written, then each is
// renamed into place. False (nothing replaced) when a copy failed.
bool ReplaceFiles(const std::wstring& unpack, const std::wstring& programs);
// Completes a replacement that was interrupted after its journal was
// written, and removes copies left by one interrupted before it.
void FinishPendingReplace(const std::wstring& programs);

HWND WindowOfProcess(DWORD processId);
// Window of the last process in the snapshot with that executable name.
HWND WindowOfProgram(const std::wstring& exeName);
// Ends the launcher at `launcherPath` (only a process running that very
// file): its window is asked to close, and after a bounded wait the process
// is ended. True when no such launcher runs any more.
bool StopLauncher(const std::wstring& launcherPath);
void StartProgram(const std::wstring& path);

// "YYYY-MM-DD hh:mm:ss" split at '-', '-', ' ', ':', ':'; each piece read
// from its first digits. False when it gives no valid date and time.
bool ParseTimeText(const std::wstring& text, SYSTEMTIME& out);

// Hides the task bar ("HHTaskBar"), gives the work area the whole screen and
// makes the dialog fill it; nothing when there is no task bar.
void HideTaskBar(HWND dialog);

}  // namespace updater::files
