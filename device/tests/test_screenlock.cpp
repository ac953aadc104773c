// The screen lock: inactivity and the time-out lock the screen, the hot key
// unlocks it, taps show the hint; the frozen picture carries the padlock
// blended by its own alpha. The test thread owns the lock window and pumps.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ZRDevice.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"
#include "oslayer/gdi.h"
#include "oslayer/kernel.h"
#include "oslayer/resource.h"
#include "oslayer/user.h"
#include "testsupport/device_root.h"

namespace {

namespace sim = oslayer::devicesim;
namespace clk = oslayer::clock;

// The three channels differ, so a mix-up of red and blue shows in the pixel checks. BackdropProc,
// the blend test and ReferenceHint all have to use this same colour.
constexpr COLORREF kBackdrop = RGB(10, 120, 200);

void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // Painting comes after the queue is empty, so a screenshot taken next shows the result of all
    // the messages handled.
    oslayer::window::PaintPending();
}

// Steps the manual clock (giving the watcher real time to react) until the
// screen locks; the virtual time at which it was seen locked.
uint64_t StepUntilLocked(uint64_t limitMs, DWORD stepMs = 250) {
    // The limit is virtual time: 10000 ms in steps of 250 is at most 40 rounds. The returned time
    // can be later than the real moment of locking by a step or more, and 0 means the limit passed
    // without a lock.
    uint64_t end = clk::NowMs() + limitMs;
    while (clk::NowMs() < end) {
        clk::Advance(stepMs);
        // The watcher needs real time to notice each step. Without the sleep the virtual clock
        // would run ahead of it and the lock would seem to come too late.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Pump();
        if (IsScreenLocked()) return clk::NowMs();
    }
    return 0;
}

void Step(DWORD totalMs, DWORD stepMs = 250) {
    // Time moves in whole steps, so a total that isn't a multiple of stepMs is rounded up.
    // Step(1250) makes five steps of 250.
    for (DWORD done = 0; done < totalMs; done += stepMs) {
        clk::Advance(stepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Pump();
    }
}

LRESULT BackdropProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        HBRUSH brush = CreateSolidBrush(kBackdrop);
        // Covers the whole 240 by 320 screen, so every pixel outside the lock's own drawing has a
        // known colour.
        RECT rc{0, 0, 240, 320};
        FillRect(hdc, &rc, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Lets a failed comparison print the colour as numbers, found by gtest through the argument's
// type.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

struct Png {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const {
        // Rows run from the top without padding, three bytes a pixel: in a picture 240 wide, (10,
        // 10) starts at byte (10 * 240 + 10) * 3 = 7230. The point must lie inside the picture.
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

// Width and height are set last, so any failed read returns a picture of 0 by 0, which the size
// checks of a test catch.
Png ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png png;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    // The format must be chosen before the buffer is sized, because PNG_IMAGE_SIZE is worked out
    // from it: 240 * 320 * 3 = 230400 bytes for a full screen.
    image.format = PNG_FORMAT_RGB;
    png.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) return png;
    png.width = int(image.width);
    png.height = int(image.height);
    return png;
}

// The name becomes the file name, so two calls with the same name write to the same file.
Png Screenshot(const char* name) {
    std::string path = testsupport::DeviceRoot() + "/" + name + ".png";
    EXPECT_TRUE(oslayer::window::SaveScreenPng(path));
    return ReadPng(path);
}

// Gives the module that holds StartScreenLock. The lock's window class and its bitmap are looked
// up there, not in the test program.
HINSTANCE Library() { return oslayer::resource::ModuleOfAddress(reinterpret_cast<const void*>(&StartScreenLock)); }

HWND LockWindow() { return FindWindow(L"LockWindow", nullptr); }

// FindWindow stops at the first match and couldn't show a duplicate, so this walks all top-level
// windows. The callback returns TRUE to keep the walk going and counts through the pointer passed
// as LPARAM.
int CountLockWindows() {
    int count = 0;
    EnumWindows(
        [](HWND hwnd, LPARAM counter) -> BOOL {
            wchar_t name[32] = {};
            GetClassName(hwnd, name, 32);
            if (std::wstring(name) == L"LockWindow") ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

void PressKey(BYTE vk) {
    keybd_event(vk, 0, 0, 0);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    Pump();
}

void Tap(int x, int y) {
    // Absolute mouse positions run from 0 to 65535 across the screen, whatever its size: x = 100
    // becomes 100 * 65535 / 240 = 27306. The division rounds down, so the tap can land a pixel
    // short.
    DWORD ax = DWORD(x * 65535 / 240), ay = DWORD(y * 65535 / 320);
    mouse_event(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE, ax, ay, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE, ax, ay, 0, 0);
    Pump();
}

// Pixels of the hint's front colour in the hint's band.
int HintPixels(const Png& png) {
    int count = 0;
    for (int y = 118; y < 172; ++y)
        for (int x = 0; x < 240; ++x) {
            Rgb c = png.At(x, y);
            // The colour is (255, 238, 119), the same as the 0x77EEFF in ReferenceHint, where red
            // is the low byte. The tolerance admits slightly blended pixels, yet stays far from
            // the backdrop's (10, 120, 200).
            if (std::abs(c.r - 255) < 12 && std::abs(c.g - 238) < 12 && std::abs(c.b - 119) < 12) ++count;
        }
    return count;
}

class ScreenLock : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Boot();
        sim::SetUserIdleTimeout(0);  // idle only when the test says so
        WNDCLASS wc{};
        wc.lpfnWndProc = BackdropProc;
        wc.lpszClassName = L"Backdrop";
        ASSERT_TRUE(RegisterClass(&wc));
        backdrop_ = CreateWindowEx(0, L"Backdrop", L"backdrop", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_TRUE(backdrop_);
        Pump();
        // From here virtual time moves only when a test advances it, so the time-outs can be
        // measured exactly and without long waits.
        clk::SetManual(true);
    }
    void TearDown() override {
        // The lock stops before the clock returns to real time and before the backdrop goes, also
        // when the test ended early.
        StopScreenLock();
        clk::SetManual(false);
        DestroyWindow(backdrop_);
    }

    // Starts the lock and lets the terminal go idle until it locks.
    void LockAfterIdle(int seconds) {
        ASSERT_EQ(StartScreenLock(seconds), 1);
        sim::GoIdle();
        // Allows five virtual seconds beyond the time-out for the watcher to react. A failed
        // ASSERT leaves only this helper; the calling test carries on.
        ASSERT_NE(StepUntilLocked(uint64_t(seconds) * 1000 + 5000), 0u);
    }

    HWND backdrop_ = nullptr;
};

TEST_F(ScreenLock, RefusedTimesStartNothingAndLeaveARunningLockAlone) {
    // INT_MAX / 1000 + 1 is 2147484, the first number of seconds whose milliseconds, 2147484000,
    // no longer fit in an int.
    for (int seconds : {0, -1, -100, INT_MIN, INT_MAX / 1000 + 1, INT_MAX}) {
        EXPECT_EQ(StartScreenLock(seconds), 0) << seconds;
        EXPECT_FALSE(LockWindow()) << seconds;
        WNDCLASS wc{};
        // A refused time must be turned down before anything is set up, so not even the window
        // class may exist.
        EXPECT_FALSE(GetClassInfo(Library(), L"LockWindow", &wc)) << seconds;
    }
    ASSERT_EQ(StartScreenLock(5), 1);
    EXPECT_EQ(StartScreenLock(-1), 0);
    EXPECT_TRUE(LockWindow());
}

TEST_F(ScreenLock, InactivityLocksAfterTheTimeOut) {
    ASSERT_EQ(StartScreenLock(5), 1);
    // The window exists from the start but stays hidden until the screen locks.
    EXPECT_FALSE(IsWindowVisible(LockWindow()));
    // While the user works, nothing counts.
    Step(8000);
    EXPECT_EQ(IsScreenLocked(), 0);
    sim::GoIdle();
    uint64_t idleAt = clk::NowMs();
    uint64_t lockedAt = StepUntilLocked(10000);
    ASSERT_NE(lockedAt, 0u);
    // The lower bound is strict, as locking early would be wrong. The upper one leaves four
    // seconds for the steps and the watcher's delay.
    EXPECT_GE(lockedAt - idleAt, 5000u);
    EXPECT_LT(lockedAt - idleAt, 9000u);
    EXPECT_TRUE(IsWindowVisible(LockWindow()));
}

TEST_F(ScreenLock, StartingTwiceKeepsOneLockWithTheSecondTime) {
    // With the first time still in force, nothing would lock within the 10 virtual seconds allowed
    // below, so a lock there proves that the second time replaced it.
    ASSERT_EQ(StartScreenLock(100), 1);
    ASSERT_EQ(StartScreenLock(3), 1);
    EXPECT_EQ(CountLockWindows(), 1);
    sim::GoIdle();
    uint64_t idleAt = clk::NowMs();
    uint64_t lockedAt = StepUntilLocked(10000);
    ASSERT_NE(lockedAt, 0u);
    EXPECT_LT(lockedAt - idleAt, 9000u);
}

TEST_F(ScreenLock, ATimerResetRestartsTheFullTimeOut) {
    ASSERT_EQ(StartScreenLock(10), 1);
    sim::GoIdle();
    // Half of the ten seconds pass before the reset. If they still counted, the lock would come
    // about 5000 ms after resetAt and the lower bound of 10000 would fail.
    Step(5000);
    ASSERT_EQ(IsScreenLocked(), 0);
    ScreenLockTimerReset();
    uint64_t resetAt = clk::NowMs();
    uint64_t lockedAt = StepUntilLocked(20000);
    ASSERT_NE(lockedAt, 0u);
    EXPECT_GE(lockedAt - resetAt, 10000u);
    EXPECT_LT(lockedAt - resetAt, 15000u);  // the watcher may lag a few steps under load
}

TEST_F(ScreenLock, TheHotKeyUnlocksAndLocksAndTheCallerHearsOfBoth) {
    // A manual-reset event stays signalled until ResetEvent, so a wait of 0 ms can ask for it
    // afterwards. It is reset before each further change, so that every signal is known to come
    // from that change.
    HANDLE changed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(SetScreenLockEvent(changed), 1);
    LockAfterIdle(5);
    EXPECT_EQ(WaitForSingleObject(changed, 0), WAIT_OBJECT_0);
    ResetEvent(changed);

    PressKey(VK_F5);
    EXPECT_EQ(IsScreenLocked(), 0);
    EXPECT_FALSE(IsWindowVisible(LockWindow()));
    EXPECT_EQ(WaitForSingleObject(changed, 0), WAIT_OBJECT_0);
    ResetEvent(changed);

    // While running, the hot key also locks at once.
    PressKey(VK_F5);
    EXPECT_EQ(IsScreenLocked(), 1);
    EXPECT_EQ(WaitForSingleObject(changed, 0), WAIT_OBJECT_0);

    // Stopping unlocks and removes everything.
    ResetEvent(changed);
    EXPECT_EQ(StopScreenLock(), 1);
    EXPECT_EQ(IsScreenLocked(), 0);
    EXPECT_EQ(WaitForSingleObject(changed, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(LockWindow());
    // Nothing runs any more, so a second stop returns 0.
    EXPECT_EQ(StopScreenLock(), 0);
    // The event is taken back before its handle is closed, so the lock doesn't keep a dead handle
    // to signal later.
    SetScreenLockEvent(nullptr);
    CloseHandle(changed);
}

TEST_F(ScreenLock, AStoredUnlockKeyServesTheNextStart) {
    EXPECT_EQ(SetScreenLockHotkey(VK_F6, L"F6"), 1);
    LockAfterIdle(5);
    // The former key is tried first: it must no longer unlock, which shows that F6 replaced it and
    // wasn't merely added.
    PressKey(VK_F5);
    EXPECT_EQ(IsScreenLocked(), 1);
    PressKey(VK_F6);
    EXPECT_EQ(IsScreenLocked(), 0);
}

// A view of the bitmap inside the library's resources; it owns nothing and frees nothing.
struct Bmp {
    const uint8_t* bytes = nullptr;
    int width = 0;
    int height = 0;
    // (r, g, b, a) of pixel (x, y), top-down.
    std::array<int, 4> At(int x, int y) const {
        // A bitmap resource starts with its 40-byte header and has no file header. Rows are stored
        // from the bottom up and pixels as blue, green, red, alpha, so (0, 0) of a 48 by 48
        // picture is at 40 + 47 * 48 * 4 = 9064.
        const uint8_t* p = bytes + 40 + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
        return {p[2], p[1], p[0], p[3]};
    }
};

Bmp LockSymbol() {
    HRSRC found = FindResource(Library(), MAKEINTRESOURCE(101), RT_BITMAP);
    Bmp bmp;
    // A missing resource leaves bytes null, which the caller has to check before using At.
    if (!found) return bmp;
    bmp.bytes = static_cast<const uint8_t*>(LockResource(LoadResource(Library(), found)));
    int32_t w, h;
    memcpy(&w, bmp.bytes + 4, 4);
    memcpy(&h, bmp.bytes + 8, 4);
    bmp.width = w;
    bmp.height = h;
    return bmp;
}

TEST_F(ScreenLock, TheFrozenScreenCarriesThePadlockBlendedByItsAlpha) {
    Bmp symbol = LockSymbol();
    ASSERT_TRUE(symbol.bytes);
    ASSERT_EQ(symbol.width, 48);
    ASSERT_EQ(symbol.height, 48);
    LockAfterIdle(5);
    Png png = Screenshot("locked");
    ASSERT_EQ(png.width, 240);
    ASSERT_EQ(png.height, 320);

    const Rgb backdrop{GetRValue(kBackdrop), GetGValue(kBackdrop), GetBValue(kBackdrop)};
    EXPECT_EQ(png.At(10, 10), backdrop);
    // The padlock's corner is at (180, 240), so this is the last untouched pixel diagonally before
    // it.
    EXPECT_EQ(png.At(179, 239), backdrop);

    // Corner (clear), plate (partly clear), shackle, body and keyhole.
    const std::pair<int, int> probes[] = {{0, 0}, {5, 10}, {15, 21}, {14, 30}, {24, 32}};
    std::vector<int> alphas;
    for (auto [x, y] : probes) {
        auto s = symbol.At(x, y);
        int a = s[3];
        alphas.push_back(a);
        // The weights add up to 255 but the sum is divided by 256 and rounded down, so even a
        // fully clear pixel darkens a little: backdrop (10, 120, 200) with alpha 0 becomes (9,
        // 119, 199). The comparison is exact, so another rounding fails.
        Rgb expected{(backdrop.r * (255 - a) + s[0] * a) / 256, (backdrop.g * (255 - a) + s[1] * a) / 256,
                     (backdrop.b * (255 - a) + s[2] * a) / 256};
        EXPECT_EQ(png.At(180 + x, 240 + y), expected) << "symbol pixel " << x << "," << y << " alpha " << a;
    }
    // The probes cover clear, partly clear and opaque pixels.
    EXPECT_EQ(alphas.front(), 0);
    EXPECT_GT(alphas[1], 0);
    EXPECT_LT(alphas[1], 255);
    EXPECT_EQ(alphas.back(), 255);
}

TEST_F(ScreenLock, ATapShowsTheHintForThreeSecondsAndASecondTapExtendsIt) {
    LockAfterIdle(5);
    // Zero before the tap shows that neither the backdrop nor the padlock has pixels that
    // HintPixels would count.
    EXPECT_EQ(HintPixels(Screenshot("before")), 0);
    Tap(100, 100);
    EXPECT_EQ(IsScreenLocked(), 1);
    EXPECT_GT(HintPixels(Screenshot("tapped")), 0);
    Step(2000);
    EXPECT_GT(HintPixels(Screenshot("two-seconds")), 0);
    Tap(50, 200);
    // Now four seconds after the first tap but only two after the second, so the hint is still
    // there only if the second tap restarted its time. The next 1250 ms bring it to 3250 and past
    // the end.
    Step(2000);
    EXPECT_GT(HintPixels(Screenshot("extended")), 0);
    Step(1250);
    EXPECT_EQ(HintPixels(Screenshot("gone")), 0);
    EXPECT_EQ(IsScreenLocked(), 1);
}

// The hint band as the lock window must draw it over the backdrop.
std::vector<uint32_t> ReferenceHint(const std::wstring& text) {
    BITMAPINFO info{};
    // The negative height makes the rows run from the top, so pixel (x, y) is simply pixels[y *
    // 240 + x].
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 240, -320, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(kBackdrop);
    RECT all{0, 0, 240, 320};
    // The backdrop has to be there before the text, because smoothed letter edges blend with what
    // lies beneath them.
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    HFONT font = CreateFont(20, 0, 0, 0, FW_HEAVY, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    RECT rc{0, 120, 240, 170};
    // The dark shadow is drawn first and the front colour over it, one pixel up and to the left.
    // The other order would put the shadow on top of the letters.
    SetTextColor(dc, 0x336666);
    DrawText(dc, text.c_str(), -1, &rc, DT_CENTER | DT_WORDBREAK);
    rc = {-1, 119, 239, 169};
    SetTextColor(dc, 0x77EEFF);
    DrawText(dc, text.c_str(), -1, &rc, DT_CENTER | DT_WORDBREAK);
    // A font still selected into a device context must not be deleted, so the old one goes back
    // first; the bitmap is handled the same way below.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    std::vector<uint32_t> band;
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // The band is copied before the bitmap is deleted, since its pixel memory goes with it. The
    // mask drops the unused top byte, which Band doesn't have either.
    for (int y = 118; y < 172; ++y)
        for (int x = 0; x < 240; ++x) band.push_back(pixels[y * 240 + x] & 0xFFFFFF);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return band;
}

// Takes the same rows in the same order as ReferenceHint and packs red, green and blue alike, so
// the two vectors can be compared directly.
std::vector<uint32_t> Band(const Png& png) {
    std::vector<uint32_t> band;
    for (int y = 118; y < 172; ++y)
        for (int x = 0; x < 240; ++x) {
            Rgb c = png.At(x, y);
            band.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b));
        }
    return band;
}

// The name serves as test suffix and as screenshot name, so it must be unique and made of letters
// or digits. The language ids are decimal: 1033 is US English, 2052 simplified Chinese.
struct HintCase {
    const char* name;
    const char* langId;
    const wchar_t* keyText;
    const wchar_t* expected;
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class ScreenLockHint : public ScreenLock, public ::testing::WithParamInterface<HintCase> {};

TEST_P(ScreenLockHint, TheHintNamesTheUnlockKeyInTheTerminalsLanguage) {
    const HintCase& c = GetParam();
    // Set before the lock starts, so the language is in place whenever the lock reads it.
    setenv("TERMINAL_LANGID", c.langId, 1);
    SetScreenLockHotkey(0, c.keyText);
    LockAfterIdle(5);
    Tap(100, 100);
    Png png = Screenshot(c.name);
    ASSERT_GT(HintPixels(png), 0);
    // Compared through EXPECT_TRUE so that a failure prints the name of the case and not two lists
    // of 54 * 240 = 12960 numbers.
    EXPECT_TRUE(Band(png) == ReferenceHint(c.expected)) << "the hint is not \"" << c.name << "\"";
    unsetenv("TERMINAL_LANGID");
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenLockHint,
                         ::testing::Values(HintCase{"English", "1033", nullptr, L"Press Fn + 5 to unlock."},
                                           HintCase{"Chinese", "2052", nullptr, L"请按 Fn + 5 解锁。"},
                                           HintCase{"ChineseKey", "2052", L"F5", L"请按 F5 解锁。"}),
                         [](const ::testing::TestParamInfo<HintCase>& info) { return std::string(info.param.name); });

}  // namespace
