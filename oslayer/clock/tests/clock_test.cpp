// The virtual clock: scale, manual stepping, tick wrap, performance counter.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>

#include "kernel/tests/child_process.h"

#include "oslayer/clock.h"
#include "oslayer/kernel.h"

using namespace oslayer;

// Checks how virtual time moves: by Advance alone in manual mode, otherwise with real time
// multiplied by a scale. Mode, scale and forced tick count belong to the whole process, so each
// test sets the mode it needs, and those that change the scale return it to 1.0. The environment
// is tested in a fresh process, which reports its starting scale through the exit code.
TEST(VirtualClock, ManualModeStandsStillUntilAdvanced) {
    clock::SetManual(true);
    EXPECT_TRUE(clock::IsManual());
    uint64_t start = clock::NowMs();
    DWORD tick = GetTickCount();
    LARGE_INTEGER before{}, after{}, frequency{};
    QueryPerformanceCounter(&before);
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(clock::NowMs(), start);
    clock::Advance(1500);
    QueryPerformanceCounter(&after);
    EXPECT_EQ(clock::NowMs(), start + 1500);
    EXPECT_EQ(GetTickCount() - tick, 1500u);
    // Multiplies before dividing so that counts below one full second are not lost.
    EXPECT_EQ((after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart, 1500);
    // Sleeping with nobody left to advance the clock would hang; zero never does.
    Sleep(0);
    clock::SetManual(false);
    EXPECT_FALSE(clock::IsManual());
    EXPECT_GE(clock::NowMs(), start + 1500);
}

TEST(VirtualClock, TickCountWrapsAtThirtyTwoBits) {
    clock::SetManual(true);
    clock::ForceTickCount(0xFFFFFF00u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
    uint64_t now = clock::NowMs();
    // 0xFFFFFF00 + 0x180 is 0x100000080, of which 32 bits keep 0x80.
    clock::Advance(0x180);
    EXPECT_EQ(GetTickCount(), 0x80u);
    // Elapsed time computed the usual unsigned way survives the wrap.
    EXPECT_EQ(GetTickCount() - 0xFFFFFF00u, 0x180u);
    // Waits use the 64-bit clock and are not upset by the wrap.
    EXPECT_EQ(clock::NowMs(), now + 0x180);
    // One tick short of the wrap, so the wait below crosses it. The clock must leave manual mode
    // first, or the timeout would never come.
    clock::ForceTickCount(0xFFFFFFFFu);
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    clock::SetManual(false);
    clock::SetScale(0.01);
    EXPECT_EQ(WaitForSingleObject(event, 100), WAIT_TIMEOUT);
    EXPECT_LT(GetTickCount(), 0x10000u);
    CloseHandle(event);
    clock::SetScale(1.0);
}

TEST(VirtualClock, ScaleSpeedsUpSleep) {
    clock::SetManual(false);
    clock::SetScale(0.01);
    EXPECT_DOUBLE_EQ(clock::Scale(), 0.01);
    DWORD tick = GetTickCount();
    auto real = std::chrono::steady_clock::now();
    Sleep(5000);
    EXPECT_GE(GetTickCount() - tick, 5000u);
    // 5000 virtual ms at 0.01 should take about 50 ms; two seconds leaves room for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - real, std::chrono::seconds(2));
    clock::SetScale(0);  // refused
    EXPECT_DOUBLE_EQ(clock::Scale(), 0.01);
    clock::SetScale(1.0);
}

TEST(VirtualClockChild, Run) {
    const char* role = kerneltest::ChildRole();
    if (!role) GTEST_SKIP() << "runs only as the second process of VirtualClock tests";
    // Adding 0.5 rounds, so 0.01 gives 1 even if the product falls just below it.
    _exit(static_cast<int>(clock::Scale() * 100 + 0.5));
}

TEST(VirtualClock, ScaleComesFromTheEnvironment) {
    const struct {
        const char* value;
        int scaleTimes100;
    } cases[] = {{"0.01", 1}, {"0.5", 50}, {"", 100}, {"fast", 100}, {"-2", 100}, {"0", 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(kerneltest::RunSelf("VirtualClockChild.Run", "scale", {std::string("TERMINAL_CLOCK_SCALE=") + c.value}),
                  c.scaleTimes100)
            << c.value;
    }
}
