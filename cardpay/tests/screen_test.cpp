/*
 * Drives the keypad, the LCD drawing and the entry screens on a simulated terminal. Keys reach the
 * ring of the dialog as hot keys or through Type, an entry screen started with Start takes them
 * out, and the test compares the screen, the beep count and the returned buffer. Typing and
 * checking alternate, because ScreenWhenWaiting gives the screen as it stands when the next key is
 * awaited. The LCD state in glLcd is shared, so drawing tests clear the screen between their
 * steps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayGlobals.h"
#include "PayScreens.h"
#include "PayTestSupport.h"
#include "oslayer/payment.h"

namespace {

using PayScreen = paytest::Terminal;

bool Shows(const std::wstring& screen, const std::wstring& text) { return screen.find(text) != std::wstring::npos; }

TEST_F(PayScreen, KeyRingKeepsOrderAndDropsTheSixteenthKey) {
    // The ids give 0 to 9 and then 0 to 5. The ring takes the first 15 keys, and the last 5 is
    // lost without moving out an older key.
    for (int i = 0; i < 16; ++i) dialog.OnHotKey(1000 + (i % 10));
    std::string got;
    for (;;) {
        uint32_t key = dialog.TakeKey();
        if (key == KEY_NONE) break;
        got += static_cast<char>(key);
    }
    EXPECT_EQ(got, "012345678901234");
    // The two ids for up, 1016 and 1017, give the same key, and so do 1014 and 1015 for down.
    struct Case {
        int id;
        int code;
    } keys[] = {{1010, KEY_ENTER}, {1011, KEY_CANCEL}, {1012, KEY_BACKSPACE}, {1013, KEY_ALPHA},
                {1017, KEY_UP}, {1016, KEY_UP}, {1015, KEY_DOWN}, {1014, KEY_DOWN}, {1009, '9'}};
    for (const auto& k : keys) {
        dialog.OnHotKey(k.id);
        EXPECT_EQ(dialog.TakeKey(), static_cast<uint32_t>(k.code)) << k.id;
    }
    // An id without a key puts nothing in the ring.
    dialog.OnHotKey(1019);
    EXPECT_FALSE(dialog.KeyWaiting());
}

TEST_F(PayScreen, HotKeysOfTheKeypadReachTheRing) {
    ASSERT_TRUE(RegisterPosHotKeys(dialog.m_hWnd));
    PostMessage(dialog.m_hWnd, WM_HOTKEY, 1005, 0);
    // The posted hot key only reaches the dialog when its message is dispatched, so the queue is
    // emptied by hand.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(dialog.TakeKey(), static_cast<uint32_t>('5'));
    UnregisterPosHotKeys(dialog.m_hWnd);
}

TEST_F(PayScreen, TimedWaitsExpireOnTheVirtualClock) {
    oslayer::clock::SetScale(0.01);
    dialog.PutKey('1');  // typed before the call: discarded
    Start([] {
        // Getting KEY_CANCEL and not 1 proves that the earlier key was dropped. When time runs
        // out, this call gives a cancel and the next one gives no key.
        EXPECT_EQ(WaitKeyOrCancel(3), KEY_CANCEL);
        EXPECT_EQ(WaitKeyOrTimeout(2), KEY_NONE);
    });
    EXPECT_TRUE(Finish());
}

TEST_F(PayScreen, AmountEntryShowsTheAmountAsTyped) {
    char buffer[32] = {};
    int result = -1;
    Start([&] { result = GetInputString(buffer, 2, 1, 12, 60, 5); });
    // The leading 0 is not stored: after 123 the amount is 1.23.
    Type({'0'});
    EXPECT_EQ(oslayer::payment::BeepCount(), 1);  // a leading 0 beeps
    TypeText("123");
    EXPECT_TRUE(Shows(ScreenWhenWaiting(), L"1.23"));
    Type({KEY_BACKSPACE});
    EXPECT_TRUE(Shows(ScreenWhenWaiting(), L"0.12"));
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    // The buffer holds the bare digits without the point, so 0.12 is returned as 12.
    EXPECT_STREQ(buffer, "12");
}

TEST_F(PayScreen, NumberEntryWithDefaultAndMinimum) {
    char buffer[32] = "123456";
    int result = -1;
    // With 0x21 the text already in the buffer is shown as the default, and Enter alone accepts
    // it.
    Start([&] { result = GetInputString(buffer, 0x21, 1, 6, 60, 3); });
    EXPECT_TRUE(Shows(ScreenWhenWaiting(), L"123456"));
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(buffer, "123456");

    buffer[0] = '\0';
    oslayer::payment::ResetBeepCount();
    Start([&] { result = GetInputString(buffer, 0x20, 1, 6, 60, 3); });
    // Enter on an empty field is below the minimum of 1, so it beeps once and the entry goes on.
    Type({KEY_ENTER});
    WaitUntil([] { return oslayer::payment::BeepCount() > 0; });
    EXPECT_EQ(oslayer::payment::BeepCount(), 1);
    TypeText("4567890");  // the seventh digit is refused with the error signal
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_STREQ(buffer, "456789");
    // One beep for the early Enter and six for the refused 0.
    EXPECT_EQ(oslayer::payment::BeepCount(), 7);
}

TEST_F(PayScreen, TextEntryCyclesLettersAndCancelEmpties) {
    char buffer[32] = {};
    int result = -1;
    Start([&] { result = GetInputString(buffer, 0x10, 1, 6, 60, 3); });
    // KEY_ALPHA changes the last character in place: 2 becomes A, B, C and then a.
    Type({'2', KEY_ALPHA, KEY_ALPHA, KEY_ALPHA, KEY_ALPHA});
    EXPECT_TRUE(Shows(ScreenWhenWaiting(), L"a"));
    Type({'7', KEY_ALPHA, KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(buffer, "aP");
    // Cancel returns 2 and also wipes what the caller had in the buffer, so the old value cannot
    // be used afterwards.
    strcpy(buffer, "keep");
    Start([&] { result = GetInputString(buffer, 0x10, 1, 6, 60, 3); });
    Type({'1', KEY_CANCEL});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 2);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(NextLetter('9'), 'W');
    // After the last small letter the cycle returns to its digit.
    EXPECT_EQ(NextLetter('z'), '9');
    EXPECT_EQ(NextLetter('~'), '#');
    // A character outside the cycles comes back unchanged.
    EXPECT_EQ(NextLetter('\x01'), '\x01');
}

TEST_F(PayScreen, MenuPagesWrapBothWays) {
    const char* items[] = {"TITLE", "item1", "item2", "item3", "item4", "item5", "item6", "item7", "item8", "item9"};
    int key = 0;
    // The count of 10 includes the title, so nine items share two pages, six on the first and
    // three on the second.
    Start([&] { key = SelectMenu(items, 10, 1, '1', '9', 0); });
    std::wstring first = ScreenWhenWaiting();
    EXPECT_TRUE(Shows(first, L"TITLE"));
    EXPECT_TRUE(Shows(first, L"item6"));
    EXPECT_FALSE(Shows(first, L"item7"));
    Type({KEY_DOWN});
    std::wstring second = ScreenWhenWaiting();
    EXPECT_TRUE(Shows(second, L"item7"));
    EXPECT_TRUE(Shows(second, L"item9"));
    EXPECT_FALSE(Shows(second, L"item1"));
    Type({KEY_DOWN});
    EXPECT_TRUE(Shows(ScreenWhenWaiting(), L"item1"));
    Type({KEY_UP});
    EXPECT_TRUE(Shows(ScreenWhenWaiting(), L"item9"));
    // KEY_ALPHA is outside the range 1 to 9 and is ignored. The 3 is accepted although the second
    // page, with items 7 to 9, is showing.
    Type({KEY_ALPHA, '3'});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(key, '3');
}

TEST_F(PayScreen, LinesTitlesAndWrapping) {
    ShowTitle("消费");
    auto lines = LcdText();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].y, 0);
    // The two characters take four of the 16 cells, which leaves six spaces on each side. As wide
    // text that is 14 characters, hence the inverted range 0 to 14.
    EXPECT_EQ(lines[0].text, L"      消费      ");
    ASSERT_EQ(lines[0].inverted.size(), 1u);
    EXPECT_EQ(lines[0].inverted[0], std::make_pair(0, 14));
    EXPECT_EQ(glLcd.invert, 0);

    LcdClear();
    ScreenShowLine("ABCDEFGHIJKLMNOPQRST", 4, 1, 0);  // centred texts are cut to 16
    EXPECT_EQ(LcdPlainText(), L"ABCDEFGHIJKLMNOP");

    LcdClear();
    LcdSetFont(8, 16, 0);
    LcdMoveTo(0, 0);
    LcdPrintf("%s", "0123456789012345678901");  // 21 narrow cells a row in font 8
    lines = LcdText();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, L"012345678901234567890");
    EXPECT_EQ(lines[1].text, L"1");
    EXPECT_EQ(lines[1].y, 8);

    LcdClear();
    // The 0x80 bit inverts this text only; the setting is off again after the call.
    LcdPrintAt(0, 0, 0x81, "%s", "INV");
    EXPECT_EQ(glLcd.invert, 0);
    EXPECT_EQ(glLcd.narrowCode, 16);
    lines = LcdText();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].inverted[0], std::make_pair(0, 3));

    // A double-byte character that does not fit starts the next row whole.
    LcdClear();
    // Fifteen letters leave one cell free and the last character needs two.
    LcdPrintAt(0, 0, 1, "%s", "ABCDEFGHIJKLMNO消");
    lines = LcdText();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, L"ABCDEFGHIJKLMNO");
    EXPECT_EQ(lines[1].text, L"消");
}

TEST_F(PayScreen, PlotRestoresTheBackground) {
    LcdPlot(10, 10, 1);
    // The LCD point 10,10 is looked up at pixel 15,15, since LCD points and bitmap pixels are not
    // the same units.
    EXPECT_EQ(GetPixel(glLcd.memDC, 15, 15), RGB(0, 0, 0));
    LcdPlot(10, 10, 0);
    EXPECT_EQ(GetPixel(glLcd.memDC, 15, 15), RGB(220, 220, 220));
}

TEST_F(PayScreen, DrawingBeforeAttachChangesNothing) {
    LcdDetach();
    LcdClear();
    EXPECT_EQ(LcdPrintf("%s", "x"), 0);
    EXPECT_TRUE(LcdText().empty());
}

TEST_F(PayScreen, PinEntryDrawsStarsAndKeepsTheMinimum) {
    unsigned char pin[16] = {};
    int result = -1;
    ScreenGotoLine(0, 6);
    Start([&] { result = PinEntryCallback(4, 12, pin, 30); });
    TypeText("12");
    EXPECT_TRUE(Shows(ScreenWhenWaiting(), L"**"));
    // Two digits are fewer than the minimum of 4: Enter beeps and the digits stay, so 34 completes
    // 1234.
    Type({KEY_ENTER});
    WaitUntil([] { return oslayer::payment::BeepCount() > 0; });
    EXPECT_EQ(oslayer::payment::BeepCount(), 1);
    TypeText("34");
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(reinterpret_cast<char*>(pin), "1234");
    EXPECT_FALSE(Shows(LcdPlainText(), L"1234"));  // digits never reach the screen
    memset(pin, 0, sizeof pin);
    Start([&] { result = PinEntryCallback(4, 12, pin, 30); });
    // Enter with no digits at all is accepted despite the minimum and returns an empty PIN.
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(pin[0], 0);
}

TEST_F(PayScreen, OriginalDateMustBeAValidDate) {
    // The entry has no year, so this date supplies it. 2023 is not a leap year, and 0229 is
    // refused while 0228 passes.
    strcpy(stTemp.szDate, "20230101");
    stTermParams.ucTimeOut = 60;
    int result = -1;
    Start([&] { result = EnterOrigDate(); });
    TypeText("0229");
    Type({KEY_ENTER});
    EXPECT_TRUE(Shows(ScreenWhenWaiting(), L"日期格式错"));
    Type({KEY_ENTER});
    TypeText("0228");
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(PosCom.stTrans.szOldDate, "0228");
}

TEST_F(PayScreen, AuthCodeIsPaddedToSix) {
    stTermParams.ucTimeOut = 60;
    int result = -1;
    Start([&] { result = EnterAuthCode(); });
    // One KEY_ALPHA after 2 gives A and two give B, so AB is filled up with four spaces.
    Type({'2', KEY_ALPHA, '2', KEY_ALPHA, KEY_ALPHA, KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(PosCom.stTrans.szAuthNo, "AB    ");
    EXPECT_STREQ(PosCom.stTrans.szOldAuthNo, "AB    ");
}

}  // namespace
