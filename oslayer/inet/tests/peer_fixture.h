// Shared by the HTTP tests: the back-end peer and one session, connection
// and request against it.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/backend_peer.h"
#include "testsupport/device_root.h"
#include "windows.h"

namespace inet_tests {

using testsupport::BackendPeer;

// The smallest request envelope the peer dispatches (operType T_01).
inline const char kEnvelope[] =
    "jsonStr={\"reqData\":[{\"body\":\"{}\",\"pdaInfo\":\"{\\\"operType\\\":\\\"T_01\\\"}\\u000A\"}]}\r\n";

// The bytes the peer generates for {"size": n}.
inline std::string PeerBytes(size_t n) {
    std::string s(n, '\0');
    // The shifted term makes each block of 256 bytes differ from the one before, so a lost or
    // repeated block shows up. Byte 0 is 0, while byte 256 is (7936 + 1) & 0xFF = 1.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + (i >> 8)) & 0xFF);
    return s;
}

// Counts real time on the steady clock, so it still ends when a test has set the oslayer clock to
// manual. The condition is tested before the deadline, so one that already holds returns true
// without a sleep. It runs on the calling thread.
inline bool WaitFor(const std::function<bool()>& cond, int realMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Values are milliseconds, in the order connect, receive, send. A failed ASSERT leaves only this
// helper; the caller carries on.
inline void SetTimeouts(HINTERNET h, DWORD connect, DWORD receive, DWORD send) {
    ASSERT_TRUE(InternetSetOption(h, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof connect));
    ASSERT_TRUE(InternetSetOption(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive));
    ASSERT_TRUE(InternetSetOption(h, INTERNET_OPTION_SEND_TIMEOUT, &send, sizeof send));
}

// A derived fixture has to set peer before it calls Open, which asks the peer for its port.
class InetPeer : public ::testing::Test {
protected:
    // Closes child before parent and skips null handles, so a test that closes one itself must
    // also null it. The clock goes back to automatic here, or a test that took it over would stall
    // the ones after it.
    void TearDown() override {
        if (request) InternetCloseHandle(request);
        if (connection) InternetCloseHandle(connection);
        if (session) InternetCloseHandle(session);
        oslayer::clock::SetManual(false);
    }

    // Session with generous time-outs (the suite runs with a scaled clock),
    // a connection to the peer and one request.
    void Open(const char* verb, const char* path, const char* version = "HTTP/1.1", DWORD flags = 0,
              const char* host = "127.0.0.1") {
        // The handles are overwritten without being closed, so a test that calls Open twice closes
        // the first three in between.
        session = InternetOpenA("http sever", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        ASSERT_NE(session, nullptr);
        SetTimeouts(session, 600000, 600000, 600000);
        connection = InternetConnectA(session, host, static_cast<INTERNET_PORT>(peer->Port()), "", "",
                                      INTERNET_SERVICE_HTTP, 0, 0);
        ASSERT_NE(connection, nullptr);
        LPCSTR accept[] = {"text/*", nullptr};
        request = HttpOpenRequestA(connection, verb, path, version, nullptr, accept,
                                   flags | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES, 0);
        ASSERT_NE(request, nullptr);
    }

    BOOL PostEnvelope() {
        // The length leaves out the terminating null but counts the final CR LF.
        return HttpSendRequestA(request, nullptr, 0, const_cast<char*>(kEnvelope),
                                static_cast<DWORD>(strlen(kEnvelope)));
    }

    // A successful read of zero bytes marks the end of the body, and that zero is recorded in
    // sizes too. A failed read is reported without stopping the test, and what came before it is
    // returned.
    std::string ReadAll(DWORD piece, std::vector<DWORD>* sizes = nullptr) {
        std::string all;
        std::vector<char> buffer(piece);
        for (;;) {
            DWORD n = 0;
            if (!InternetReadFile(request, buffer.data(), piece, &n)) {
                ADD_FAILURE() << "InternetReadFile failed " << GetLastError();
                break;
            }
            if (sizes) sizes->push_back(n);
            if (n == 0) break;
            all.append(buffer.data(), n);
        }
        return all;
    }

    DWORD Status() {
        DWORD status = 0;
        DWORD length = sizeof status;
        // EXPECT, because ASSERT cannot be used in a function that returns a value. The number
        // flag makes the answer a DWORD instead of text.
        EXPECT_TRUE(HttpQueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr));
        return status;
    }

    std::string Header(DWORD level) {
        char buffer[512];
        DWORD length = sizeof buffer;
        // A failure comes back as text a test can compare, such as <12150> for a header that is
        // not there.
        if (!HttpQueryInfoA(request, level, buffer, &length, nullptr)) return "<" + std::to_string(GetLastError()) + ">";
        return std::string(buffer, length);
    }

    std::unique_ptr<BackendPeer> peer;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
};

}  // namespace inet_tests
