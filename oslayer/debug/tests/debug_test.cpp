/*
 * Checks the two outlets of OutputDebugString, the in-memory trace shared by the process, which is
 * therefore cleared first, and stderr.
 */
#include <gtest/gtest.h>

#include "oslayer/debug.h"

TEST(DebugTrace, KeepsLinesInOrderUntilCleared) {
    oslayer::debug::ClearTrace();
    OutputDebugString(L"first\n");
    OutputDebugString(L"登录 second");
    OutputDebugString(nullptr);
    auto trace = oslayer::debug::Trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], L"first\n");
    EXPECT_EQ(trace[1], L"登录 second");
    oslayer::debug::ClearTrace();
    EXPECT_TRUE(oslayer::debug::Trace().empty());
}

TEST(DebugTrace, EchoesToStderrWhenAsked) {
    setenv("TERMINAL_TRACE", "1", 1);
    testing::internal::CaptureStderr();
    OutputDebugString(L"to stderr é");
    std::string err = testing::internal::GetCapturedStderr();
    // The single wide character becomes two UTF-8 bytes, and the missing newline is added.
    EXPECT_EQ(err, "to stderr \xC3\xA9\n");
}
