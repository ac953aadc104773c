// The input-method toggles of CZrSIP over the simulated input panel.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "CZrSIP.h"

namespace {

namespace sim = oslayer::devicesim;

// Drives CZrSIP's toggles for keyboard, spelling and handwriting and compares the simulated panel
// with the three flags that the class keeps in static members. A toggle whose flag is clear shows
// its method and leaves only that flag set; one whose flag is set hides the panel and clears it.
// The class ids come from enumerating the installed methods, so tests that replace the list do so
// before their first toggle.
constexpr CLSID kHardKeyboard{0xF50603D1, 0xCF2F, 0x41D8, {0xA7, 0x4B, 0x65, 0x12, 0x26, 0x63, 0x3F, 0xF0}};
constexpr CLSID kHanwang{0xC762BD63, 0x52D5, 0x4768, {0xAD, 0x7A, 0x14, 0xDB, 0x04, 0xC9, 0x83, 0x08}};

// The ids differ only in their first field, so the number tells which list entry filled a slot.
CLSID Clsid(DWORD first) { return CLSID{first, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}; }

struct Flags {
    int keyboard, spell, handwriting;
    // Compares all three flags, so a flag left set by the previous method fails the check as well.
    bool operator==(const Flags&) const = default;
};
Flags ShownFlags() { return {CZrSIP::isKeyBoardShow, CZrSIP::m_bIsSpellShow, CZrSIP::isHandInputShow}; }

TEST(Sip, AskingForTheKeyboardTwiceLeavesItShown) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Unlike a toggle, this states the wanted state: the second round finds the keyboard shown
        // and must not hide it.
        EXPECT_EQ(CZrSIP::SetIMStatus(0, 1), 1);
        EXPECT_TRUE(sim::SipShown());
        EXPECT_EQ(sim::CurrentInputMethod(), kHardKeyboard);
        EXPECT_EQ(ShownFlags(), (Flags{1, 0, 0}));
    }
    EXPECT_EQ(CZrSIP::SetIMStatus(0, 0), 1);
    EXPECT_FALSE(sim::SipShown());
    EXPECT_EQ(ShownFlags(), (Flags{0, 0, 0}));
}

TEST(Sip, EachToggleShowsItsMethodOrHidesWhatItShowed) {
    struct Step {
        const char* name;
        int (*toggle)();
        int result;
        bool shown;
        Flags flags;
    };
    const Step steps[] = {
        {"keyboard", CZrSIP::ShowKeyBoardSIP, 1, true, {1, 0, 0}},
        {"handwriting over the keyboard", CZrSIP::ShowHandInputSIP, 1, true, {0, 0, 1}},
        {"handwriting again hides", CZrSIP::ShowHandInputSIP, 1, false, {0, 0, 0}},
        {"spell", CZrSIP::ShowSpellSIP, 1, true, {0, 1, 0}},
        {"keyboard over spell", CZrSIP::ShowKeyBoardSIP, 1, true, {1, 0, 0}},
    };
    // The steps build on each other. The third hides the panel only because the second left the
    // handwriting flag set; reordering them changes the expected flags.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.toggle(), s.result);
        EXPECT_EQ(sim::SipShown(), s.shown);
        EXPECT_EQ(ShownFlags(), s.flags);
    }
    EXPECT_EQ(sim::CurrentInputMethod(), kHardKeyboard);
    ASSERT_NE(CZrSIP::m_handInputCLSID, nullptr);
    EXPECT_EQ(*CZrSIP::m_handInputCLSID, kHanwang);

    CZrSIP::HideSipIM();
    EXPECT_FALSE(sim::SipShown());
    EXPECT_EQ(ShownFlags(), (Flags{0, 0, 0}));
}

TEST(Sip, EnumerationKeepsTheFirstMatchOfEverySlot) {
    // The order of the list matters. Entry 2 fills both the keyboard and the spelling slot, so 3
    // and 4 come too late; entry 1 takes handwriting ahead of 5.
    sim::SetInputMethods({
        {L"PenPower手写", Clsid(1)},
        {L"智能拼音输入", Clsid(2)},
        {L"硬键盘", Clsid(3)},
        {L"全拼音", Clsid(4)},
        {L"HWPen", Clsid(5)},
    });
    EXPECT_EQ(CZrSIP::ShowSpellSIP(), 1);
    ASSERT_NE(CZrSIP::m_keyBoardCLSID, nullptr);
    ASSERT_NE(CZrSIP::m_spellCLSID, nullptr);
    ASSERT_NE(CZrSIP::m_handInputCLSID, nullptr);
    EXPECT_EQ(*CZrSIP::m_keyBoardCLSID, Clsid(2));
    EXPECT_EQ(*CZrSIP::m_spellCLSID, Clsid(2));
    EXPECT_EQ(*CZrSIP::m_handInputCLSID, Clsid(1));
}

TEST(Sip, AMethodThatIsNotInstalledCountsAsShownWithoutShowing) {
    sim::SetInputMethods({{L"硬键盘", kHardKeyboard}});
    // The result 0 reports that nothing was shown, yet the flag is set all the same; callers must
    // not take the flag as proof of a visible panel.
    EXPECT_EQ(CZrSIP::ShowHandInputSIP(), 0);
    EXPECT_EQ(CZrSIP::m_handInputCLSID, nullptr);
    EXPECT_FALSE(sim::SipShown());
    EXPECT_EQ(ShownFlags(), (Flags{0, 0, 1}));
    // The next toggle clears the flag again with the result of hiding.
    EXPECT_EQ(CZrSIP::ShowHandInputSIP(), 1);
    EXPECT_EQ(ShownFlags(), (Flags{0, 0, 0}));
}

TEST(Sip, WithoutThePanelNothingShows) {
    sim::SetDriverState(L"SIP", sim::DriverState::Failing);
    EXPECT_EQ(CZrSIP::ShowKeyBoardSIP(), 0);
    EXPECT_FALSE(sim::SipShown());
    // Moving the panel fails with 0 as well, not just showing it.
    EXPECT_EQ(CZrSIP::SetKeyBoardMoveDownUp(1), 0);
}

TEST(Sip, MovingThePanelKeepsItsSize) {
    RECT before = sim::SipRect();
    LONG width = before.right - before.left;
    LONG height = before.bottom - before.top;
    EXPECT_EQ(CZrSIP::SetKeyBoardMoveDownUp(1), 1);
    RECT down = sim::SipRect();
    EXPECT_EQ(down.left, 0);
    EXPECT_EQ(down.right, width);
    // Moving down puts the bottom edge at 300, and the top follows from the height: a panel 80
    // high would span 220 to 300, and 0 to 80 after moving up.
    EXPECT_EQ(down.bottom, 300);
    EXPECT_EQ(down.top, 300 - height);
    EXPECT_EQ(CZrSIP::SetKeyBoardMoveDownUp(0), 1);
    RECT up = sim::SipRect();
    EXPECT_EQ(up.top, 0);
    EXPECT_EQ(up.bottom, height);
    EXPECT_EQ(up.right, width);
}

}  // namespace
