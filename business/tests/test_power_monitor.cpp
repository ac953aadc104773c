// The touch thread's power and signal monitor, driven by the simulated
// power source and network: battery bands, low-battery tips, signal posts,
// and the network preparation.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "BizTestSupport.h"
#include "CThreadTouch.h"
#include "CZrMcConfig.h"
#include "CZrNetControl.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"

namespace {

using biztest::RecordingFrame;
namespace sim = oslayer::devicesim;

const wchar_t* const kTip5 = L"当前电量低于5%,请提交数据，停止扫描，防止丢数据！";
const wchar_t* const kTip3 = L"当前电量低于3%,PDA扛不住啦！请提交数据，停止扫描，防止丢数据！";
const wchar_t* const kTip1 = L"当前电量低于1%,PDA马上关机！请提交数据，停止扫描，防止丢数据！";

// Both values lie outside 0 to 255, so neither can collide with a battery flag byte that a step
// reports.
constexpr int kKeepFlag = -1;
constexpr int kDerivedFlag = 256;

// An empty optional leaves that reading as the previous step set it. The helpers below change one
// reading each, because the test expects one more signal post per step and two changes could raise
// two notices.
struct PowerStep {
    std::optional<BYTE> ac;  // AC_LINE_ONLINE / AC_LINE_OFFLINE
    std::optional<BYTE> percent;
    int flag;  // the battery flag reported, kDerivedFlag or kKeepFlag
};

PowerStep Percent(BYTE percent) { return {std::nullopt, percent, kKeepFlag}; }
PowerStep Ac(BYTE ac) { return {ac, std::nullopt, kKeepFlag}; }
PowerStep Flag(int flag) { return {std::nullopt, std::nullopt, flag}; }

struct BandCase {
    const char* what;
    BYTE ac;
    BYTE percent;
    std::vector<PowerStep> steps;  // one power notice each
    // The value is band * 1000 + percent: 47 percent in band 2 gives 2047, and 15 percent in band
    // 0 gives plain 15. Below every band the index is 65535, so 3 percent gives 65535003.
    std::vector<LPARAM> posted;     // STATUS_BATTERY lParams, in order
    unsigned short index;           // GetPowerIndex afterwards
};

constexpr BYTE kOn = AC_LINE_ONLINE;
constexpr BYTE kOff = AC_LINE_OFFLINE;

// Off mains, the limits case pins the band edges: 61 is band 3, 60 and 41 band 2, 40 and 21 band
// 1, 20 and 4 band 0, and 3 lies below them all. 86 is still band 4 while 85 drops to 3. On mains
// the band is 5 at any percentage. While the flag reads 255, the change to 30 percent posts
// nothing; 1030 arrives once the flag is derived again.
const BandCase kBandCases[] = {
    {"band 0 at start is posted", kOff, 15, {}, {15}, 0},
    {"47 after 70", kOff, 70, {Percent(47)}, {3070, 2047}, 2},
    {"plugged in at 30, then unplugged", kOff, 30, {Ac(kOn), Ac(kOff)}, {1030, 5030, 1030}, 1},
    {"charging at 90", kOn, 90, {}, {5090}, 5},
    {"mains power, any percent", kOn, 2, {Percent(99)}, {5002}, 5},
    {"0 percent counts as full", kOff, 0, {}, {4000}, 4},
    {"the same band posts nothing", kOff, 90, {Percent(88), Percent(86), Percent(85)}, {4090, 3085}, 3},
    {"the band limits", kOff, 61,
     {Percent(60), Percent(41), Percent(40), Percent(21), Percent(20), Percent(4), Percent(3)},
     {3061, 2060, 1040, 20, 65535003}, 65535},
    {"1 to 3 percent: below every band", kOff, 50, {Percent(3), Percent(2), Percent(10)},
     {2050, 65535003, 10}, 0},
    {"an unreadable battery flag is no reading", kOff, 50, {Flag(255), Percent(30), Flag(kDerivedFlag)},
     {2050, 1030}, 1},
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.what; }

class PowerMonitor : public biztest::BizTest {
protected:
    explicit PowerMonitor(double scale = 0.01) : biztest::BizTest(scale) {}
    void SetUp() override {
        biztest::BizTest::SetUp();
        frame = std::make_unique<RecordingFrame>();
        // The last band is a static member and outlives the monitor object, so a band left by the
        // previous case could suppress the first post of the next. The start value must also
        // differ from 0, or a start in band 0 would look unchanged.
        CThreadTouch::m_LastPowerIndex = CThreadTouch::kNoBandYet;
    }
    void TearDown() override {
        // The monitor was given the frame's handle, so it goes while the window still exists.
        touch.reset();
        frame.reset();
        oslayer::clock::SetManual(false);
        biztest::BizTest::TearDown();
    }
    void StartTouch() { touch = std::make_unique<CThreadTouch>(frame->Handle()); }
    size_t Signals() const { return frame->Count(WM_STATUS_NOTIFY, STATUS_SIGNAL); }
    std::vector<LPARAM> Bands() const {
        std::vector<LPARAM> out;
        for (const biztest::Record& r : frame->Of(WM_STATUS_NOTIFY, STATUS_BATTERY)) out.push_back(r.lParam);
        return out;
    }

    std::unique_ptr<RecordingFrame> frame;
    std::unique_ptr<CThreadTouch> touch;
};

class BatteryBands : public PowerMonitor, public ::testing::WithParamInterface<BandCase> {};

TEST_P(BatteryBands, FollowTheReadings) {
    const BandCase& c = GetParam();
    // Only power notices wake the thread: every check ends with a signal post.
    oslayer::clock::SetManual(true);
    sim::SetBatteryFlag(std::nullopt);
    sim::SetAcLine(c.ac);
    sim::SetBatteryPercent(c.percent);
    StartTouch();
    ASSERT_TRUE(frame->PumpUntil([&] { return Signals() == 1; }));
    for (const PowerStep& step : c.steps) {
        size_t before = Signals();
        if (step.ac) sim::SetAcLine(*step.ac);
        if (step.percent) sim::SetBatteryPercent(*step.percent);
        if (step.flag == kDerivedFlag) sim::SetBatteryFlag(std::nullopt);
        else if (step.flag != kKeepFlag) sim::SetBatteryFlag(BYTE(step.flag));
        // A check posts its battery band before its signal. Once the count has risen, a missing
        // band post therefore means the band stayed the same, not that the check is still running.
        ASSERT_TRUE(frame->PumpUntil([&] { return Signals() == before + 1; }, 5000)) << "step " << (&step - c.steps.data());
    }
    EXPECT_EQ(Bands(), c.posted);
    EXPECT_EQ(touch->GetPowerIndex(), c.index);
    EXPECT_TRUE(frame->Of(WM_MODULE_NOTIFY).empty());  // no time-out, no tip
}

INSTANTIATE_TEST_SUITE_P(Cases, BatteryBands, ::testing::ValuesIn(kBandCases),
                         [](const ::testing::TestParamInfo<BandCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

struct TipsAt {
    unsigned tick;
    std::vector<const wchar_t*> texts;
};

struct WarningCase {
    const char* what;
    BYTE percent;
    std::vector<TipsAt> tips;  // for time-outs 1 ... 60
};

// The time-out count selects the tips: kTip1 on every 10th, kTip3 on every 30th, kTip5 on every
// 60th, so time-out 60 brings all three in the order 5, 3, 1. The reading then limits them: 2
// percent gets all, 4 loses kTip1, 6 keeps only kTip5, and 7 gets none. 0 gets none either,
// matching the band case where it counts as full.
const WarningCase kWarningCases[] = {
    {"2 percent", 2,
     {{10, {kTip1}}, {20, {kTip1}}, {30, {kTip3, kTip1}}, {40, {kTip1}}, {50, {kTip1}}, {60, {kTip5, kTip3, kTip1}}}},
    {"1 percent", 1,
     {{10, {kTip1}}, {20, {kTip1}}, {30, {kTip3, kTip1}}, {40, {kTip1}}, {50, {kTip1}}, {60, {kTip5, kTip3, kTip1}}}},
    {"4 percent", 4, {{30, {kTip3}}, {60, {kTip5, kTip3}}}},
    {"6 percent", 6, {{60, {kTip5}}}},
    {"7 percent", 7, {}},
    {"0 percent", 0, {}},
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.what; }

class LowBatteryTips : public PowerMonitor, public ::testing::WithParamInterface<WarningCase> {
protected:
    LowBatteryTips() : PowerMonitor(0.002) {}
};

TEST_P(LowBatteryTips, FollowTheTimeOutCount) {
    const WarningCase& c = GetParam();
    sim::SetAcLine(kOff);
    sim::SetBatteryPercent(c.percent);
    StartTouch();
    // The start's signal post, then one per time-out.
    ASSERT_TRUE(frame->PumpUntil([&] { return Signals() >= 61; }, 60000));
    // Tips follow the signal post of their time-out, so the pump can stop at signal 61 with the
    // tips of time-out 60 still to come. Ending the monitor first and then draining the queue
    // collects them.
    touch.reset();
    frame->PumpFor(0);

    std::vector<TipsAt> seen;
    // Counts signal posts, the start's included, so a tip seen at count 11 belongs to time-out 10.
    // That is why tick - 1 is stored and counts below 2 are skipped.
    unsigned tick = 0;
    bool lowBatteryNotice = false;
    for (const biztest::Record& r : frame->records) {
        if (r.message == WM_STATUS_NOTIFY && r.wParam == STATUS_SIGNAL) {
            ++tick;
            continue;
        }
        if (r.message != WM_MODULE_NOTIFY || tick < 2 || tick > 61) continue;
        if (r.wParam == FRAME_LOW_BATTERY) {
            EXPECT_EQ(r.lParam, 0);
            lowBatteryNotice = true;
            continue;
        }
        ASSERT_EQ(r.wParam, MAKEWPARAM(104, TIP_TAG));
        EXPECT_TRUE(lowBatteryNotice) << "each tip follows FRAME_LOW_BATTERY";
        lowBatteryNotice = false;
        if (seen.empty() || seen.back().tick != tick - 1) seen.push_back({tick - 1, {}});
        // The matching constant is stored, not the received text, so the vectors can later be
        // compared by pointer. A text that matches none of the three adds nothing and shows up as
        // a list that is too short.
        for (const wchar_t* t : {kTip5, kTip3, kTip1})
            if (r.text == t) seen.back().texts.push_back(t);
    }
    ASSERT_EQ(seen.size(), c.tips.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].tick, c.tips[i].tick);
        EXPECT_EQ(seen[i].texts, c.tips[i].texts) << "at time-out " << seen[i].tick;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LowBatteryTips, ::testing::ValuesIn(kWarningCases),
                         [](const ::testing::TestParamInfo<WarningCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

class SignalAndNetwork : public PowerMonitor {};

TEST_F(SignalAndNetwork, TheSignalIsPostedAtStartAndAfterEveryCheck) {
    oslayer::clock::SetManual(true);
    ASSERT_EQ(CZrNetControl::SetNetworkType(1), 1);
    sim::SetModulePower(L"HSC1:", true);
    sim::SetWlanRssi(-55);
    int strong = CZrNetControl::GetSignStrength();
    StartTouch();
    ASSERT_TRUE(frame->PumpUntil([&] { return Signals() == 1; }));
    EXPECT_EQ(frame->Of(WM_STATUS_NOTIFY, STATUS_SIGNAL)[0].lParam, strong);

    sim::SetWlanRssi(std::nullopt);
    int none = CZrNetControl::GetSignStrength();
    // If both strengths were equal, the later checks could not tell a fresh reading from a
    // repeated one.
    ASSERT_NE(none, strong);
    // A time-out, however late the thread began to wait for it.
    ASSERT_TRUE(frame->PumpUntil([&] {
        if (Signals() >= 2) return true;
        // One large step could pass before the thread starts waiting and be lost to it, so the
        // clock moves in small steps until the second post arrives.
        oslayer::clock::Advance(100);
        return false;
    }));
    EXPECT_EQ(frame->Of(WM_STATUS_NOTIFY, STATUS_SIGNAL)[1].lParam, none);
    // A power notice is checked the same way.
    sim::SetBatteryPercent(55);
    ASSERT_TRUE(frame->PumpUntil([&] { return Signals() >= 3; }));
    EXPECT_EQ(frame->Of(WM_STATUS_NOTIFY, STATUS_SIGNAL)[2].lParam, none);
}

TEST_F(SignalAndNetwork, AFailedNetworkStartGivesATip) {
    CZrMcConfig::SetIntValue(17, 2);
    sim::SetDefaultRoute(false);
    sim::SetDialOutcome(ERROR_PORT_NOT_AVAILABLE, 0);
    // Runs on the test's own thread with no monitor started, so the tip is already queued when it
    // returns and a zero-length pump is enough.
    CThreadTouch::InitNetConfig(frame->Handle());
    frame->PumpFor(0);
    std::vector<biztest::Record> tips = frame->Of(WM_MODULE_NOTIFY, MAKEWPARAM(104, TIP_TAG));
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].text, L"打开GPRS失败！尝试手动设置！");
}

TEST_F(SignalAndNetwork, AWorkingNetworkGivesNoTip) {
    CZrMcConfig::SetIntValue(17, 1);
    sim::SetWlanInRange(true);
    CThreadTouch::InitNetConfig(frame->Handle());
    frame->PumpFor(0);
    EXPECT_TRUE(frame->Of(WM_MODULE_NOTIFY).empty());
    // An empty record list alone would also fit a call that did nothing; the two log lines show
    // that the target was set and that selecting network type 1 returned 1.
    std::string log = biztest::LogText();
    EXPECT_NE(log.find("[DEBUG][CThreadTouch] SetTargetIP(127.0.0.1) "), std::string::npos);
    EXPECT_NE(log.find("[DEBUG][CZrNetControl] SetNetworkType(1) 1!"), std::string::npos);
}

}  // namespace
