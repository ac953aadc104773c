// File and process operations of the update: backup rule, copies, the
// journalled replacement, time texts, the instruction checks.
#include <gtest/gtest.h>

#include <filesystem>

#include "UpdFileUtils.h"
#include "UpdateWorker.h"
#include "testsupport/device_root.h"

namespace {

namespace files = updater::files;
using testsupport::HostFile;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

// True for folders as well as files, which the checks on Log, Modules and Sub rely on.
bool Exists(const std::wstring& terminalPath) { return std::filesystem::exists(HostFile(terminalPath)); }

// The backup folder lies inside the folder being backed up. The filter looks at the file name
// alone: TempData.db is left out, while System.dll is taken although its full path also contains
// "Temp".
TEST(UpdaterFiles, BackUpTakesProgramFilesByTheirOwnName) {
    WriteHostFile(HostFile(L"\\Temp\\P\\Poslog.txt"), "log");
    WriteHostFile(HostFile(L"\\Temp\\P\\System.dll"), "sys");
    WriteHostFile(HostFile(L"\\Temp\\P\\Telvane.exe"), "exe");
    WriteHostFile(HostFile(L"\\Temp\\P\\TempData.db"), "tmp");
    WriteHostFile(HostFile(L"\\Temp\\P\\Log\\a.log"), "x");
    WriteHostFile(HostFile(L"\\Temp\\P\\Modules\\m.dll"), "m");
    // The program folder's path holds "Temp": its files are still backed up.
    EXPECT_TRUE(files::BackUp(L"\\Temp\\P", L"\\Temp\\P\\Backup"));
    EXPECT_TRUE(Exists(L"\\Temp\\P\\Backup\\System.dll"));
    EXPECT_TRUE(Exists(L"\\Temp\\P\\Backup\\Telvane.exe"));
    for (const wchar_t* skipped : {L"Poslog.txt", L"TempData.db", L"Log", L"Modules"})
        EXPECT_FALSE(Exists(std::wstring(L"\\Temp\\P\\Backup\\") + skipped)) << skipped;
    // A second run over an existing backup with nothing new still succeeds.
    EXPECT_TRUE(files::BackUp(L"\\Temp\\P", L"\\Temp\\P\\Backup"));
    // A backup folder that cannot be made fails.
    WriteHostFile(HostFile(L"\\Q\\Backup"), "a file in the way");
    // Gives the backup something to copy, so the failure below cannot be confused with an empty
    // source folder.
    WriteHostFile(HostFile(L"\\Q\\A.dll"), "a");
    EXPECT_FALSE(files::BackUp(L"\\Q", L"\\Q\\Backup"));
}

TEST(UpdaterFiles, CopyFolderFilesTakesOnlyTopLevelFilesAndHonoursTheMode) {
    // A source folder that does not exist means there is nothing to copy and counts as success.
    EXPECT_TRUE(files::CopyFolderFiles(L"\\Missing", L"\\Out", files::kUpdate));
    WriteHostFile(HostFile(L"\\In\\a.dll"), "a");
    WriteHostFile(HostFile(L"\\In\\b.dll"), "b");
    WriteHostFile(HostFile(L"\\In\\Sub\\c.dll"), "c");
    std::filesystem::create_directories(HostFile(L"\\Out"));
    EXPECT_TRUE(files::CopyFolderFiles(L"\\In", L"\\Out", files::kUpdate));
    EXPECT_EQ(ReadHostFile(HostFile(L"\\Out\\b.dll")), "b");
    EXPECT_FALSE(Exists(L"\\Out\\Sub"));
    // A target that cannot be written: update mode fails, rollback mode goes on.
    std::filesystem::create_directories(HostFile(L"\\Out2\\a.dll"));
    // The folder named a.dll blocks the copy of that one file, while b.dll could still be written.
    EXPECT_FALSE(files::CopyFolderFiles(L"\\In", L"\\Out2", files::kUpdate));
    // Rollback has to restore as much as it can, so it passes over the blocked a.dll, still
    // delivers b.dll and reports success.
    EXPECT_TRUE(files::CopyFolderFiles(L"\\In", L"\\Out2", files::kRollback));
    EXPECT_EQ(ReadHostFile(HostFile(L"\\Out2\\b.dll")), "b");
}

// New files first arrive as copies with the suffix .upd~, then a journal lists their names, then
// they are renamed over the old files. The journal is the dividing point: with it, recovery goes
// forward to the new set; without it, recovery drops the copies and keeps the old set.
TEST(UpdaterFiles, ReplacementIsAllOrNothingAcrossAnInterruption) {
    WriteHostFile(HostFile(L"\\P\\A.dll"), "old a");
    WriteHostFile(HostFile(L"\\P\\B.dll"), "old b");
    WriteHostFile(HostFile(L"\\U\\A.dll"), "new a");
    WriteHostFile(HostFile(L"\\U\\B.dll"), "new b");
    ASSERT_TRUE(files::ReplaceFiles(L"\\U", L"\\P"));
    EXPECT_EQ(ReadHostFile(HostFile(L"\\P\\A.dll")), "new a");
    EXPECT_EQ(ReadHostFile(HostFile(L"\\P\\B.dll")), "new b");
    // A journal left behind after success would make the next recovery treat the replacement as
    // unfinished.
    EXPECT_FALSE(Exists(L"\\P\\Update.journal"));

    // Interrupted after the journal, one file renamed: completed to all new.
    WriteHostFile(HostFile(L"\\R\\A.dll"), "newer a");
    WriteHostFile(HostFile(L"\\R\\B.dll"), "old b");
    WriteHostFile(HostFile(L"\\R\\B.dll.upd~"), "newer b");
    // The journal holds one file name per line. A.dll is listed but has no .upd~ copy, because its
    // rename was already done; recovery must accept that and go on to B.dll.
    WriteHostFile(HostFile(L"\\R\\Update.journal"), "A.dll\nB.dll\n");
    files::FinishPendingReplace(L"\\R");
    EXPECT_EQ(ReadHostFile(HostFile(L"\\R\\B.dll")), "newer b");
    EXPECT_EQ(ReadHostFile(HostFile(L"\\R\\A.dll")), "newer a");
    EXPECT_FALSE(Exists(L"\\R\\Update.journal"));

    // Interrupted before the journal: the copies go, the old files stay.
    WriteHostFile(HostFile(L"\\S\\A.dll"), "old a");
    // Without a journal nothing proves that the copy is whole, so it must not replace A.dll.
    WriteHostFile(HostFile(L"\\S\\A.dll.upd~"), "half");
    files::FinishPendingReplace(L"\\S");
    EXPECT_EQ(ReadHostFile(HostFile(L"\\S\\A.dll")), "old a");
    EXPECT_FALSE(Exists(L"\\S\\A.dll.upd~"));

    // A journal naming paths outside the folder is not followed.
    WriteHostFile(HostFile(L"\\T\\Update.journal"), "..\\x.dll\n../y.dll\n");
    // This copy lies in the root, beside \T. If the journal entry ..\x.dll were followed, it would
    // be renamed to \x.dll, which the check below looks for.
    WriteHostFile(HostFile(L"\\T\\..\\x.dll.upd~"), "z");
    files::FinishPendingReplace(L"\\T");
    EXPECT_FALSE(Exists(L"\\x.dll"));
}

TEST(UpdaterFiles, DeleteFolderRemovesTheWholeTree) {
    WriteHostFile(HostFile(L"\\D\\a.txt"), "a");
    WriteHostFile(HostFile(L"\\D\\Sub\\Deeper\\b.txt"), "b");
    EXPECT_TRUE(files::DeleteFolder(L"\\D"));
    EXPECT_FALSE(Exists(L"\\D"));
    // An empty path is a successful no-op, whereas a folder that no longer exists, as in the next
    // line, is reported as a failure.
    EXPECT_TRUE(files::DeleteFolder(L""));
    EXPECT_FALSE(files::DeleteFolder(L"\\D"));
}

TEST(UpdaterFiles, ParsesTimeTexts) {
    struct Case {
        const wchar_t* text;
        bool valid;
        WORD y, mo, d, h, mi, s;
    };
    // Single digits are accepted, but both date and time are required. 2024 is a leap year with 29
    // days in February, so the 30th is refused only if the day is checked against its month.
    // SYSTEMTIME itself can hold the year 1800, so that refusal is the parser's own limit.
    const Case cases[] = {
        {L"2012-12-12 12:12:12", true, 2012, 12, 12, 12, 12, 12},
        {L"2024-1-2 3:04:5", true, 2024, 1, 2, 3, 4, 5},
        {L"2024-13-01 00:00:00", false, 0, 0, 0, 0, 0, 0},
        {L"1800-01-01 00:00:00", false, 0, 0, 0, 0, 0, 0},
        {L"2024-02-30 00:00:00", false, 0, 0, 0, 0, 0, 0},
        {L"tomorrow", false, 0, 0, 0, 0, 0, 0},
        {L"2024-01-01", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SYSTEMTIME st{};
        EXPECT_EQ(files::ParseTimeText(c.text, st), c.valid) << testing::PrintToString(std::wstring(c.text));
        // The zeros in the invalid rows are only fillers; the fields are compared for valid texts
        // alone.
        if (c.valid) {
            EXPECT_EQ(st.wYear, c.y);
            EXPECT_EQ(st.wMonth, c.mo);
            EXPECT_EQ(st.wDay, c.d);
            EXPECT_EQ(st.wHour, c.h);
            EXPECT_EQ(st.wMinute, c.mi);
            EXPECT_EQ(st.wSecond, c.s);
        }
    }
}

// CheckPlan returns the name of the offending setting, or an empty text when the plan is
// acceptable.
TEST(UpdaterFiles, InstructionsMustNameSafeSeparateFolders) {
    struct Case {
        const wchar_t *prg, *download, *exe, *bad;
    };
    const Case cases[] = {
        {L"\\ZRPda", L"\\ZRPda\\DownLoad", L"\\ZRPda\\Telvane.exe", L""},
        {L"", L"\\DownLoad", L"\\ZRPda\\Telvane.exe", L"PrgPath"},
        {L"\\", L"\\DownLoad", L"\\ZRPda\\Telvane.exe", L"PrgPath"},
        {L"ZRPda", L"\\DownLoad", L"\\ZRPda\\Telvane.exe", L"PrgPath"},
        {L"\\ZRPda", L"\\\\", L"\\ZRPda\\Telvane.exe", L"DownloadPath"},
        {L"\\ZRPda", L"\\zrpda\\", L"\\ZRPda\\Telvane.exe", L"DownloadPath"},
        {L"\\ZRPda\\Sub", L"\\ZRPda", L"\\ZRPda\\Telvane.exe", L"DownloadPath"},
        {L"\\ZRPda", L"\\ZRPda\\..\\x", L"\\ZRPda\\Telvane.exe", L"DownloadPath"},
        {L"\\ZRPda", L"\\DownLoad", L"", L"ExcutePath"},
    };
    for (const Case& c : cases) {
        updater::UpdatePlan plan;
        plan.prgPath = c.prg;
        plan.downloadPath = c.download;
        plan.excutePath = c.exe;
        EXPECT_EQ(updater::CheckPlan(plan), c.bad) << testing::PrintToString(std::wstring(c.prg)) << " "
                                                   << testing::PrintToString(std::wstring(c.download));
    }
}

TEST(UpdaterFiles, TaskBarIsHiddenAndTheDialogFillsTheScreen) {
    WNDCLASS wc{};
    // The task bar is found by its window class name, so registering that class lets an ordinary
    // window play its part.
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = L"HHTaskBar";
    RegisterClass(&wc);
    HWND dialog = CreateWindowEx(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    // No window of that class exists yet, so this call must leave the dialog as it is.
    files::HideTaskBar(dialog);
    RECT rc{};
    GetWindowRect(dialog, &rc);
    EXPECT_EQ(rc.right - rc.left, 100) << "no task bar: the dialog keeps its size";

    // The bar covers rows 294 to 319, the bottom edge of a screen 240 wide and 320 high.
    HWND bar = CreateWindowEx(0, L"HHTaskBar", L"", WS_POPUP | WS_VISIBLE, 0, 294, 240, 26, nullptr, nullptr,
                              nullptr, nullptr);
    RECT work{};
    files::HideTaskBar(dialog);
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_FALSE(IsWindowEnabled(bar));
    GetWindowRect(dialog, &rc);
    EXPECT_EQ(rc.right - rc.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(rc.bottom - rc.top, GetSystemMetrics(SM_CYSCREEN));
    // The work area normally ends above the task bar; reaching the full screen height shows that
    // the bar's strip was given back.
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(work.bottom, GetSystemMetrics(SM_CYSCREEN));
    // A bar left alive would break the first half of this test if it ran again in the same
    // process.
    DestroyWindow(bar);
    DestroyWindow(dialog);
}

}  // namespace
