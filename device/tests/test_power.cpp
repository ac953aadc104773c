// Module power as the GSM and WLAN exports drive it: the driver, the value in
// HKLM "ModuleMgr\CurState" and the settle time after each change.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "ZRDevice.h"
#include "oslayer/clock.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"
#include "oslayer/registry.h"

namespace {

namespace sim = oslayer::devicesim;

struct ModuleCase {
    const char* name;
    int (*enable)();
    int (*disable)();
    int (*status)();
    const wchar_t* driver;
    const wchar_t* value;
    uint64_t waitOnMs;
    uint64_t waitOffMs;
};

const ModuleCase kCases[] = {
    {"GSM", EnableGsmModule, DisableGsmModule, GetGsmPowerStatus, L"GPR1:", L"GSM", 3000, 1000},
    {"WLAN", EnableWlan, DisableWlan, GetWlanPowerStatus, L"HSC1:", L"WLAN", 10000, 10000},
    {"BT", BthPowerOn, BthPowerOff, nullptr, L"BCP1:", L"BT", 2000, 2000},  // no status export
};

// Whether a thread of this process is blocked (in a wait or sleep).
bool Sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Runs `call` on a thread while the manual clock is stepped; gives its
// result and the virtual time it took.
struct Timed {
    int result = 0;
    uint64_t elapsedMs = 0;
};

// The clock only moves while the call sleeps: on a loaded machine its own
// work (registry writes, say) takes real time that must not count.
Timed RunStepped(const std::function<int()>& call) {
    oslayer::clock::SetManual(true);
    std::atomic<bool> done{false};
    std::atomic<pid_t> tid{0};
    Timed timed;
    std::thread worker([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        uint64_t start = oslayer::clock::NowMs();
        timed.result = call();
        timed.elapsedMs = oslayer::clock::NowMs() - start;
        done = true;
    });
    while (!done) {
        if (tid && Sleeping(tid)) oslayer::clock::Advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    oslayer::clock::SetManual(false);
    return timed;
}

bool ReadState(const wchar_t* value, DWORD& out) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"ModuleMgr\\CurState", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = sizeof out;
    bool ok = RegQueryValueEx(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok && type == REG_DWORD;
}

bool StateKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"ModuleMgr\\CurState", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void ExpectStatus(const ModuleCase& c, int expected) {
    if (!c.status) return;
    EXPECT_EQ(c.status(), expected) << c.name;
}

// The settle time is a lower bound; the upper one allows for stepping.
void ExpectWait(uint64_t elapsed, uint64_t wait) {
    EXPECT_GE(elapsed, wait);
    EXPECT_LT(elapsed, wait + 900);
}

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class ModulePower : public ::testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override { sim::Boot(); }
};

TEST_P(ModulePower, OnAndOffDriveTheDriverWriteTheStateAndWait) {
    const ModuleCase& c = GetParam();
    ExpectStatus(c, 0);

    Timed on = RunStepped(c.enable);
    EXPECT_EQ(on.result, 1);
    ExpectWait(on.elapsedMs, c.waitOnMs);
    EXPECT_TRUE(sim::ModulePower(c.driver));
    DWORD state = 7;
    ASSERT_TRUE(ReadState(c.value, state));
    EXPECT_EQ(state, 1u);
    ExpectStatus(c, 1);

    Timed off = RunStepped(c.disable);
    EXPECT_EQ(off.result, 1);
    ExpectWait(off.elapsedMs, c.waitOffMs);
    EXPECT_FALSE(sim::ModulePower(c.driver));
    ASSERT_TRUE(ReadState(c.value, state));
    EXPECT_EQ(state, 0u);
    ExpectStatus(c, 0);
}

TEST_P(ModulePower, WithoutTheStateKeyTheModuleStillSwitchesAndNoKeyIsMade) {
    const ModuleCase& c = GetParam();
    ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, L"ModuleMgr\\CurState"), ERROR_SUCCESS);
    EXPECT_EQ(RunStepped(c.enable).result, 1);
    EXPECT_TRUE(sim::ModulePower(c.driver));
    EXPECT_FALSE(StateKeyExists());
}

TEST_P(ModulePower, AnAbsentDriverFailsAfterTheFullWaitButTheStateIsWritten) {
    const ModuleCase& c = GetParam();
    sim::SetDriverState(c.driver, sim::DriverState::Absent);
    Timed on = RunStepped(c.enable);
    EXPECT_EQ(on.result, 0);
    ExpectWait(on.elapsedMs, c.waitOnMs);
    DWORD state = 7;
    ASSERT_TRUE(ReadState(c.value, state));
    EXPECT_EQ(state, 1u);
    ExpectStatus(c, -1);
}

TEST_P(ModulePower, AFailingDriverGivesZeroAndAnUnreadableStatus) {
    const ModuleCase& c = GetParam();
    sim::SetDriverState(c.driver, sim::DriverState::Failing);
    EXPECT_EQ(RunStepped(c.enable).result, 0);
    ExpectStatus(c, -1);
}

// Each status query takes its module's lock, which a power change holds
// through its settle time.
TEST(ModulePowerLock, AStatusQueryWaitsWhileAPowerChangeOfItsModuleSettles) {
    sim::Boot();
    for (const ModuleCase& c : kCases) {
        if (!c.status) continue;
        oslayer::clock::SetManual(true);
        std::atomic<bool> enabled{false};
        std::thread enabler([&] {
            c.enable();
            enabled = true;
        });
        // The driver reports on once the change has been sent; the settle time runs.
        while (!sim::ModulePower(c.driver)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::atomic<int> status{-5};
        std::thread asker([&] { status = c.status(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(status.load(), -5) << c.name;
        while (!enabled) {
            oslayer::clock::Advance(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        enabler.join();
        asker.join();
        oslayer::clock::SetManual(false);
        EXPECT_EQ(status.load(), 1) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, ModulePower, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModuleCase>& info) { return std::string(info.param.name); });

}  // namespace
