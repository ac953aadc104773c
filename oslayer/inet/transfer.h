// Internal to the layer: one HTTP exchange driven over libcurl's multi
// interface by the thread that calls into the request, with time-outs on the
// virtual clock.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "oslayer/types.h"

namespace oslayer::inet {

struct TransferSetup {
    std::string url;
    std::string verb;
    bool http10 = false;
    std::vector<std::string> headerLines;  // in curl's form ("Name: value", "Name:" drops one)
    std::string body;
    bool sendsBody = false;
    std::string agent;
    DWORD accessType = 0;
    std::string proxy;
    std::string proxyBypass;
    std::vector<std::string> resolve;  // curl's "host:port:address" entries
    std::string caFile;
    DWORD connectMs = 0;  // 0 or INFINITE: no limit
    DWORD sendMs = 0;
    DWORD receiveMs = 0;
};

class Transfer {
public:
    Transfer(TransferSetup setup, const std::atomic<bool>& cancelled);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Starts the exchange and waits for the response headers: 0 or an error.
    DWORD Start();
    // Fills `buffer` until `size` bytes or the end of the body: 0 (with
    // `got` possibly 0 at the end) or an error once nothing is left.
    DWORD Read(char* buffer, size_t size, size_t& got);
    // Bytes readable now; waits for some when none are: 0 or an error.
    DWORD Available(size_t& count);
    // Any thread: makes a blocked call look at the cancel flag again.
    void Wake();

    bool HeadersDone() const { return headersDone_; }
    long Status() const { return status_; }
    const std::string& StatusLine() const { return statusLine_; }
    const std::vector<std::string>& HeaderLines() const { return headerLines_; }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
    static int OnConnected(void* self, char* connIp, char* localIp, int connPort, int localPort);

    DWORD Configure();
    // Drives the exchange until `ready` holds: 0, or the error that ended it
    // (cancel, time-out, transport failure).
    DWORD Pump(const std::function<bool()>& ready);
    void Abort(DWORD error);
    void Touch();
    size_t Unread() const { return body_.size() - bodyPos_; }
    void ResumeIfRoom();

    TransferSetup setup_;
    const std::atomic<bool>& cancelled_;
    // A call drives the exchange: only then has a cancel anything to wake.
    std::atomic<bool> pumping_{false};
    std::mutex multiMutex_;  // guards multi_ for Wake
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    curl_slist* resolveList_ = nullptr;
    bool added_ = false;
    char curlError_[CURL_ERROR_SIZE] = {};

    uint64_t startMs_ = 0;
    uint64_t lastActivityMs_ = 0;
    bool connected_ = false;
    bool uploadDone_ = false;
    curl_off_t uploaded_ = 0;

    bool headersDone_ = false;
    long status_ = 0;
    std::string statusLine_;
    std::vector<std::string> headerLines_;

    std::string body_;
    size_t bodyPos_ = 0;
    bool paused_ = false;

    bool done_ = false;
    DWORD error_ = 0;
    bool finishedOk_ = false;  // curl reported the exchange done without error
};

// The error number of a failed exchange.
DWORD MapCurlError(CURLcode code, long verifyResult);

}  // namespace oslayer::inet
