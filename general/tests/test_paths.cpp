// Program paths and the plain text log. GetAppPath is computed once per
// process, so each case checks it in a fresh process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <windows.h>

#include "CDazovari.h"
#include "testsupport/device_root.h"

namespace {

class AppPath : public ::testing::Test {
protected:
    // The threadsafe style starts the test binary anew for the death test, so the child has no
    // path cached by an earlier call.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits 0 when GetAppPath, for an executable at `exe`, is `folder`.
void CheckAppPath(const std::wstring& exe, const std::wstring& folder) {
    // Has to come before the first GetAppPath call, whose result is kept for the rest of the
    // process.
    oslayer::files::SetModulePath(exe);
    bool ok = std::wstring(CDazovari::GetAppPath()) == folder;
    ok = ok && CDazovari::GetAppPath() == CDazovari::GetAppPath();  // one text per process
    // These two return new arrays that the caller frees, unlike GetAppPath, whose one shared text
    // must not be freed.
    std::unique_ptr<wchar_t[]> basic(CDazovari::GetBasicDBFileFullPath());
    std::unique_ptr<wchar_t[]> app(CDazovari::GetAppDBFileFullPath());
    ok = ok && std::wstring(basic.get()) == folder + L"\\TovrikBasicDatabase.db3";
    ok = ok && std::wstring(app.get()) == folder + L"\\TovrikDatabase.db3";
    // The exit status is how the child reports its result to EXPECT_EXIT in the parent.
    std::exit(ok ? 0 : 1);
}

TEST_F(AppPath, FolderOfTheExecutableWithoutTrailingBackslash) {
    EXPECT_EXIT(CheckAppPath(L"\\Program Files\\App\\app.exe", L"\\Program Files\\App"),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(AppPath, PathsLongerThan259Characters) {
    // 1 + 150 + 1 + 150 = 302 characters, past the 260 of MAX_PATH.
    std::wstring folder = L"\\" + std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b');
    EXPECT_EXIT(CheckAppPath(folder + L"\\Telvane.exe", folder), ::testing::ExitedWithCode(0), "");
}

TEST_F(AppPath, ConcurrentFirstCallsAgree) {
    auto body = [] {
        oslayer::files::SetModulePath(L"\\ZRPda\\Telvane.exe");
        wchar_t* seen[8] = {};
        HANDLE threads[8];
        for (int i = 0; i < 8; ++i)
            threads[i] = CreateThread(
                nullptr, 0,
                [](LPVOID slot) -> DWORD {
                    *static_cast<wchar_t**>(slot) = CDazovari::GetAppPath();
                    return 0;
                },
                &seen[i], 0, nullptr);
        // Each thread writes only its own slot, and the slots are read once all eight have ended,
        // so no lock is needed.
        WaitForMultipleObjects(8, threads, TRUE, INFINITE);
        bool ok = true;
        for (int i = 0; i < 8; ++i) {
            CloseHandle(threads[i]);
            // Pointer comparison: a thread that had made its own copy of the path would fail here
            // even with equal text.
            ok = ok && seen[i] == seen[0];
        }
        std::exit(ok && std::wstring(seen[0]) == L"\\ZRPda" ? 0 : 1);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
}

TEST(WriteLog, AppendsTheTextAndCrLf) {
    EXPECT_EQ(CDazovari::WriteLog("\\Temp.log", "first"), 1);
    // Differs from the first name only in case and must reach the same file; the GBK bytes are
    // written unconverted.
    EXPECT_EQ(CDazovari::WriteLog("\\temp.LOG", "\xD6\xD0 second"), 1);
    EXPECT_EQ(testsupport::ReadHostFile(testsupport::HostFile(L"\\Temp.log")), "first\r\n\xD6\xD0 second\r\n");
    EXPECT_EQ(CDazovari::WriteLog(nullptr, "x"), 0);
    EXPECT_EQ(CDazovari::WriteLog("\\Temp.log", nullptr), 0);
    EXPECT_EQ(CDazovari::WriteLog("\\NoSuchFolder\\x.log", "x"), 0);
}

}  // namespace
