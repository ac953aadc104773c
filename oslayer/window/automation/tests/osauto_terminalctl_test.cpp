// Automation round trip: a window of this process, its automation socket
// open, driven by the built terminalctl program from outside.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "oslayer/automation.h"
#include "oslayer/controls.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"
#include "oslayer/dialog.h"
#include "testsupport/device_root.h"
#include "window/automation/protocol.h"
#include "window/tests/test_window.h"

// Tests the automation commands from outside and from inside the process. The outside tests start
// the server here, put up a small window on its own thread, run terminalctl as a child process and
// compare its exit code and output with the state of the real windows, boxes and simulated
// devices. Because server and windows live in the test process, a command's effect can be read
// directly once the child has exited. The remaining tests call the server start, the command
// runner and the protocol helpers without a child process.
extern char** environ;

namespace {

namespace protocol = oslayer::automation::protocol;

constexpr int kEditId = 201;
constexpr int kPasswordId = 202;
constexpr int kButtonId = 203;

struct CtlResult {
    // Stays -1 when the program could not be started or did not exit normally, which keeps that
    // apart from the codes 1 and 2 the tests expect.
    int rc = -1;
    std::string out;
    std::string err;
};

// Reads until end of file, which a pipe reports only after its last write end is closed. Callers
// must close their own copy first. A read error ends the loop too and returns what came so far.
std::string ReadAll(int fd) {
    std::string s;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

// Runs terminalctl with --root set to this test's device root.
CtlResult Ctl(std::vector<std::string> args) {
    CtlResult r;
#ifdef TERMINALCTL_PATH
    std::vector<std::string> all = {TERMINALCTL_PATH, "--root", testsupport::DeviceRoot()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in `all`, which must not change until the spawn is done.
    // The list has to end with a null pointer.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to separate pipes, so tests can check records and error
    // messages apart from each other.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without closing the write ends here, ReadAll would wait forever for an end of file.
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        return r;
    }
    // Stderr is small; reading stdout first cannot block on it.
    r.out = ReadAll(out[0]);
    r.err = ReadAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Waited for after both pipes are drained: a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
    (void)args;
#endif
    return r;
}

// Turns output into one map per line that has fields; other lines are skipped. A key that occurs
// twice in a line keeps its last value. The last line needs no newline: in "a=1\nb=2" the second
// search finds none, so the end becomes 7, the size, and two records result.
std::vector<std::map<std::string, std::string>> Records(const std::string& out) {
    std::vector<std::map<std::string, std::string>> records;
    size_t start = 0;
    while (start < out.size()) {
        size_t eol = out.find('\n', start);
        if (eol == std::string::npos) eol = out.size();
        std::map<std::string, std::string> fields;
        for (auto& [k, v] : protocol::ParseFields(out.substr(start, eol - start))) fields[k] = v;
        if (!fields.empty()) records.push_back(std::move(fields));
        start = eol + 1;
    }
    return records;
}

std::string Hex(HWND hwnd) {
    char buf[32];
    // The tests compare handles as text, so this must give the server's form: lower-case hex, no
    // leading zeros.
    snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)));
    return buf;
}

// A frame with an edit, a password edit and a button, on a thread of its
// own that runs a message loop; a posted WM_APP makes it show a Yes/No box.
class Terminal {
public:
    Terminal() {
        // Started in the body and not in an initializer, so that the mutex, the condition variable
        // and the flag declared after thread_ exist before Run uses them.
        thread_ = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(m_);
        // Returns only when the windows exist, so a test can use the handles right after
        // construction.
        cv_.wait(lock, [this] { return ready_; });
    }
    ~Terminal() {
        // Makes GetMessage return 0 on the window thread. Run then destroys the frame itself, as a
        // window must be destroyed by the thread that created it.
        PostThreadMessage(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }

    HWND frame = nullptr;
    HWND edit = nullptr;
    HWND password = nullptr;
    // Atomic because the window thread writes these while the test thread reads them.
    std::atomic<int> clicks{0};
    // 0 means no answer yet; MessageBox returns a nonzero button id.
    std::atomic<int> boxResult{0};

private:
    void Run() {
        handler_ = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // WM_COMMAND carries the control id in the low word and the notification in the high
            // word. Both are tested, so messages from the edits do not count as clicks.
            if (msg == WM_COMMAND && LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) ++clicks;
            // MessageBox returns only when the box is answered, so this handler stays inside the
            // call and boxResult is set afterwards.
            if (msg == WM_APP) boxResult = MessageBox(hwnd, L"确认删除？", L"提示", MB_YESNO | MB_ICONQUESTION);
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
        testwin::RegisterTestClass();
        frame = CreateWindowEx(0, testwin::kClass, L"自动 Automation", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                               nullptr, nullptr, nullptr, &handler_);
        // For a child window the menu argument holds the control id, the number that tap-id and
        // the listing use.
        edit = CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 200, 24,
                              frame, reinterpret_cast<HMENU>(kEditId), nullptr, nullptr);
        password = CreateWindowEx(0, WC_EDIT, L"secret", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_PASSWORD, 10, 40,
                                  200, 24, frame, reinterpret_cast<HMENU>(kPasswordId), nullptr, nullptr);
        CreateWindowEx(0, WC_BUTTON, L"执行 Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 80, 100, 30, frame,
                       reinterpret_cast<HMENU>(kButtonId), nullptr, nullptr);
        // Typed text and keys go to the focused control, so the input tests depend on this.
        SetFocus(edit);
        {
            // The handles are written before ready_ is set under the mutex, so the waiting
            // constructor sees them complete.
            std::lock_guard<std::mutex> lock(m_);
            threadId_ = GetCurrentThreadId();
            ready_ = true;
        }
        cv_.notify_all();
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        DestroyWindow(frame);
    }

    // A member because the frame gets its address at creation and uses it until it is destroyed; a
    // local in the constructor would be gone by then.
    testwin::Handler handler_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool ready_ = false;
    DWORD threadId_ = 0;
};

// Runs the server on its default path below the device root, the same root that Ctl passes to
// terminalctl. If the program is not built, the tests are skipped.
class TerminalCtl : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef TERMINALCTL_PATH
        GTEST_SKIP() << "terminalctl is not built";
#endif
        ASSERT_TRUE(oslayer::automation::StartServer());
        // Boxes stay in the log after they are answered; one from an earlier test would upset the
        // record counts.
        oslayer::dialog::ClearBoxLog();
    }
    // Also runs after a skip or after a test that stopped the server itself; StopServer then
    // returns at once.
    void TearDown() override { oslayer::automation::StopServer(); }

    std::wstring TextOf(HWND hwnd) {
        wchar_t buf[128] = {};
        GetWindowText(hwnd, buf, 128);
        return buf;
    }
};

// Width and height from a PNG's header; 0 x 0 when it is none.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The first 24 bytes are enough: 8 of signature, 4 of chunk length, the type IHDR at 12, the
    // width at 16 and the height at 20.
    std::string head(24, '\0');
    in.read(head.data(), 24);
    // A missing or short file leaves the stream failed, so it gives 0 x 0 as well.
    if (!in || head.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0 || head.compare(12, 4, "IHDR") != 0) return {0, 0};
    // PNG numbers are big-endian. The cast to uint8_t comes first because char may be signed: the
    // last byte of 240 is 0xF0, which would otherwise widen to -16 and set the upper bits.
    auto be = [&](size_t at) {
        return (uint32_t(uint8_t(head[at])) << 24) | (uint32_t(uint8_t(head[at + 1])) << 16) |
               (uint32_t(uint8_t(head[at + 2])) << 8) | uint32_t(uint8_t(head[at + 3]));
    };
    return {be(16), be(20)};
}

TEST_F(TerminalCtl, WindowsListsClassIdTextRectangleAndVisibilityWithPasswordsMasked) {
    Terminal t;
    CtlResult r = Ctl({"windows"});
    ASSERT_EQ(r.rc, 0) << r.err;
    auto records = Records(r.out);
    std::map<std::string, std::map<std::string, std::string>> byHwnd;
    // Indexed by handle, so the order of the listing does not matter. A window that is not listed
    // yields empty fields below and fails the comparisons.
    for (auto& rec : records) byHwnd[rec["hwnd"]] = rec;

    auto& frame = byHwnd[Hex(t.frame)];
    EXPECT_EQ(frame["text"], "自动 Automation");
    EXPECT_EQ(frame["rect"], "0,0,240,320");
    EXPECT_EQ(frame["visible"], "1");
    EXPECT_EQ(frame["depth"], "0");

    auto& edit = byHwnd[Hex(t.edit)];
    EXPECT_EQ(edit["class"], "Edit");
    EXPECT_EQ(edit["id"], std::to_string(kEditId));
    EXPECT_EQ(edit["parent"], Hex(t.frame));
    // Left, top, right, bottom: the edit at 10,10 with size 200 x 24 ends at 10 + 200 = 210 and 10
    // + 24 = 34.
    EXPECT_EQ(edit["rect"], "10,10,210,34");
    EXPECT_EQ(edit["depth"], "1");

    auto& password = byHwnd[Hex(t.password)];
    EXPECT_EQ(password["id"], std::to_string(kPasswordId));
    EXPECT_NE(password["text"], "secret");
    // The whole output is searched, so the password may not show up in another field or record
    // either.
    EXPECT_EQ(r.out.find("secret"), std::string::npos);

    ShowWindow(t.password, SW_HIDE);
    records = Records(Ctl({"windows"}).out);
    // Stays empty if the hidden window is not listed at all, so the check below demands both a
    // record and visible=0.
    std::string hiddenVisible;
    for (auto& rec : records)
        if (rec["hwnd"] == Hex(t.password)) hiddenVisible = rec["visible"];
    EXPECT_EQ(hiddenVisible, "0");
}

TEST_F(TerminalCtl, TypeAndKeysReachTheFocusedEdit) {
    Terminal t;
    CtlResult r = Ctl({"type", "Hello 世界 \"x\""});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(TextOf(t.edit), L"Hello 世界 \"x\"");

    // The first BACK removes the closing quote, the second the x, which leaves the opening quote
    // last. LEFT puts the caret before it and 0x41 types an a there. The two spellings of BACK
    // show that case does not matter.
    ASSERT_EQ(Ctl({"keys", "BACK", "back", "LEFT", "0x41"}).rc, 0);
    EXPECT_EQ(TextOf(t.edit), L"Hello 世界 a\"");

    // The next listing already sees what the input did.
    bool listed = false;
    for (auto& rec : Records(Ctl({"windows"}).out))
        if (rec["hwnd"] == Hex(t.edit)) listed = rec["text"] == "Hello 世界 a\"";
    EXPECT_TRUE(listed);

    r = Ctl({"keys", "NOSUCHKEY"});
    // Exit code 1 stands for a request that the server answered with an error; the reason is on
    // stderr.
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("unknown key: NOSUCHKEY"), std::string::npos) << r.err;
}

TEST_F(TerminalCtl, TapByIdTextAndPointClicksTheButton) {
    Terminal t;
    ASSERT_EQ(Ctl({"tap-id", std::to_string(kButtonId)}).rc, 0);
    // Read without waiting: the click has to be handled before the command replies.
    EXPECT_EQ(t.clicks, 1);
    ASSERT_EQ(Ctl({"tap-text", "执行 Go"}).rc, 0);
    EXPECT_EQ(t.clicks, 2);
    // The button covers x from 10 to 109 and y from 80 to 109, so 60,95 lies near its middle while
    // 60,200 is well below it.
    ASSERT_EQ(Ctl({"tap", "60", "95"}).rc, 0);
    EXPECT_EQ(t.clicks, 3);
    // A tap that hits no button is still a success; only the click count shows the difference.
    ASSERT_EQ(Ctl({"tap", "60", "200"}).rc, 0);  // beside it
    EXPECT_EQ(t.clicks, 3);

    CtlResult r = Ctl({"tap-id", "999"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("no visible control with id 999"), std::string::npos) << r.err;
}

TEST_F(TerminalCtl, BoxesListsTheOpenBoxAndAnswerClosesIt) {
    Terminal t;
    EXPECT_EQ(Ctl({"answer", "IDOK"}).rc, 1);  // nothing open yet

    // Posted, not sent: a send would not return until the box is answered, and this thread is the
    // one that has to answer it.
    PostMessage(t.frame, WM_APP, 0, 0);
    ASSERT_TRUE(oslayer::dialog::WaitForOpenBox(10000));
    CtlResult r = Ctl({"boxes"});
    ASSERT_EQ(r.rc, 0) << r.err;
    auto records = Records(r.out);
    // Exactly one record, which relies on the log having been cleared in SetUp.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["open"], "1");
    EXPECT_EQ(records[0]["owner"], Hex(t.frame));
    EXPECT_EQ(records[0]["text"], "确认删除？");
    EXPECT_EQ(records[0]["caption"], "提示");
    // The value is the sum of the style bits, 0x4 + 0x20.
    EXPECT_EQ(records[0]["type"], "0x24");  // MB_YESNO | MB_ICONQUESTION

    // A Yes/No box has no OK: the answer is refused and the box stays.
    r = Ctl({"answer", "IDOK"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(oslayer::dialog::OpenBoxes().size(), 1u);

    ASSERT_EQ(Ctl({"answer", "IDNO"}).rc, 0);
    // The box is closed; MessageBox returns on the terminal's own thread.
    for (int i = 0; i < 5000 && t.boxResult == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(t.boxResult, IDNO);
    EXPECT_TRUE(oslayer::dialog::OpenBoxes().empty());
    records = Records(Ctl({"boxes"}).out);
    // The answered box remains in the log, now closed and with the chosen button as its result.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["open"], "0");
    EXPECT_EQ(records[0]["result"], std::to_string(IDNO));
}

TEST_F(TerminalCtl, ScreenshotWritesAPngOfTheScreenOrOfOneWindow) {
    Terminal t;
    const std::string screen = testsupport::DeviceRoot() + "/screen.png";
    CtlResult r = Ctl({"screenshot", screen});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(PngSize(screen), (std::pair<uint32_t, uint32_t>{240, 320}));

    const std::string window = testsupport::DeviceRoot() + "/edit.png";
    ASSERT_EQ(Ctl({"screenshot", window, Hex(t.edit)}).rc, 0);
    // The picture has the size of the edit alone, not of the screen.
    EXPECT_EQ(PngSize(window), (std::pair<uint32_t, uint32_t>{200, 24}));

    // A handle that belongs to no window is refused, even though the output path is usable.
    EXPECT_EQ(Ctl({"screenshot", window, "0x7ffffffe"}).rc, 1);
}

TEST_F(TerminalCtl, DeviceCommandsReachTheSimulatedHardware) {
    ASSERT_EQ(Ctl({"battery", "15", "battery"}).rc, 0);
    // The command ran on a server thread of this process, so the simulated state can be read here
    // directly.
    EXPECT_EQ(oslayer::devicesim::Power().percent, 15);
    EXPECT_EQ(oslayer::devicesim::Power().acLine, AC_LINE_OFFLINE);
    // More than 100 percent is out of range and must be refused.
    EXPECT_EQ(Ctl({"battery", "150"}).rc, 1);

    ASSERT_EQ(Ctl({"bt", "add", "打印机 Printer", "00:19:A1:B2:C3:D4", "1234"}).rc, 0);
    EXPECT_EQ(Ctl({"bt", "add", "x", "not-an-address"}).rc, 1);

    CtlResult help = Ctl({"help"});
    ASSERT_EQ(help.rc, 0);
    // The raw output is searched, so the quotes are part of the match: Field adds them because the
    // usage text has spaces.
    EXPECT_NE(help.out.find("usage=\"gps feed FILE [BAUD] [once]\""), std::string::npos) << help.out;
}

TEST_F(TerminalCtl, UnknownCommandsAndAMissingTerminalAreErrors) {
    CtlResult r = Ctl({"frobnicate"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("unknown command: frobnicate"), std::string::npos) << r.err;

    oslayer::automation::StopServer();
    // StopServer removes the socket file, so the next command finds nothing to connect to.
    EXPECT_FALSE(std::filesystem::exists(oslayer::automation::DefaultSocketPath()));
    r = Ctl({"windows"});
    // Code 2 means that no terminal was reached, as opposed to 1 for a refused request.
    EXPECT_EQ(r.rc, 2);
}

// ---- The server's socket -----------------------------------------------------------

TEST(AutomationServer, ReplacesAStaleSocketButNeverAForeignFile) {
    const std::string path = oslayer::automation::DefaultSocketPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        // A socket file left by a process that died.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Closing a bound socket leaves its file in place, and nobody listens on it. InUse then
        // finds that a connection is refused, and removes the file.
        close(fd);
    }
    ASSERT_TRUE(oslayer::automation::StartServer());
    // Owner read and write only, the result of the umask around bind and the chmod after listen.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    oslayer::automation::StopServer();

    // The path is free again after the stop, so an ordinary file can take it. InUse reports it as
    // in use without touching it, and the start fails.
    testsupport::WriteHostFile(path, "not a socket");
    EXPECT_FALSE(oslayer::automation::StartServer());
    EXPECT_EQ(testsupport::ReadHostFile(path), "not a socket");
}

// ---- In-process use and the protocol ------------------------------------------------

TEST(AutomationInProcess, RunAnswersLikeTheSocket) {
    Terminal t;
    // No server is started in this test; Run executes the line on the calling thread.
    auto reply = oslayer::automation::Run("tap-id " + std::to_string(kButtonId));
    EXPECT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(t.clicks, 1);
    EXPECT_EQ(oslayer::automation::FormatReply(oslayer::automation::Run("type \"unclosed")), "ERROR bad quoting\n");
    EXPECT_EQ(oslayer::automation::FormatReply(oslayer::automation::Run("")), "ERROR empty request\n");

    // Commands plug in, two-word names before one-word ones.
    oslayer::automation::RegisterCommand("gps", "gps X", [](const std::vector<std::string>&) {
        return oslayer::automation::Fail("one word");
    });
    // The handler gets only the words after the two-word name: "a" and "b c" here, giving two data
    // lines. Only the second is quoted, because of its space.
    oslayer::automation::RegisterCommand("demo echo", "demo echo WORD...", [](const std::vector<std::string>& a) {
        oslayer::automation::Reply r;
        for (auto& w : a) r.lines.push_back(protocol::Field("word", w));
        return r;
    });
    EXPECT_EQ(oslayer::automation::FormatReply(oslayer::automation::Run("demo echo a \"b c\"")),
              "- word=a\n- word=\"b c\"\nOK\n");
    // "gps stop" still finds its own two-word command, though "gps" was just registered. "gps
    // other" has no such command and falls back to the one-word handler.
    EXPECT_EQ(oslayer::automation::Run("gps stop").ok, true);
    EXPECT_EQ(oslayer::automation::Run("gps other").error, "one word");
}

TEST(AutomationInProcess, KeyAndAnswerNames) {
    struct Case {
        const char* name;
        std::optional<UINT> vk;
    } cases[] = {
        {"F1", VK_F1},       {"f12", VK_F12},   {"F24", VK_F24},  {"F25", std::nullopt}, {"F0", std::nullopt},
        {"Enter", VK_RETURN}, {"esc", VK_ESCAPE}, {"TRIGGER", 0x86}, {"a", 'A'},           {"7", '7'},
        {"0x86", 0x86},      {"134", 0x86},     {"0", '0'},       {"", std::nullopt},    {"0x100", std::nullopt},
    };
    // A single character names its key, so "7" is the key '7' and not code 7. Longer numbers are
    // codes: "134" and "0x86" are the same key. "0x100" does not fit in a byte, and F0 and F25 lie
    // outside the function keys F1 to F24.
    for (const auto& c : cases) EXPECT_EQ(oslayer::automation::KeyFromName(c.name), c.vk) << c.name;
    EXPECT_EQ(oslayer::automation::AnswerFromName("IDYES"), IDYES);
    EXPECT_EQ(oslayer::automation::AnswerFromName("cancel"), IDCANCEL);
    // A plain number is taken as the button id; 6 is IDYES.
    EXPECT_EQ(oslayer::automation::AnswerFromName("6"), 6);
    EXPECT_EQ(oslayer::automation::AnswerFromName("IDMAYBE"), std::nullopt);
}

TEST(AutomationProtocol, WordsRoundTripThroughQuoting) {
    const std::vector<std::string> words = {"plain", "two words", "", "quote\"inside", "back\\slash", "tab\there",
                                            "line\nbreak", "中文 text", "key=value"};
    // The words cover what quoting must preserve. The empty one needs its quotes most: without
    // them it would vanish between two spaces and the list would come back one short.
    std::string line;
    for (auto& w : words) line += (line.empty() ? "" : " ") + protocol::Quote(w);
    // A raw newline would end the request early, since the server cuts its input at '\n'; it has
    // to travel as an escape.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    std::vector<std::string> back;
    ASSERT_TRUE(protocol::SplitWords(line, back));
    EXPECT_EQ(back, words);

    EXPECT_FALSE(protocol::SplitWords("a \"b", back));
    EXPECT_FALSE(protocol::SplitWords("\"bad \\q escape\"", back));

    auto fields = protocol::ParseFields("a=1 text=\"x y\" empty=\"\"");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"text", "x y"}));
    // An empty quoted value is a field with empty text, not a missing field.
    EXPECT_EQ(fields[2].second, "");
}

TEST(AutomationProtocol, Utf8AndBase64) {
    // The last character lies outside the basic plane and takes four bytes in UTF-8, which tests
    // the longest form.
    const std::wstring text = L"运单 A\U0001F600";
    EXPECT_EQ(protocol::FromUtf8(protocol::ToUtf8(text)), text);
    // 0xE4 announces three bytes but two are there; each of them becomes its own U+FFFD.
    EXPECT_EQ(protocol::FromUtf8("\xE4\xB8"), L"\xFFFD\xFFFD");  // cut short
    // Decoded without a check, these two bytes would give 0x2F, the slash, in a longer form than
    // UTF-8 permits.
    EXPECT_EQ(protocol::FromUtf8("\xC0\xAF").find(L'/'), std::wstring::npos);  // overlong
    EXPECT_EQ(protocol::FromUtf8("\xED\xA0\x80").find(L'\xD800'), std::wstring::npos);  // no surrogates

    // Lengths 0 to 7 cover the empty input and the three padding cases, as Base64 works in groups
    // of three bytes. The values wrap past 255 from the fourth byte on: 0xF0 + 21 = 261 becomes 5.
    for (size_t n = 0; n < 8; ++n) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(0xF0 + i * 7));
        std::vector<uint8_t> back;
        ASSERT_TRUE(protocol::Base64Decode(protocol::Base64Encode(bytes), back)) << n;
        EXPECT_EQ(back, bytes);
    }
    EXPECT_EQ(protocol::Base64Encode({'M', 'a'}), "TWE=");
    std::vector<uint8_t> out;
    // Three ways to be malformed: padding before a letter, a length that is no multiple of four,
    // and a character outside the alphabet.
    EXPECT_FALSE(protocol::Base64Decode("TW=E", out));
    EXPECT_FALSE(protocol::Base64Decode("TWE", out));
    EXPECT_FALSE(protocol::Base64Decode("T!E=", out));
}

}  // namespace
