/*
 * Holds the updater's work on files, processes and windows. New program files are installed in two
 * phases: they are first copied beside the old ones under a staging suffix, then a journal naming
 * them is written, and only then are they renamed over their targets. The journal decides what an
 * interrupted run means: without it the staged copies are deleted, with it the remaining renames
 * are carried out by the next call that finishes a pending replacement. Around this stand the
 * helpers for listing, backing up and deleting folders, for stopping and starting programs, and
 * for parsing a time.
 */
#include "UpdFileUtils.h"

#include <string>

namespace updater::files {
namespace {

const wchar_t kJournal[] = L"Update.journal";
const wchar_t kStaged[] = L".upd~";

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && folder.back() == L'\\') return folder + name;
    return folder + L"\\" + name;
}

void Collect(const std::wstring& pattern, std::vector<std::wstring>& names, bool filesOnly, bool& any) {
    WIN32_FIND_DATA fd{};
    HANDLE h = FindFirstFile(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    // Set on the first match, even if it is skipped below. An existing folder normally yields its
    // "." entry, so callers can tell an empty folder from a missing one. Names are appended to
    // whatever the list already holds.
    any = true;
    do {
        std::wstring n = fd.cFileName;
        if (n == L"." || n == L"..") continue;
        if (filesOnly && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        names.push_back(n);
    } while (FindNextFile(h, &fd));
    FindClose(h);
}

bool IsFolder(const std::wstring& path) {
    DWORD a = GetFileAttributes(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ToUtf8(const std::wstring& w) {
    // With an explicit length the count includes no terminator, and an empty text gives 0 and
    // skips the second call.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
    std::string s((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), (int)w.size(), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring FromUtf8(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), nullptr, 0);
    std::wstring w((size_t)(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), w.data(), n);
    return w;
}

// Written under a temporary name and renamed, so a journal is whole or absent.
bool WriteJournal(const std::wstring& programs, const std::vector<std::wstring>& names) {
    std::string text;
    for (const auto& n : names) text += ToUtf8(n) + "\n";
    std::wstring temp = Join(programs, std::wstring(kJournal) + L".tmp");
    HANDLE h = CreateFile(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, text.data(), (DWORD)text.size(), &written, nullptr) && written == text.size();
    // Flushed before the rename, so that the journal's final name does not appear ahead of its
    // contents. The flush stands first in the condition so that it runs even after a failed write.
    ok = FlushFileBuffers(h) && ok;
    CloseHandle(h);
    if (!ok) {
        DeleteFile(temp.c_str());
        return false;
    }
    return MoveFileEx(temp.c_str(), Join(programs, kJournal).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

std::vector<std::wstring> ReadJournal(const std::wstring& programs) {
    std::vector<std::wstring> names;
    HANDLE h = CreateFile(Join(programs, kJournal).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return names;
    std::string text;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
    CloseHandle(h);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a cut last line is not trusted
        std::wstring n = FromUtf8(text.substr(start, end - start));
        // The names are later joined to the program folder, so one with a separator, or "..",
        // could lead outside it and is dropped.
        if (!n.empty() && n.find(L'\\') == std::wstring::npos && n.find(L'/') == std::wstring::npos && n != L"..")
            names.push_back(n);
        start = end + 1;
    }
    return names;
}

}  // namespace

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileName(nullptr, path, MAX_PATH);
    std::wstring p = path;
    // "C:\App\x.exe" gives "C:\App", without the closing backslash; callers add their own.
    size_t slash = p.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash);
}

bool FileExists(const std::wstring& path) {
    if (path.empty()) return false;
    WIN32_FIND_DATA fd{};
    HANDLE h = FindFirstFile(path.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        return true;
    }
    // FindFirstFile fails on a drive root such as "C:\", so the attributes are asked as well.
    // Folders count as existing too, which the log relies on for its own folder.
    return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void DeleteTree(const std::wstring& folder) {
    std::vector<std::wstring> names;
    bool any = false;
    // The whole list is taken before anything is deleted, so the search handle is closed by then
    // and does not keep the folder from being removed. The pattern also matches names without a
    // dot.
    Collect(Join(folder, L"*.*"), names, false, any);
    for (const auto& n : names) {
        std::wstring p = Join(folder, n);
        if (IsFolder(p)) {
            DeleteTree(p);
            RemoveDirectory(p.c_str());
        } else {
            // DeleteFile refuses read-only files, so the attributes are reset first.
            SetFileAttributes(p.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFile(p.c_str());
        }
    }
}

bool DeleteFolder(const std::wstring& folder) {
    // Join would turn an empty folder into "\*.*", the root of the current drive, so an empty name
    // must not reach DeleteTree.
    if (folder.empty()) return true;
    DeleteTree(folder);
    // Failures inside the tree are not reported one by one; they show here, because a folder that
    // still has entries cannot be removed.
    return RemoveDirectory(folder.c_str()) != FALSE;
}

int ListEntries(const std::wstring& folder, std::vector<std::wstring>& names) {
    bool any = false;
    Collect(Join(folder, L"*"), names, false, any);
    return any ? 0 : -1;
}

bool ListFiles(const std::wstring& folder, std::vector<std::wstring>& names) {
    size_t before = names.size();
    bool any = false;
    Collect(Join(folder, L"*"), names, true, any);
    // The list may come in with earlier names, so growth is tested and not emptiness.
    return names.size() > before;
}

bool CopyFolderFiles(const std::wstring& source, const std::wstring& target, CopyMode mode) {
    std::vector<std::wstring> names;
    if (!ListFiles(source, names)) return true;
    for (const auto& n : names) {
        // Existing targets are overwritten. Only kUpdate stops at the first failed copy; otherwise
        // the remaining files are still tried and the result is true.
        if (!CopyFile(Join(source, n).c_str(), Join(target, n).c_str(), FALSE) && mode == kUpdate) return false;
    }
    return true;
}

bool BackUp(const std::wstring& source, const std::wstring& backup) {
    std::vector<std::wstring> names;
    ListEntries(source, names);
    CreateDirectory(backup.c_str(), nullptr);
    // CreateDirectory also fails when the folder is already there, so its result is ignored and
    // the folder itself is checked.
    if (!IsFolder(backup)) return false;
    bool ok = true;
    // By the rule below "App.exe" is copied, while "README", "notes.txt" and "TempA.dll" are left
    // out; the comparison is case-sensitive. One failed copy does not keep the others from being
    // tried.
    for (const auto& n : names) {
        // The rule looks at the entry's own name: a program folder whose
        // path holds "Temp" still gets its backup.
        if (n.find(L'.') == std::wstring::npos || n.find(L".txt") != std::wstring::npos ||
            n.find(L"Temp") != std::wstring::npos)
            continue;
        std::wstring from = Join(source, n);
        if (IsFolder(from)) continue;
        if (!CopyFile(from.c_str(), Join(backup, n).c_str(), FALSE)) ok = false;
    }
    return ok;
}

bool ReplaceFiles(const std::wstring& unpack, const std::wstring& programs) {
    // An interrupted replacement has to be finished first: the new journal would overwrite the old
    // one, and the names in it would be lost.
    FinishPendingReplace(programs);
    std::vector<std::wstring> names;
    if (!ListFiles(unpack, names)) return true;
    std::vector<std::wstring> staged;
    for (const auto& n : names) {
        std::wstring copy = Join(programs, n + kStaged);
        if (!CopyFile(Join(unpack, n).c_str(), copy.c_str(), FALSE)) {
            // The failed copy may exist in part and is not in the staged list yet, so it is
            // deleted separately. No program file has been touched so far, which makes deleting
            // the copies a full undo.
            DeleteFile(copy.c_str());
            for (const auto& s : staged) DeleteFile(Join(programs, s + kStaged).c_str());
            return false;
        }
        staged.push_back(n);
    }
    // Up to here a failure is undone; once the journal exists, an interrupted run is carried
    // forward instead.
    if (!WriteJournal(programs, staged)) {
        for (const auto& s : staged) DeleteFile(Join(programs, s + kStaged).c_str());
        return false;
    }
    FinishPendingReplace(programs);
    return true;
}

void FinishPendingReplace(const std::wstring& programs) {
    std::vector<std::wstring> names = ReadJournal(programs);
    for (const auto& n : names) {
        std::wstring copy = Join(programs, n + kStaged);
        // A missing copy means its rename was already done, which makes a repeated call possible.
        // If a run with a.exe and b.dll broke off after a.exe, the next call skips a.exe and moves
        // b.dll.
        if (FileExists(copy)) MoveFileEx(copy.c_str(), Join(programs, n).c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    // The journal goes only after the renames. Were it removed earlier, a run interrupted in
    // between would leave copies that the sweep below takes for leftovers and deletes.
    DeleteFile(Join(programs, kJournal).c_str());
    // Copies from a replacement that never reached its journal.
    std::vector<std::wstring> left;
    bool any = false;
    Collect(Join(programs, std::wstring(L"*") + kStaged), left, true, any);
    for (const auto& n : left) DeleteFile(Join(programs, n).c_str());
}

HWND WindowOfProcess(DWORD processId) {
    struct Search {
        DWORD pid;
        HWND found;
    } search{processId, nullptr};
    // EnumWindows visits top-level windows and returns when the callback gives FALSE, so the first
    // window of the process wins. The call is synchronous, which lets the callback write into a
    // local struct.
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid != s->pid) return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WindowOfProgram(const std::wstring& exeName) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE || !snap) return nullptr;
    PROCESSENTRY32 e{};
    // Process32First fails unless the size is filled in.
    e.dwSize = sizeof e;
    HWND found = nullptr;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
        if (exeName == e.szExeFile) found = WindowOfProcess(e.th32ProcessID);
    CloseToolhelp32Snapshot(snap);
    return found;
}

bool StopLauncher(const std::wstring& launcherPath) {
    std::wstring name = launcherPath.substr(launcherPath.find_last_of(L'\\') + 1);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE || !snap) return false;
    std::vector<DWORD> pids;
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e)) {
        if (e.th32ProcessID == GetCurrentProcessId() || _wcsicmp(e.szExeFile, name.c_str()) != 0) continue;
        // The name is only a quick filter; the full path decides, so a program of the same name in
        // another folder is left running.
        std::wstring path = oslayer::process::ExecutablePath(e.th32ProcessID);
        if (_wcsicmp(path.c_str(), launcherPath.c_str()) == 0) pids.push_back(e.th32ProcessID);
    }
    CloseToolhelp32Snapshot(snap);
    bool allGone = true;
    for (DWORD pid : pids) {
        // The handle is taken before the window is asked to close, so the waits refer to this very
        // process even if its id is used again. A process that cannot be opened is skipped and
        // does not affect the result.
        HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        if (!h) continue;
        if (HWND w = WindowOfProcess(pid)) PostMessage(w, WM_CLOSE, 0, 0);
        // There are five seconds to close in an orderly way, then the process is ended by force.
        // TerminateProcess returns before the process is gone, hence the second wait; one process
        // can take about ten seconds.
        if (WaitForSingleObject(h, 5000) != WAIT_OBJECT_0) {
            TerminateProcess(h, 0);
            if (WaitForSingleObject(h, 5000) != WAIT_OBJECT_0) allGone = false;
        }
        CloseHandle(h);
    }
    return allGone;
}

void StartProgram(const std::wstring& path) {
    PROCESS_INFORMATION pi{};
    if (CreateProcess(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
        // Closing the handles does not end the new program; it only gives up this process's hold
        // on it.
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

bool ParseTimeText(const std::wstring& text, SYSTEMTIME& out) {
    out = SYSTEMTIME{};
    const wchar_t seps[] = {L'-', L'-', L' ', L':', L':'};
    int fields[6] = {};
    size_t pos = 0;
    bool whole = true;
    for (int i = 0; i < 6; ++i) {
        long long v = 0;
        // The bound on v ends the number after at most six significant digits, so a long run of
        // digits cannot overflow.
        for (size_t k = pos; k < text.size() && text[k] >= L'0' && text[k] <= L'9' && v < 100000; ++k)
            v = v * 10 + (text[k] - L'0');
        fields[i] = (int)v;
        if (i < 5) {
            // "2024-3-5 7:08:09" gives 2024, 3, 5, 7, 8, 9. In "2024-03-05" the blank is not
            // found, so the position stays at "05" and hour, minute and second also become 5; the
            // result is then false, though out is filled.
            size_t next = text.find(seps[i], pos);
            if (next == std::wstring::npos) whole = false;  // the search stays where it was
            else pos = next + 1;
        }
    }
    out.wYear = (WORD)fields[0];
    out.wMonth = (WORD)fields[1];
    out.wDay = (WORD)fields[2];
    out.wHour = (WORD)fields[3];
    out.wMinute = (WORD)fields[4];
    out.wSecond = (WORD)fields[5];
    if (!whole || fields[0] < 1900 || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31 ||
        fields[3] > 23 || fields[4] > 59 || fields[5] > 59)
        return false;
    // The range test lets 31 April through; this conversion rejects days the month does not have.
    FILETIME check{};
    return SystemTimeToFileTime(&out, &check) != FALSE;
}

void HideTaskBar(HWND dialog) {
    HWND bar = FindWindow(L"HHTaskBar", nullptr);
    // Without a task bar nothing is changed, the dialog's size included.
    if (!bar) return;
    EnableWindow(bar, FALSE);
    ShowWindow(bar, SW_HIDE);
    // A null rectangle makes the work area the full screen, and the dialog is then stretched over
    // it.
    SystemParametersInfo(SPI_SETWORKAREA, 0, nullptr, SPIF_SENDCHANGE);
    SetWindowPos(dialog, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), SWP_NOZORDER);
}

}  // namespace updater::files
