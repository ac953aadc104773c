// Time-outs on the virtual clock, cancelling from another thread and the
// transport failures the callers tell apart by their error numbers.
#include "peer_fixture.h"

namespace inet_tests {
namespace {

// Receive time-outs run on the virtual clock, set on the session (as the
// request engine does) or on the request (as the downloaders do).
TEST_F(InetPeer, SilentServerTimesOutOnTheScaledClock) {
    // The peer's delay is in real seconds, so its answer cannot arrive within the 20 s allowed
    // below.
    peer = std::make_unique<BackendPeer>(R"({"routes": {"/slow": {"delay": 600, "body": "late"}}})");
    for (bool onRequest : {false, true}) {
        SCOPED_TRACE(onRequest ? "set on the request" : "set on the session");
        Open("POST", "/slow");
        // 120 s of virtual time in 120 ms.
        oslayer::clock::SetScale(0.001);
        // 120000 virtual milliseconds times 0.001 is 120 ms of real waiting.
        SetTimeouts(onRequest ? request : session, 120000, 120000, 120000);
        auto start = std::chrono::steady_clock::now();
        SetLastError(0);
        EXPECT_FALSE(PostEnvelope());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
        // Measured on the real clock: a time-out that ignored the scale would take 120 s and fail
        // here, while a slow machine still has plenty of room.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
        InternetCloseHandle(session);
        // The second round opens a whole new chain, so the time-outs set on the first session
        // cannot carry over to the request case.
        request = connection = session = nullptr;
    }
}

// The counterpart of the time-out test: a delay shorter than the scaled limit must not end the
// wait. At this scale the limit of 120 s lasts 1.2 s of real time, six times the peer's delay.
TEST_F(InetPeer, AnswerWithinTheTimeOutCompletes) {
    peer = std::make_unique<BackendPeer>(R"({"routes": {"/late": {"delay": 0.2, "body": "in time"}}})");
    Open("POST", "/late");
    // 0.2 s of real waiting is 20 s of virtual time, well inside 120 s.
    oslayer::clock::SetScale(0.01);
    SetTimeouts(session, 120000, 120000, 120000);
    ASSERT_TRUE(PostEnvelope()) << GetLastError();
    EXPECT_EQ(ReadAll(1023), "in time");
}

// With the clock in manual mode virtual time moves only through Advance, so the test can check
// both sides of the 120 s limit without waiting for it. The peer never answers, which leaves the
// time-out as the expected way out.
TEST_F(InetPeer, ManualClockDecidesWhenTheWaitEnds) {
    peer = std::make_unique<BackendPeer>(R"({"routes": {"/slow": {"hang": true}}})");
    Open("POST", "/slow");
    SetTimeouts(request, 120000, 120000, 120000);
    oslayer::clock::SetManual(true);
    std::atomic<bool> finished{false};
    // Plain variables are enough for the results: the sender writes them before it sets the atomic
    // flag, and they are read only after join.
    BOOL ok = TRUE;
    DWORD error = 0;
    std::thread sender([&] {
        ok = PostEnvelope();
        // The last error belongs to the thread that made the call, so it has to be fetched here
        // and not in the test's thread.
        error = GetLastError();
        finished = true;
    });
    // The request must have reached the peer before the clock moves; time advanced earlier might
    // not count towards the wait for the answer.
    ASSERT_TRUE(WaitFor([&] { return peer->Records().size() == 1; }));
    oslayer::clock::Advance(119000);
    // A real pause, giving a sender that wrongly woke at 119 s the time to set the flag before it
    // is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(finished);
    // 119000 + 2000 = 121000 ms, just past the limit of 120000.
    oslayer::clock::Advance(2000);
    EXPECT_TRUE(WaitFor([&] { return finished.load(); }));
    sender.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
}

TEST_F(InetPeer, ConnectionRefused) {
    peer = std::make_unique<BackendPeer>();
    // A loopback port nobody listens on.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one. The socket is bound but
    // never put into listening.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    // Reads back which port the system picked; it is still in network byte order.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);

    session = InternetOpen(L"Telvane", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // Ten minutes, so that the error seen below comes from the refusal and not from a time-out.
    SetTimeouts(session, 600000, 600000, 600000);
    // InternetConnect takes the port in host byte order, hence ntohs.
    connection = InternetConnect(session, L"127.0.0.1", ntohs(a.sin_port), nullptr, nullptr, INTERNET_SERVICE_HTTP,
                                 0, 0);
    LPCWSTR accept[] = {L"*/*", nullptr};
    request = HttpOpenRequest(connection, L"GET", L"/x", L"HTTP/1.0", nullptr, accept, INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(request, nullptr);
    SetLastError(0);
    // The handles open without trouble although nothing listens; the failure appears when the
    // request is sent.
    EXPECT_FALSE(HttpSendRequest(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
}

TEST_F(InetPeer, NamesResolveOnlyThroughTheHostTable) {
    peer = std::make_unique<BackendPeer>(R"({"routes": {"/n": {"body": "named"}}})");
    oslayer::inet::SetHostTable({{"backend.test", "127.0.0.1"}});
    // The table holds the name in lower case, so this also shows that the lookup ignores case.
    Open("GET", "/n", "HTTP/1.1", 0, "BACKEND.test");
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0)) << GetLastError();
    EXPECT_EQ(ReadAll(64), "named");
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    // The session stays open, as the two connections below are made from it.
    request = connection = nullptr;

    // A name missing from the table. The error is expected from the send, which is where the
    // lookup shows its result.
    connection = InternetConnectA(session, "unknown.test", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    request = HttpOpenRequestA(connection, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
    SetLastError(0);
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_NAME_NOT_RESOLVED));
    // The table is set through a free function and not on a handle, so closing handles would not
    // undo it.
    oslayer::inet::ClearHostTable();
    InternetCloseHandle(request);
    InternetCloseHandle(connection);

    // An action whose host was never set.
    connection = InternetConnectA(session, "", 0, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    // An empty host is accepted here and still gives a handle; only the send reports that it
    // cannot be resolved.
    ASSERT_NE(connection, nullptr);
    request = HttpOpenRequestA(connection, "POST", "/jvt-pda-itf/pdahttpservice", nullptr, nullptr, nullptr, 0, 0);
    EXPECT_FALSE(PostEnvelope());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_NAME_NOT_RESOLVED));
}

// Closing any handle of the chain from another thread releases a read that
// waits on a server that stopped sending.
TEST_F(InetPeer, CloseFromAnotherThreadCancelsABlockedRead) {
    // The peer sends 10 of the 16 bytes and then goes quiet with the connection open.
    peer = std::make_unique<BackendPeer>(R"({"routes": {"/stall": {"stallAfter": 10, "body": "0123456789abcdef"}}})");
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        Open("GET", "/stall");
        ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
        char buffer[16];
        DWORD n = 0;
        // Takes exactly the bytes that were sent, so the reader's request for the other 6 has to
        // wait.
        ASSERT_TRUE(InternetReadFile(request, buffer, 10, &n));
        ASSERT_EQ(n, 10u);

        std::atomic<bool> finished{false};
        BOOL ok = TRUE;
        DWORD error = 0;
        // The handle is copied into the thread, which then does not depend on the request member
        // while the test closes handles.
        std::thread reader([&, r = request] {
            DWORD got = 0;
            ok = InternetReadFile(r, buffer, 6, &got);
            error = GetLastError();
            finished = true;
        });
        // Gives the reader time to enter its read; if it had already finished, the close would
        // have nothing to cancel.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(finished);
        // Round 0 closes the request, 1 the connection and 2 the session; the last two must reach
        // the request below them.
        HINTERNET target = which == 0 ? request : which == 1 ? connection : session;
        EXPECT_TRUE(InternetCloseHandle(target));
        EXPECT_TRUE(WaitFor([&] { return finished.load(); }));
        reader.join();
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));

        // The closed handle and those under it are gone.
        DWORD got = 0;
        EXPECT_FALSE(InternetReadFile(request, buffer, 6, &got));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // Some of these handles went with the target already, so the results are not checked; in
        // round 0 the connection and session are still open and need closing.
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
        InternetCloseHandle(session);
        request = connection = session = nullptr;
    }
}

// The same cancelling for a call that waits for the answer's headers rather than for body data.
// The peer takes the request and never replies, so only the close can release the sender.
TEST_F(InetPeer, CloseFromAnotherThreadCancelsABlockedSend) {
    peer = std::make_unique<BackendPeer>(R"({"routes": {"/hang": {"hang": true}}})");
    Open("POST", "/hang");
    std::atomic<bool> finished{false};
    BOOL ok = TRUE;
    DWORD error = 0;
    std::thread sender([&] {
        ok = PostEnvelope();
        error = GetLastError();
        finished = true;
    });
    // One record means the peer has the whole request, so the close meets a sender that waits for
    // the answer.
    ASSERT_TRUE(WaitFor([&] { return peer->Records().size() == 1; }));
    EXPECT_TRUE(InternetCloseHandle(request));
    request = nullptr;
    EXPECT_TRUE(WaitFor([&] { return finished.load(); }));
    sender.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
}

// An exchange that ended early (read in part and closed, cancelled, timed
// out) hands nothing on to the next one, while exchanges that ended cleanly
// go on sharing the connection the server keeps.
TEST_F(InetPeer, AnExchangeEndedEarlyLeavesNothingForTheNext) {
    peer = std::make_unique<BackendPeer>(
        R"({"keepAlive": true, "files": {"/big": {"size": 300000}}, "routes": {"/k": {"body": "kept"},)"
        R"( "/stall": {"stallAfter": 10, "body": "0123456789abcdef"}, "/slow": {"delay": 600, "body": "late"}}})");
    // Closes from the request up to the session and skips null handles, because an ending may have
    // closed its request already.
    auto closeAll = [&] {
        for (HINTERNET* h : {&request, &connection, &session}) {
            if (*h) InternetCloseHandle(*h);
            *h = nullptr;
        }
    };
    // One complete exchange. The length and body are checked exactly, so leftover bytes from an
    // earlier "/big" or "/stall" answer would show up here.
    auto normal = [&] {
        Open("GET", "/k");
        ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0)) << GetLastError();
        EXPECT_EQ(Status(), 200u);
        EXPECT_EQ(Header(HTTP_QUERY_CONTENT_LENGTH), "4");
        EXPECT_EQ(ReadAll(64), "kept");
        closeAll();
    };
    // The client ports of the last two exchanges the peer saw.
    auto lastTwoShareAConnection = [&] {
        std::vector<std::string> records = peer->Records();
        if (records.size() < 2) return false;
        auto port = [](const std::string& r) {
            size_t at = r.find("\"clientPort\": ");
            // 14 is the length of the searched text with its quotes, colon and space, so the
            // number starts right after it.
            return at == std::string::npos ? -1L : std::strtol(r.c_str() + at + 14, nullptr, 10);
        };
        // Each new connection gets its own client port, so equal ports in two records mean that
        // both requests used one connection.
        return port(records[records.size() - 1]) == port(records[records.size() - 2]);
    };
    // Kept so that the time-out ending can put the clock's scale back.
    const double scale = oslayer::clock::Scale();
    char buffer[16];
    const std::function<void()> endings[] = {
        [&] {  // read in part, then closed
            Open("GET", "/big");
            ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
            DWORD n = 0;
            // Leaves 299990 bytes of the answer unread when the handles are closed.
            ASSERT_TRUE(InternetReadFile(request, buffer, 10, &n));
            EXPECT_EQ(n, 10u);
        },
        [&] {  // cancelled while it waits for the rest of the body
            Open("GET", "/stall");
            ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
            DWORD n = 0;
            // Uses up what the peer sends before it stalls, so the reader below has to block.
            ASSERT_TRUE(InternetReadFile(request, buffer, 10, &n));
            std::atomic<bool> finished{false};
            DWORD error = 0;
            std::thread reader([&, r = request] {
                DWORD got = 0;
                InternetReadFile(r, buffer, 6, &got);
                error = GetLastError();
                finished = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            InternetCloseHandle(request);
            request = nullptr;
            EXPECT_TRUE(WaitFor([&] { return finished.load(); }));
            reader.join();
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
        },
        [&] {  // timed out waiting for the answer
            Open("POST", "/slow");
            oslayer::clock::SetScale(0.001);
            SetTimeouts(session, 120000, 120000, 120000);
            SetLastError(0);
            EXPECT_FALSE(PostEnvelope());
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
            // Restored before the next plain exchanges, which would otherwise run with time-outs a
            // thousandth as long.
            oslayer::clock::SetScale(scale);
        },
    };
    int which = 0;
    for (const auto& ending : endings) {
        SCOPED_TRACE(which++);
        // Two clean exchanges first, so that a kept connection exists when the early ending
        // begins.
        normal();
        normal();
        EXPECT_TRUE(lastTwoShareAConnection());
        ending();
        closeAll();
        normal();
        normal();
        // Compares the two exchanges after the ending with each other. They need not use the
        // connection from before it, which may have been dropped.
        EXPECT_TRUE(lastTwoShareAConnection());
    }
}

TEST_F(InetPeer, ServerThatClosesOrOmitsTheLength) {
    peer = std::make_unique<BackendPeer>(
        R"({"routes": {"/close": {"close": true}, "/nolength": {"noContentLength": true, "body": "until the end"}}})");
    // The peer closes without sending any answer, which is reported as an invalid response and not
    // as a lost connection.
    Open("POST", "/close");
    SetLastError(0);
    EXPECT_FALSE(PostEnvelope());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_INVALID_SERVER_RESPONSE));
    // The connection handle stays open and carries the second request, even after the failed
    // exchange.
    InternetCloseHandle(request);

    LPCSTR accept[] = {"*/*", nullptr};
    request = HttpOpenRequestA(connection, "GET", "/nolength", "HTTP/1.0", nullptr, accept, 0, 0);
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    // Header gives the error number in angle brackets when the query fails, so this checks for a
    // missing header.
    EXPECT_EQ(Header(HTTP_QUERY_CONTENT_LENGTH), "<" + std::to_string(ERROR_HTTP_HEADER_NOT_FOUND) + ">");
    // Without a length the body ends where the server closes the connection. The 13 characters
    // come in reads of at most 4.
    EXPECT_EQ(ReadAll(4), "until the end");
}

}  // namespace
}  // namespace inet_tests
