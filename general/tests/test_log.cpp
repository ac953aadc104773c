// CLogger: daily files written with a frozen clock and read back by the
// independent descrambler zrlg_restore.py, and the feed to the wait view.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CLogger.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"
#include "oslayer/com.h"
#include "oslayer/files.h"
#include "oslayer/message.h"
#include "testsupport/device_root.h"

namespace {

namespace fs = std::filesystem;

// Drives the logger under a controlled clock, then judges it by the file it leaves or by the
// messages it posts. A typical test freezes a day, writes through CLogger::GetLogFile, restores
// the file to UTF-8 and compares whole lines after masking the counter. The logger, its static
// flags and the clock are shared by the process, so the fixtures reset them around each test.
// GetLogFile opens or changes the file, while Write through a held pointer stays with the one that
// is open. Dates built here are set to 08:09:10, the time in most expected lines.
SYSTEMTIME Day(WORD year, WORD month, WORD day) {
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = 8;
    st.wMinute = 9;
    st.wSecond = 10;
    return st;
}

// Restored text of a log file, as UTF-8, from the Python descrambler.
std::string Restore(const std::string& hostFile, int* exitCode = nullptr) {
    fs::path script = testsupport::SourceFile("general/tests/zrlg_restore.py");
    // The paths are quoted for the shell. Error output is dropped, so the exit status is the only
    // sign of a failed run.
    std::string command = "python3 '" + script.string() + "' '" + hostFile + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    // This marker matches no expected log text, so the caller's comparison fails visibly.
    if (!pipe) return "<popen failed>";
    std::string out;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    int status = pclose(pipe);
    // A caller that passes exitCode judges the status itself; for the others a failed run counts
    // as a test failure here.
    if (exitCode) {
        *exitCode = WEXITSTATUS(status);
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0) << "descrambler failed on " << hostFile;
    }
    return out;
}

// The counter's milliseconds differ per run: "(01234567ms)" -> "(########ms)".
std::string MaskCounter(std::string text) {
    for (size_t p = text.find('('); p != std::string::npos; p = text.find('(', p + 1)) {
        // With "(" at p, eight digits fill p+1 to p+8 and "ms)" fills p+9 to p+11, hence the size
        // check for p+12 before the compare. Counters with more or fewer digits are left alone.
        if (p + 12 <= text.size() && text.compare(p + 9, 3, "ms)") == 0 &&
            text.find_first_not_of("0123456789", p + 1) == p + 9) {
            // Eight characters replace eight, so the positions used by the loop stay right.
            text.replace(p + 1, 8, "########");
        }
    }
    return text;
}

// Made when the program loads, before the logger: its destructor runs after
// the one a plain function-local logger would have had.
struct LateWriter {
    // Set only in the child process of the exit test, so the test program itself does not log
    // while it ends.
    bool armed = false;
    ~LateWriter() {
        if (armed) CLogger::GetLogFile()->Write(L"INFO ", L"Late", L"from a static destructor");
    }
} g_lateWriter;

// Gives each test a logger opened as Telvane.exe on 1 March 2014 with the feed switched off.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is frozen before UseProgram, because opening the logger there puts the current
        // date into the file name.
        Freeze(Day(2014, 3, 1));
        CLogger::nLogReface = 0;
        CLogger::nLogIsTitle = 0;
        CLogger::nPdaHwnd = nullptr;
        UseProgram(L"\\ZRPda\\Telvane.exe");
    }
    void TearDown() override {
        // The logger outlives the test, so its file is closed here and the next opening starts
        // from the path and clock of the next test.
        CLogger::GetLogFile()->Close();
        CLogger::nPdaHwnd = nullptr;
        oslayer::clock::FreezeLocalTime(nullptr);
    }
    static void Freeze(const SYSTEMTIME& st) { oslayer::clock::FreezeLocalTime(&st); }
    // Reopens the logger as the program at `path`.
    static CLogger* UseProgram(const std::wstring& path) {
        // The file name is derived from the module path when the logger opens, so the path is set
        // first and Close then forces a new opening.
        oslayer::files::SetModulePath(path);
        CLogger::GetLogFile()->Close();
        return CLogger::GetLogFile();
    }
    static std::string Host(const std::wstring& terminalPath) { return testsupport::HostFile(terminalPath); }
    // Holds only for the program path and date that SetUp chose; tests that change either build
    // their own name.
    static std::string Today() { return Host(L"\\ZRPda\\Telvane_20140301_Log.zrlg"); }
};

TEST_F(LogTest, RecordsReadBackWithTheIndependentDescrambler) {
    CLogger* log = CLogger::GetLogFile();
    log->Write(L"INFO ", L"CZrLoginTask", L"用户 %s 登录, code %d", L"865089", 42);
    // In a wide format %S takes a narrow string. The empty module leaves its bracket pair out of
    // the line.
    log->Write(L"ERROR", L"", L"%S failed", "open");
    // DATA lines go to the feed only, so the restored text below has no trace of this one.
    log->Write(L"DATA ", L"CZrLoginTask", L"never in the file");
    // A character that GBK lacks becomes a single "?", and the rest of the line is kept.
    log->Write(L"DEBUG", L"CDbLink", L"𝄞 is not GBK");
    log->Write(L"MARKER", L"M", L"100%%");

    std::string bytes = testsupport::ReadHostFile(Today());
    // The header is 7 bytes of magic followed by 16 bytes of key, 23 in all.
    ASSERT_GE(bytes.size(), 23u);
    EXPECT_EQ(bytes.substr(0, 7), "TarnLog");
    unsigned char k = 0;
    // The key bytes are folded with XOR up to the first zero byte. Equal bytes cancel, so a key of
    // just 5, 5 would fold to 0 and fail the check.
    for (size_t i = 7; i < 23 && bytes[i] != 0; ++i) k ^= (unsigned char)bytes[i];
    EXPECT_NE(k, 0) << "the key must scramble";
    // The stamp must not be readable in the raw file.
    EXPECT_EQ(bytes.find("2014-03-01"), std::string::npos);

    EXPECT_EQ(MaskCounter(Restore(Today())),
              "[2014-03-01 08:09:10 (########ms)][INFO ][CZrLoginTask] 用户 865089 登录, code 42\r\n"
              "[2014-03-01 08:09:10 (########ms)][ERROR] open failed\r\n"
              "[2014-03-01 08:09:10 (########ms)][DEBUG][CDbLink] ? is not GBK\r\n"
              "[2014-03-01 08:09:10 (########ms)][MARKER][M] 100%\r\n");
}

// Each line carries the local time it was written at, second by second and
// across midnight, however many lines came before in the same second.
TEST_F(LogTest, EachLineTakesTheTimeOfItsWriting) {
    // The repeated 8:09:10 covers a second line within one second; the later rows change the
    // second, the minute and the hour, which a stamp reused too long would miss.
    const struct {
        WORD hour, minute, second;
    } times[] = {{8, 9, 10}, {8, 9, 10}, {8, 9, 11}, {8, 10, 0}, {23, 59, 59}};
    for (const auto& t : times) {
        SYSTEMTIME st = Day(2014, 3, 1);
        st.wHour = t.hour;
        st.wMinute = t.minute;
        st.wSecond = t.second;
        Freeze(st);
        CLogger::GetLogFile()->Write(L"INFO ", L"T", L"line");
    }
    EXPECT_EQ(MaskCounter(Restore(Today())),
              "[2014-03-01 08:09:10 (########ms)][INFO ][T] line\r\n"
              "[2014-03-01 08:09:10 (########ms)][INFO ][T] line\r\n"
              "[2014-03-01 08:09:11 (########ms)][INFO ][T] line\r\n"
              "[2014-03-01 08:10:00 (########ms)][INFO ][T] line\r\n"
              "[2014-03-01 23:59:59 (########ms)][INFO ][T] line\r\n");
    Freeze(Day(2014, 3, 2));
    CLogger::GetLogFile()->Write(L"INFO ", L"T", L"next day");
    EXPECT_EQ(MaskCounter(Restore(Host(L"\\ZRPda\\Telvane_20140302_Log.zrlg"))),
              "[2014-03-02 08:09:10 (########ms)][INFO ][T] next day\r\n");
}

TEST_F(LogTest, ReopeningAppendsBehindTheOneHeader) {
    CLogger::GetLogFile()->Write(L"INFO ", L"A", L"first");
    // The second opening must recognise the header already there. Another one in the middle would
    // come back from the descrambler as extra text.
    CLogger::GetLogFile()->Close();
    CLogger::GetLogFile()->Write(L"INFO ", L"B", L"second");
    EXPECT_EQ(MaskCounter(Restore(Today())),
              "[2014-03-01 08:09:10 (########ms)][INFO ][A] first\r\n"
              "[2014-03-01 08:09:10 (########ms)][INFO ][B] second\r\n");
}

TEST_F(LogTest, StaticDestructorsCanStillLog) {
    // The block runs in a child process, where std::exit runs the static destructors. The parent
    // then reads the file the child left, so both lines must have reached it.
    EXPECT_EXIT(
        {
            g_lateWriter.armed = true;
            CLogger::GetLogFile()->Write(L"INFO ", L"", L"before exit");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(MaskCounter(Restore(Today())),
              "[2014-03-01 08:09:10 (########ms)][INFO ] before exit\r\n"
              "[2014-03-01 08:09:10 (########ms)][INFO ][Late] from a static destructor\r\n");
}

TEST_F(LogTest, ClosedLoggerWritesNothing) {
    CLogger* log = CLogger::GetLogFile();
    log->Write(L"INFO ", L"A", L"kept");
    std::string before = testsupport::ReadHostFile(Today());
    log->Close();
    // Write does not reopen a closed logger; only GetLogFile does, so a pointer kept across Close
    // loses its lines.
    log->Write(L"INFO ", L"A", L"lost");
    EXPECT_EQ(testsupport::ReadHostFile(Today()), before);
}

TEST_F(LogTest, ForeignFilesAreTakenOverNotAppendedTo) {
    // The rows fail the header check in different ways: 10 bytes are too few, the second is long
    // enough but has the wrong magic, and the third has the right magic but only 17 of 23 bytes.
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"short plain log", "plain text"},
        {"almost our magic", "TarnXXX0123456789abcdef-and-more-bytes"},
        {"header cut short", std::string("TarnLog") + "0123456789"},
    };
    for (const Case& c : cases) {
        CLogger::GetLogFile()->Close();
        testsupport::WriteHostFile(Today(), c.content);
        // Opening alone converts the file, with no Write needed. The old content is kept,
        // scrambled behind a new header, so the size grows by exactly 23.
        CLogger::GetLogFile();
        std::string bytes = testsupport::ReadHostFile(Today());
        EXPECT_EQ(bytes.size(), 23 + c.content.size()) << c.name;
        EXPECT_EQ(Restore(Today()), c.content) << c.name;
    }
}

TEST_F(LogTest, NewDayNewFile) {
    CLogger::GetLogFile()->Write(L"INFO ", L"A", L"day one");
    std::string dayOne = testsupport::ReadHostFile(Today());
    Freeze(Day(2014, 3, 2));
    CLogger::GetLogFile()->Write(L"INFO ", L"A", L"day two");
    // The finished day's file must stay byte for byte the same, with no closing record added.
    EXPECT_EQ(testsupport::ReadHostFile(Today()), dayOne);
    EXPECT_EQ(MaskCounter(Restore(Host(L"\\ZRPda\\Telvane_20140302_Log.zrlg"))),
              "[2014-03-02 08:09:10 (########ms)][INFO ][A] day two\r\n");
}

TEST_F(LogTest, OnlyTheFileNameLosesItsExtension) {
    fs::create_directories(Host(L"\\ZR.Pda"));
    // The only dot here is in the folder name. Cutting at the last dot of the whole path would
    // leave "\ZR" and put the log elsewhere.
    UseProgram(L"\\ZR.Pda\\Telvane")->Write(L"INFO ", L"", L"x");
    EXPECT_TRUE(fs::exists(Host(L"\\ZR.Pda\\Telvane_20140301_Log.zrlg")));
    // Of two dots in the file name only the last starts the extension, so "Up.dater" remains.
    UseProgram(L"\\ZR.Pda\\Up.dater.exe")->Write(L"INFO ", L"", L"x");
    EXPECT_TRUE(fs::exists(Host(L"\\ZR.Pda\\Up.dater_20140301_Log.zrlg")));
}

TEST_F(LogTest, LongTextsAreWrittenWholeUpToTheBound) {
    std::wstring longText(5000, L'x');
    CLogger::GetLogFile()->Write(L"INFO ", L"", L"%s", longText.c_str());
    std::string restored = Restore(Today());
    EXPECT_NE(restored.find(std::string(5000, 'x') + "\r\n"), std::string::npos);
    EXPECT_EQ(restored.find("..."), std::string::npos);

    // The file is removed only after closing, so that the restored text below holds nothing but
    // the huge record.
    CLogger::GetLogFile()->Close();
    fs::remove(Today());
    // Ten characters over the bound of 1048576. The cut text must contain a run of exactly that
    // many y, none longer, and end in "...".
    std::wstring huge((size_t(1) << 20) + 10, L'y');
    CLogger::GetLogFile()->Write(L"INFO ", L"", L"%s", huge.c_str());
    restored = Restore(Today());
    ASSERT_GT(restored.size(), 5u);
    EXPECT_EQ(restored.substr(restored.size() - 5), "...\r\n");
    EXPECT_EQ(restored.find(std::string((size_t(1) << 20) + 1, 'y')), std::string::npos);
    EXPECT_NE(restored.find(std::string(size_t(1) << 20, 'y')), std::string::npos);
}

// The record is put together as bytes piece by piece, with ASCII copied
// eight characters at a time: texts of every kind, across those boundaries,
// and the forms callers use.
TEST_F(LogTest, TextsOfEveryKindAreWrittenAsTheyRead) {
    CLogger* log = CLogger::GetLogFile();
    log->Write(L"INFO ", L"CZrBench", L"line %ld of the benchmark, waybill %s", 7L, L"1234567890");
    log->Write(L"INFO ", L"运单模块", L"运单 %s 已签收", L"中文");
    // The ASCII runs between the Chinese characters are 8, 7 and 9 long: exactly one block, one
    // short of it and one past it.
    log->Write(L"ERROR", L"M", L"中abcdefgh文abcdefg文abcdefghi");
    // The same block edges, now next to a character that GBK lacks.
    log->Write(L"DEBUG", L"M", L"abcdefg\U0001F600abcdefgh\U0001F600");
    // %S and %C take narrow arguments in this wide format, while %c takes a wide one. The four
    // bytes are 中文 in GBK.
    log->Write(L"INFO ", L"M", L"%S|%C|%c", "\xD6\xD0\xCE\xC4", 'n', L'文');
    // 4000000000 would turn negative if read as a signed 32-bit number, and the %I64d value does
    // not fit 32 bits. %-4d pads on the right and %5.2f on the left.
    log->Write(L"INFO ", L"M", L"%d %u %I64d %x %08X %-4d| %5.2f %%", -5, 4000000000u, (__int64)-9876543210LL, 255u,
               0xBEEFu, 3, 2.5);
    // An empty text still makes a line, which ends in the space after the last bracket.
    log->Write(L"INFO ", L"", L"");
    EXPECT_EQ(MaskCounter(Restore(Today())),
              "[2014-03-01 08:09:10 (########ms)][INFO ][CZrBench] line 7 of the benchmark, waybill 1234567890\r\n"
              "[2014-03-01 08:09:10 (########ms)][INFO ][运单模块] 运单 中文 已签收\r\n"
              "[2014-03-01 08:09:10 (########ms)][ERROR][M] 中abcdefgh文abcdefg文abcdefghi\r\n"
              "[2014-03-01 08:09:10 (########ms)][DEBUG][M] abcdefg?abcdefgh?\r\n"
              "[2014-03-01 08:09:10 (########ms)][INFO ][M] 中文|n|文\r\n"
              "[2014-03-01 08:09:10 (########ms)][INFO ][M] -5 4000000000 -9876543210 ff 0000BEEF 3   |  2.50 %\r\n"
              "[2014-03-01 08:09:10 (########ms)][INFO ] \r\n");
}

// Lines longer than the room the logger keeps between lines, Chinese and
// ASCII in short runs, and ordinary lines after them.
TEST_F(LogTest, LinesPastTheKeptRoomAndTheLinesAfter) {
    std::wstring mixed;
    std::string mixedBytes;
    // Every third piece is nine ASCII characters and the others are two characters, 173338 in all.
    // That is below the bound of 1048576, so nothing may be cut.
    for (int i = 0; i < 40000; ++i) {
        mixed += i % 3 ? L"中a" : L"abcdefghi";
        mixedBytes += i % 3 ? "中a" : "abcdefghi";
    }
    CLogger* log = CLogger::GetLogFile();
    log->Write(L"INFO ", L"A", L"%s", mixed.c_str());
    // A short line right after a long one shows that no rest of the long text is left in the
    // buffer.
    log->Write(L"INFO ", L"B", L"short %d", 1);
    log->Write(L"INFO ", L"C", L"%s|", std::wstring(200000, L'z').c_str());
    log->Write(L"INFO ", L"D", L"short %d", 2);
    EXPECT_EQ(MaskCounter(Restore(Today())),
              "[2014-03-01 08:09:10 (########ms)][INFO ][A] " + mixedBytes + "\r\n" +
                  "[2014-03-01 08:09:10 (########ms)][INFO ][B] short 1\r\n" +
                  "[2014-03-01 08:09:10 (########ms)][INFO ][C] " + std::string(200000, 'z') + "|\r\n" +
                  "[2014-03-01 08:09:10 (########ms)][INFO ][D] short 2\r\n");
}

// A caller may keep the logger and write later: the line carries the time of
// the write, its second and the counter's milliseconds, whole however many
// digits the counter has.
TEST_F(LogTest, AHeldLoggerWritesTheTimeOfTheWrite) {
    // The clock frozen by SetUp would not move with Advance, so it is released before the manual
    // clock takes over.
    oslayer::clock::FreezeLocalTime(nullptr);
    oslayer::clock::SetManual(true);
    // Gives the counter at least nine digits, more than the eight of the usual stamp; the lines
    // are therefore compared without MaskCounter.
    oslayer::clock::Advance(123456789);
    SYSTEMTIME set = Day(2014, 3, 1);
    // Starting at 10.200 s, the steps of 300, 1500 and 1000 ms lead to 10.5, 12.0 and 13.0 s,
    // which gives the seconds 10, 12 and 13 below.
    set.wMilliseconds = 200;
    ASSERT_TRUE(SetLocalTime(&set));
    CLogger* log = CLogger::GetLogFile();
    log->Write(L"INFO ", L"T", L"first");
    oslayer::clock::Advance(300);  // still 08:09:10
    log->Write(L"INFO ", L"T", L"same second");
    CLogger* held = CLogger::GetLogFile();
    oslayer::clock::Advance(1500);
    held->Write(L"INFO ", L"T", L"held");
    // A stamp from a call of its second's end does not pass into the next second.
    CLogger::GetLogFile();
    oslayer::clock::Advance(1000);
    held->Write(L"INFO ", L"T", L"held again");
    // Read while the clock is still manual, so it equals the counter of the last line. The earlier
    // lines lie 1000, 2500 and 2800 ms before it.
    const uint64_t ms = oslayer::clock::NowMs();
    // TearDown does not undo the manual clock, so the test does it here.
    oslayer::clock::SetManual(false);
    auto line = [](const char* time, uint64_t counter, const char* text) {
        return std::string("[2014-03-01 ") + time + " (" + std::to_string(counter) + "ms)][INFO ][T] " + text + "\r\n";
    };
    EXPECT_EQ(Restore(Today()), line("08:09:10", ms - 2800, "first") + line("08:09:10", ms - 2500, "same second") +
                                    line("08:09:12", ms - 1000, "held") + line("08:09:13", ms, "held again"));
}

// Each line is one write: lines of two threads never mix, none is lost.
TEST_F(LogTest, TwoThreadsWritingKeepEveryLineWhole) {
    constexpr int kLines = 2000;
    auto writer = [](const wchar_t* module, const wchar_t* text) {
        // The logger is fetched anew for each line, so GetLogFile is called from both threads at
        // once as well as Write.
        for (int i = 0; i < kLines; ++i) CLogger::GetLogFile()->Write(L"INFO ", module, L"%s %d", text, i);
    };
    std::thread a(writer, L"A", L"ascii only text of some length"), b(writer, L"B", L"中文的一行");
    a.join();
    b.join();
    std::string restored = MaskCounter(Restore(Today()));
    // The next number expected from each thread. The threads may interleave in any way, but within
    // one thread the numbers must rise without a gap.
    int next[2] = {0, 0};
    size_t at = 0, lines = 0;
    while (at < restored.size()) {
        size_t end = restored.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string l = restored.substr(at, end - at);
        at = end + 2;
        ++lines;
        const std::string stamp = "[2014-03-01 08:09:10 (########ms)][INFO ]";
        ASSERT_EQ(l.compare(0, stamp.size(), stamp), 0) << l;
        std::string rest = l.substr(stamp.size());
        if (rest.rfind("[A] ascii only text of some length ", 0) == 0) {
            // The prefix "[A] ascii only text of some length " is 35 characters long, so what
            // follows is just the line number.
            EXPECT_EQ(rest.substr(35), std::to_string(next[0]++)) << l;
        } else {
            ASSERT_EQ(rest.rfind("[B] 中文的一行 ", 0), 0u) << l;
            EXPECT_EQ(rest.substr(std::string("[B] 中文的一行 ").size()), std::to_string(next[1]++)) << l;
        }
    }
    EXPECT_EQ(lines, 2u * kLines);
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
}

// Holds its own copy of the text, because the posted string is freed as soon as it has been read.
struct Posted {
    UINT message;
    WPARAM kind;
    std::wstring text;
};
bool operator==(const Posted& a, const Posted& b) {
    return a.message == b.message && a.kind == b.kind && a.text == b.text;
}
// Lets a failed comparison print the message and kind instead of raw bytes; the text is left out.
void PrintTo(const Posted& p, std::ostream* os) { *os << p.message << "/" << p.kind; }

class FeedTest : public LogTest {
protected:
    void SetUp() override {
        // The base runs first because it sets nPdaHwnd to null, which would undo the assignment
        // below.
        LogTest::SetUp();
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = L"LogFeedTest";
        // The result is ignored: from the second test on the name is already registered, and the
        // earlier class serves.
        RegisterClass(&wc);
        // A message-only window is never shown; what is posted to it waits in the queue until
        // Take.
        window = CreateWindowEx(0, L"LogFeedTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        CLogger::nPdaHwnd = window;
    }
    void TearDown() override {
        // The base clears nPdaHwnd before the window goes, so the logger does not hold the handle
        // of a destroyed window.
        LogTest::TearDown();
        DestroyWindow(window);
    }
    std::vector<Posted> Take() {
        std::vector<Posted> posted;
        MSG msg;
        // PeekMessage does not wait, so the loop ends when the queue is empty, and a missing
        // message shows as a short result instead of a hang.
        while (PeekMessage(&msg, window, 0, 0, PM_REMOVE)) {
            posted.push_back({msg.message, msg.wParam, reinterpret_cast<const wchar_t*>(msg.lParam)});
            // Each text is a copy the receiver frees.
            SysFreeString(reinterpret_cast<BSTR>(msg.lParam));
        }
        return posted;
    }
    HWND window = nullptr;
};

TEST_F(FeedTest, TitleThenLinesWhileATaskRuns) {
    // nLogReface switches the feed on. nLogIsTitle asks for the module name as a caption before
    // the next line, so two lines give three messages.
    CLogger::nLogReface = 1;
    CLogger::nLogIsTitle = 1;
    CLogger* log = CLogger::GetLogFile();
    log->Write(L"INFO ", L"CZrLoginTask", L"step %d", 1);
    log->Write(L"INFO ", L"CZrLoginTask", L"step %d", 2);
    std::vector<Posted> posted = Take();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0], (Posted{WM_WAIT_COMMAND, WAIT_CAPTION, L"CZrLoginTask"}));
    // Read after both lines were written: each still has its own text.
    EXPECT_EQ(posted[1], (Posted{WM_WAIT_COMMAND, WAIT_LINE_INFO, L"step 1"}));
    EXPECT_EQ(posted[2], (Posted{WM_WAIT_COMMAND, WAIT_LINE_INFO, L"step 2"}));

    log->Write(L"ERROR", L"X", L"e");
    log->Write(L"DEBUG", L"X", L"d");
    log->Write(L"DATA ", L"X", L"a");
    // MARKER goes to the file but not to the feed, so four writes give three messages. The module
    // X brings no caption because the title request was used up above.
    log->Write(L"MARKER", L"X", L"m");
    posted = Take();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0], (Posted{WM_WAIT_COMMAND, WAIT_LINE_ERROR, L"e"}));
    EXPECT_EQ(posted[1], (Posted{WM_WAIT_COMMAND, WAIT_LINE_DEBUG, L"d"}));
    EXPECT_EQ(posted[2], (Posted{WM_WAIT_COMMAND, WAIT_LINE_DATA, L"a"}));
}

TEST_F(FeedTest, EmptyModuleGivesNoTitle) {
    CLogger::nLogReface = 1;
    CLogger::nLogIsTitle = 1;
    // The empty module still uses up the title request, so "Later" is not announced on the next
    // line either.
    CLogger::GetLogFile()->Write(L"INFO ", L"", L"no module");
    CLogger::GetLogFile()->Write(L"INFO ", L"Later", L"next");
    std::vector<Posted> posted = Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], (Posted{WM_WAIT_COMMAND, WAIT_LINE_INFO, L"no module"}));
    EXPECT_EQ(posted[1], (Posted{WM_WAIT_COMMAND, WAIT_LINE_INFO, L"next"}));
    EXPECT_EQ(CLogger::nLogIsTitle, 0);
}

TEST_F(FeedTest, DataLineWithoutFeedChangesNothing) {
    CLogger* log = CLogger::GetLogFile();
    std::string before = testsupport::ReadHostFile(Today());
    log->Write(L"DATA ", L"CZrLoginTask", L"quiet");
    EXPECT_EQ(testsupport::ReadHostFile(Today()), before);
    EXPECT_TRUE(Take().empty());
    // SetUp left this at 0 and the feed is off, so the logger itself has raised the flag by now.
    EXPECT_EQ(CLogger::nLogIsTitle, 1);  // the next task starts with its title
}

class ClearTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        // Two old files of this program with different extensions and one of another program; with
        // the log opened below, the folder holds four.
        for (const wchar_t* name : {L"Telvane_20131201_Log.zrlg", L"Telvane_20131202_Log.txt", L"Other_20131201_Log.zrlg"}) {
            testsupport::WriteHostFile(Host(std::wstring(L"\\ZRPda\\") + name), "old");
        }
        CLogger::GetLogFile()->Write(L"INFO ", L"", L"open");
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Host(L"\\ZRPda"))) {
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        }
        // A directory iterator gives no fixed order, so the names are sorted for comparison.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ClearTest, PeriodZeroRemovesEveryOldFileButTheOpenOne) {
    // Fetched before the clock jumps, since GetLogFile would otherwise move on to a file for 2099.
    // Write through this pointer keeps using the file of 1 March, as the last check shows.
    CLogger* log = CLogger::GetLogFile();
    // Files made now lie before a frozen date far ahead.
    Freeze(Day(2099, 1, 1));
    CLogger::nLogPeriod = 0;
    // A null pattern means the running program's own logs, so the file of "Other" stays although
    // it is just as old.
    CLogger::ClearLogFile(nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Other_20131201_Log.zrlg", "Telvane_20140301_Log.zrlg"}));
    log->Write(L"INFO ", L"", L"still open");
    EXPECT_NE(Restore(Today()).find("still open"), std::string::npos);
}

TEST_F(ClearTest, FilesInsideThePeriodStay) {
    // Files made now lie after the period of a frozen date in the past.
    Freeze(Day(2001, 1, 1));
    CLogger::nLogPeriod = 8;
    CLogger::ClearLogFile(nullptr);
    EXPECT_EQ(Names().size(), 4u);
    Freeze(Day(2099, 1, 1));
    // A given pattern replaces the default one: now only the file of "Other" goes, and the Telvane
    // files stay although they are past the period too.
    CLogger::ClearLogFile(L"\\ZRPda\\Other_*_Log.*");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Telvane_20131201_Log.zrlg", "Telvane_20131202_Log.txt",
                                                 "Telvane_20140301_Log.zrlg"}));
}

}  // namespace
