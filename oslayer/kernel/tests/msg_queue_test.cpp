// CE message queues: two ends joined by name, waitable, bounded.
#include <cstring>
#include <string>

#include "kernel_test_util.h"

using namespace kerneltest;

namespace {

// Checks message queues whose read and write ends are opened separately and meet under one name.
// OpenEnd fills in the options and opens one end, and Write sends a string with a zero timeout by
// default, so a full queue fails at once instead of blocking the test. The tests follow messages
// from writer to reader for order, flags, size limits, blocking and the effect of a closed writer.
// Where an end has to block, it does so on a second thread whose exit code carries the result.
HANDLE OpenEnd(const wchar_t* name, bool read, DWORD maxMessages = 0, DWORD maxBytes = 64, DWORD flags = 0) {
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), flags, maxMessages, maxBytes, read ? TRUE : FALSE};
    return CreateMsgQueue(name, &options);
}

// Sends the bytes without a terminating zero, so readers have to rebuild the text from the byte
// count they get back. The const_cast is there because WriteMsgQueue takes a non-const pointer.
bool Write(HANDLE q, const std::string& text, DWORD timeout = 0, DWORD flags = 0) {
    return WriteMsgQueue(q, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()), timeout, flags);
}

}  // namespace

TEST(MsgQueue, NamedEndsConnectAndCarryMessagesInOrder) {
    Handle reader(OpenEnd(L"PowerNotify", true));
    Handle writer(OpenEnd(L"PowerNotify", false));
    ASSERT_NE(reader.h, nullptr);
    ASSERT_NE(writer.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(Write(writer, "first"));
    // Flagged as an alert but still read second, so the flag travels with the message and does not
    // move it ahead.
    ASSERT_TRUE(Write(writer, "second", 0, MSGQUEUE_MSGALERT));
    EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_OBJECT_0);

    char buffer[64] = {};
    // flags starts at 9 so that the 0 expected after the first read proves the call wrote it.
    DWORD read = 0, flags = 9;
    ASSERT_TRUE(ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, &flags));
    EXPECT_EQ(std::string(buffer, read), "first");
    EXPECT_EQ(flags, 0u);
    ASSERT_TRUE(ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, &flags));
    EXPECT_EQ(std::string(buffer, read), "second");
    EXPECT_EQ(flags, MSGQUEUE_MSGALERT);
    EXPECT_FALSE(ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, &flags));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));

    // Ends are one-way.
    EXPECT_FALSE(Write(reader, "x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(ReadMsgQueue(writer, buffer, sizeof buffer, &read, 0, &flags));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(MsgQueue, BlockedReaderWakesOnWriteAndTimesOutOnTheVirtualClock) {
    Handle reader(OpenEnd(L"Q", true));
    Handle writer(OpenEnd(L"Q", false));
    // The thread captures the plain handle by value, since Handle cannot be copied.
    HANDLE r = reader;
    HANDLE t = StartThread([r] {
        char buffer[16];
        DWORD read = 0, flags = 0;
        // The byte count becomes the exit code, with 0 for a failed read, so "abc" gives 3.
        return ReadMsgQueue(r, buffer, sizeof buffer, &read, INFINITE, &flags) ? read : 0u;
    });
    ASSERT_TRUE(BlockedAtLeast(1));
    Write(writer, "abc");
    WaitForSingleObject(t, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    EXPECT_EQ(code, 3u);

    // From here time moves only through Advance, so the 3000 ms read cannot end before the call
    // below.
    ManualClock manual;
    t = StartThread([r] {
        char buffer[16];
        DWORD read = 0, flags = 0;
        // The last error belongs to the thread that made the call, so it is fetched here and
        // handed out as the exit code.
        return ReadMsgQueue(r, buffer, sizeof buffer, &read, 3000, &flags) ? 0u : GetLastError();
    });
    ASSERT_TRUE(BlockedAtLeast(1));
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    oslayer::clock::Advance(3000);
    WaitForSingleObject(t, INFINITE);
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_TIMEOUT));
}

TEST(MsgQueue, SizesAreEnforced) {
    // The first end sets the limits: two messages of up to 8 bytes. The writer opens with other
    // values, yet its 9-byte message is refused.
    Handle reader(OpenEnd(L"Small", true, 2, 8));
    Handle writer(OpenEnd(L"Small", false));
    EXPECT_FALSE(Write(writer, "123456789"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(Write(writer, "12345678"));
    ASSERT_TRUE(Write(writer, "2"));
    // Full: the writer end is not signalled and a write times out.
    EXPECT_EQ(WaitForSingleObject(writer, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(Write(writer, "3"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));

    // A too small buffer keeps the message for the next read.
    char buffer[8];
    DWORD read = 0, flags = 0;
    EXPECT_FALSE(ReadMsgQueue(reader, buffer, 4, &read, 0, &flags));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The failed read reports the full message size, not the 4 bytes offered, so a caller can
    // learn how large a buffer it needs.
    EXPECT_EQ(read, 8u);

    // A blocked writer goes on when the reader makes room.
    HANDLE w = writer;
    // The queue holds its two messages, so this write blocks until the read below takes one out.
    // Its message then comes after "2".
    HANDLE t = StartThread([w] { return Write(w, "3", INFINITE) ? 1u : 0u; });
    ASSERT_TRUE(BlockedAtLeast(1));
    ASSERT_TRUE(ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, &flags));
    EXPECT_EQ(std::string(buffer, read), "12345678");
    WaitForSingleObject(t, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    EXPECT_EQ(code, 1u);
    ASSERT_TRUE(ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, &flags));
    EXPECT_EQ(std::string(buffer, read), "2");
    ASSERT_TRUE(ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, &flags));
    EXPECT_EQ(std::string(buffer, read), "3");
}

TEST(MsgQueue, ClosedWriterBreaksAnEmptyQueueUnlessAllowed) {
    for (DWORD flags : {0u, MSGQUEUE_ALLOW_BROKEN}) {
        SCOPED_TRACE(flags);
        Handle reader(OpenEnd(L"Broken", true, 0, 64, flags));
        // A plain HANDLE, because the writer has to be closed in the middle of the test and not at
        // scope end.
        HANDLE writer = OpenEnd(L"Broken", false);
        Write(writer, "last");
        CloseMsgQueue(writer);
        char buffer[8];
        DWORD read = 0, got = 0;
        // What was written before the close is still delivered.
        ASSERT_TRUE(ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, &got));
        EXPECT_FALSE(ReadMsgQueue(reader, buffer, sizeof buffer, &read, 0, &got));
        // With MSGQUEUE_ALLOW_BROKEN the empty queue merely times out; without it the reader
        // learns that the other end is gone.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(flags ? ERROR_TIMEOUT : ERROR_PIPE_NOT_CONNECTED));
    }
}

TEST(MsgQueue, UnnamedQueuesAreSeparate) {
    Handle a(OpenEnd(nullptr, false));
    Handle b(OpenEnd(nullptr, true));
    ASSERT_TRUE(Write(a, "x"));
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    // Differs from what OpenEnd passes by default only in the maximum message size of 0, which is
    // refused.
    MSGQUEUEOPTIONS bad{sizeof(MSGQUEUEOPTIONS), 0, 0, 0, TRUE};
    EXPECT_EQ(CreateMsgQueue(L"Bad", &bad), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
