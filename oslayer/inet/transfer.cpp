/*
 * Runs one HTTP exchange through curl's multi interface on the thread that calls in. Start has to
 * come first: it takes handles from a shared pool, sets the options and pumps until the final
 * headers are in. Read and Available pump on as the body is wanted. While pumping, curl calls back
 * into OnHeader, OnBody, OnProgress and OnConnected, which fill the header list and body buffer
 * and set the flags that tell the pump which time-out applies. Another thread cancels by setting
 * the shared flag and then calling Wake. The destructor returns the handles to the pool or frees
 * them.
 */
#include "inet/transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "oslayer/clock.h"
#include "oslayer/inet.h"
#include "oslayer/kernel.h"

namespace oslayer::inet {
namespace {

// A caller that stops reading holds the server back at this much buffered.
constexpr size_t kMaxBuffered = 64 * 1024;
// Longest real wait between looks at the clock and the cancel flag.
constexpr long kSliceMs = 50;
// A manual clock may jump at any moment and gives no real time to wait for, so it is looked at
// more often.
constexpr long kManualSliceMs = 5;

// Runs once per process however many threads start exchanges, and before the first handle is made.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Multi handles kept between exchanges with the connections they hold, so a
// server that keeps its connection open is not connected to again. A handle
// whose exchange named a host-table address is not kept: curl keeps such
// addresses in the handle for good. The easy handle of an exchange that
// finished cleanly is kept with its multi handle (reset, with its buffers);
// one that was aborted, cancelled or timed out is never used again.
constexpr size_t kIdleMultis = 4;

// Whoever holds the pair owns it: it is either in the pool or with one exchange. The easy handle
// may be null, and Start then makes a new one.
struct Kept {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
};

// The mutex is never deleted, so an exchange that is destroyed while the process exits can still
// lock it. The same goes for the pool below.
std::mutex& PoolLock() {
    static auto* m = new std::mutex;
    return *m;
}

// Callers hold PoolLock for as long as they use the reference.
std::vector<Kept>& Pool() {
    static auto* pool = new std::vector<Kept>;
    return *pool;
}

// Takes the pair returned last. With an empty pool the new multi handle may be null if curl is out
// of memory; Start checks for that.
Kept TakeHandles() {
    {
        std::lock_guard<std::mutex> lock(PoolLock());
        if (!Pool().empty()) {
            Kept k = Pool().back();
            Pool().pop_back();
            return k;
        }
    }
    return Kept{curl_multi_init(), nullptr};
}

// Takes over ownership. If four pairs are already waiting, a fifth is freed like one that is not
// to be kept.
void GiveBack(Kept k, bool keep) {
    if (keep) {
        std::lock_guard<std::mutex> lock(PoolLock());
        if (Pool().size() < kIdleMultis) {
            Pool().push_back(k);
            return;
        }
    }
    if (k.easy) curl_easy_cleanup(k.easy);
    curl_multi_cleanup(k.multi);
}

// Both 0 and INFINITE mean that the phase has no time-out.
bool Limited(DWORD ms) { return ms != 0 && ms != INFINITE; }

// Hosts a terminal never reaches through a proxy.
std::string NoProxyList(const std::string& extra) {
    std::string list = "localhost,127.0.0.1,::1";
    if (!extra.empty()) list += "," + extra;
    return list;
}

std::string BypassToCurl(const std::string& bypass) {
    std::string out;
    std::string item;
    auto flush = [&] {
        if (item.empty()) return;
        if (item == "<local>") item = "localhost,127.0.0.1,::1";
        if (!out.empty()) out += ",";
        out += item;
        item.clear();
    };
    for (char c : bypass) {
        if (c == ';' || c == ',' || c == ' ') {
            flush();
        } else {
            item += c;
        }
    }
    // The last item has no separator behind it.
    flush();
    return out;
}

}  // namespace

// Gives 0 for success. The verify result matters only when the peer's certificate was refused: 10
// becomes the date error, while 20, an issuer that was not found, falls to the default and becomes
// the authority error.
DWORD MapCurlError(CURLcode code, long verifyResult) {
    switch (code) {
    case CURLE_OK: return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    // The connection closed before the announced length had arrived.
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_PEER_FAILED_VERIFICATION:
        switch (verifyResult) {
        case 0:   // the chain was fine: curl's own name check failed
        case 1:   // curl's name check failed before the chain result was kept
        case 62:  // host name mismatch
            return ERROR_INTERNET_SEC_CERT_CN_INVALID;
        case 9:   // not yet valid
        case 10:  // expired
            return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
        default: return ERROR_INTERNET_INVALID_CA;
        }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// Keeps a reference to the flag, so the caller's flag has to outlive the exchange.
Transfer::Transfer(TransferSetup setup, const std::atomic<bool>& cancelled)
    : setup_(std::move(setup)), cancelled_(cancelled) {}

Transfer::~Transfer() {
    {
        std::lock_guard<std::mutex> lock(multiMutex_);
        // Detached before it is reset or freed. The flag added_ stays set, so an exchange that was
        // still running does not count as clean below.
        if (multi_ && easy_ && added_) curl_multi_remove_handle(multi_, easy_);
        // Only a handle curl reported done with, its body read to the end,
        // carries nothing of its exchange once reset.
        bool clean = finishedOk_ && !added_ && Unread() == 0 && !paused_;
        if (easy_ && clean && multi_) {
            // Drops the options, which point at this object, its body and its header lists, but
            // keeps the handle itself for the next exchange.
            curl_easy_reset(easy_);
        } else if (easy_) {
            curl_easy_cleanup(easy_);
            easy_ = nullptr;
        }
        if (multi_) {
            GiveBack(Kept{multi_, easy_}, setup_.resolve.empty());
        } else if (easy_) {
            curl_easy_cleanup(easy_);
        }
        multi_ = nullptr;
        easy_ = nullptr;
    }
    // Freed last, because curl uses the lists without copying them until the handle is reset or
    // freed.
    curl_slist_free_all(headerList_);
    curl_slist_free_all(resolveList_);
}

void Transfer::Wake() {
    // Called after the cancel flag was set: a call that starts pumping later
    // sees the flag before it waits. A wake-up nobody waits for would stay
    // in the pooled multi handle and cut the next exchange's first wait short.
    if (!pumping_) return;
    // Keeps the destructor from giving the multi handle away during the call. Waking is the one
    // multi operation curl allows from another thread.
    std::lock_guard<std::mutex> lock(multiMutex_);
    if (multi_) curl_multi_wakeup(multi_);
}

// Restarts the send and receive limits, on the oslayer clock so that they follow its scale and
// manual mode.
void Transfer::Touch() { lastActivityMs_ = oslayer::clock::NowMs(); }

DWORD Transfer::Configure() {
    CURL* e = easy_;
    curl_easy_setopt(e, CURLOPT_URL, setup_.url.c_str());
    // Keeps curl from using signals for time-outs, which would not suit a process with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, curlError_);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, setup_.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    // A redirect reaches the caller as an ordinary response.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // A connection the server keeps open serves the next request to it, as
    // the platform's HTTP library does; one it closes is not used again.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!setup_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, setup_.caFile.c_str());
    if (!setup_.agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, setup_.agent.c_str());

    switch (setup_.accessType) {
    // The option is set for direct access too, since curl would otherwise look for a proxy in the
    // environment.
    case INTERNET_OPEN_TYPE_DIRECT: curl_easy_setopt(e, CURLOPT_PROXY, ""); break;
    case INTERNET_OPEN_TYPE_PROXY:
        curl_easy_setopt(e, CURLOPT_PROXY, setup_.proxy.c_str());
        curl_easy_setopt(e, CURLOPT_NOPROXY, NoProxyList(BypassToCurl(setup_.proxyBypass)).c_str());
        break;
    default: {
        // Setting the option replaces curl's own reading of these variables, so their value is
        // merged in here. The lower-case name wins.
        const char* envNoProxy = getenv("no_proxy");
        if (!envNoProxy) envNoProxy = getenv("NO_PROXY");
        curl_easy_setopt(e, CURLOPT_NOPROXY, NoProxyList(envNoProxy ? envNoProxy : "").c_str());
        break;
    }
    }

    for (const auto& line : setup_.headerLines) headerList_ = curl_slist_append(headerList_, line.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_);
    for (const auto& entry : setup_.resolve) resolveList_ = curl_slist_append(resolveList_, entry.c_str());
    if (resolveList_) curl_easy_setopt(e, CURLOPT_RESOLVE, resolveList_);

    const std::string& verb = setup_.verb;
    if (setup_.sendsBody) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(setup_.body.size()));
        // curl keeps only the pointer, so the body in setup_ must stay unchanged until the
        // exchange ends. The size is given separately, so the body may contain null bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, setup_.body.data());
        // Replaces only the word in the request line; the body is still sent as for a POST.
        if (verb != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
    } else if (verb == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (verb == "HEAD") {
        // Tells curl that no body follows the headers, whatever length they announce.
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // Without this curl would not call the progress function, which is what notices the end of the
    // upload.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
    return 0;
}

// Returns 0 once the final headers are in; the body may still be on its way. An HTTP error status
// is not a failure here.
DWORD Transfer::Start() {
    GlobalInit();
    if (cancelled_) return ERROR_INTERNET_OPERATION_CANCELLED;
    {
        // Wake reads multi_ from another thread under the same lock. If either handle is missing,
        // the destructor frees the other.
        std::lock_guard<std::mutex> lock(multiMutex_);
        Kept kept = TakeHandles();
        multi_ = kept.multi;
        easy_ = kept.easy ? kept.easy : curl_easy_init();
        if (!multi_ || !easy_) return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (DWORD err = Configure()) return err;
    startMs_ = oslayer::clock::NowMs();
    lastActivityMs_ = startMs_;
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return ERROR_INTERNET_INTERNAL_ERROR;
    added_ = true;
    DWORD err = Pump([this] { return headersDone_; });
    if (err) return err;
    return 0;
}

void Transfer::Abort(DWORD error) {
    if (added_) {
        // Removing the handle drops its connection: the server sees it close.
        curl_multi_remove_handle(multi_, easy_);
        added_ = false;
    }
    // The first outcome stands: an abort after the exchange has ended does not replace its error.
    if (!done_) {
        done_ = true;
        error_ = error;
    }
}

void Transfer::ResumeIfRoom() {
    if (paused_ && Unread() < kMaxBuffered && added_) {
        // Cleared before the call, because curl may deliver the held data at once and OnBody may
        // then set it again.
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
}

// Drives the exchange until ready holds, then returns 0. Readiness is tested before the cancel
// flag, so data already buffered is still handed out after a cancel.
DWORD Transfer::Pump(const std::function<bool()>& ready) {
    // Lowers the flag on each way out, so Wake knows whether somebody may be waiting.
    struct Pumping {
        std::atomic<bool>& flag;
        explicit Pumping(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Pumping() { flag = false; }
        Pumping(const Pumping&) = delete;
        Pumping& operator=(const Pumping&) = delete;
    } pumping(pumping_);
    for (;;) {
        if (ready()) return 0;
        if (cancelled_) {
            Abort(ERROR_INTERNET_OPERATION_CANCELLED);
            return ERROR_INTERNET_OPERATION_CANCELLED;
        }
        if (done_) return error_ ? error_ : (headersDone_ ? 0 : ERROR_HTTP_INVALID_SERVER_RESPONSE);

        ResumeIfRoom();
        int running = 0;
        curl_multi_perform(multi_, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy_) continue;
            // Copied out first, since the message does not survive the removal of the handle.
            CURLcode code = msg->data.result;
            long verify = 0;
            curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &verify);
            curl_multi_remove_handle(multi_, easy_);
            added_ = false;
            done_ = true;
            error_ = MapCurlError(code, verify);
            if (!error_ && !headersDone_) error_ = ERROR_HTTP_INVALID_SERVER_RESPONSE;
            finishedOk_ = code == CURLE_OK && !error_;
            break;
        }
        if (ready()) return 0;
        // Goes round once more so that the result is returned in one place, at the top.
        if (done_) continue;

        // The limit of the phase the exchange is in.
        DWORD limit;
        uint64_t since;
        // Connecting is measured as a whole from the start, TLS included. Sending and receiving
        // are limits on silence: with 30000 ms to receive and the last data at 50000, the exchange
        // is aborted at 80000.
        if (!connected_) {
            limit = setup_.connectMs;
            since = startMs_;
        } else if (!uploadDone_) {
            limit = setup_.sendMs;
            since = lastActivityMs_;
        } else {
            limit = setup_.receiveMs;
            since = lastActivityMs_;
        }
        uint64_t now = oslayer::clock::NowMs();
        long slice = oslayer::clock::IsManual() ? kManualSliceMs : kSliceMs;
        if (Limited(limit)) {
            if (now >= since + limit) {
                Abort(ERROR_INTERNET_TIMEOUT);
                return ERROR_INTERNET_TIMEOUT;
            }
            if (!oslayer::clock::IsManual()) {
                // Converts the time left on the oslayer clock to real time: 60 ms left at a scale
                // of 0.5 gives 30, so the wait is 31 ms. The added 1 avoids waits of zero length,
                // and the cap keeps the cancel flag in view.
                double real = static_cast<double>(since + limit - now) * oslayer::clock::Scale();
                slice = std::clamp(static_cast<long>(real) + 1, 1L, kSliceMs);
            }
        }
        // Returns before the slice is over when a socket has work or Wake is called.
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(slice), nullptr);
    }
}

// Fills the whole buffer unless the body ends or fails first. With 40 bytes buffered and 100
// wanted it copies the 40 and pumps for the rest. A return of 0 with got at 0 is the end of the
// body.
DWORD Transfer::Read(char* buffer, size_t size, size_t& got) {
    got = 0;
    // Each wait for data has the whole receive time-out.
    Touch();
    while (got < size) {
        size_t take = std::min(Unread(), size - got);
        if (take > 0) {
            std::memcpy(buffer + got, body_.data() + bodyPos_, take);
            bodyPos_ += take;
            got += take;
            if (bodyPos_ == body_.size()) {
                body_.clear();
                bodyPos_ = 0;
            }
            continue;
        }
        if (done_) break;
        DWORD err = Pump([this] { return Unread() > 0 || done_; });
        // Reported at once, even if part of the buffer has been filled.
        if (err == ERROR_INTERNET_OPERATION_CANCELLED) return err;
        if (err && Unread() == 0) break;
    }
    // Bytes received before a failure are delivered as a success; the stored error comes with the
    // next call.
    if (got > 0) return 0;
    return done_ ? error_ : 0;
}

// Waits for at least one byte or the end and consumes nothing. The count is what is buffered now,
// not what remains of the body.
DWORD Transfer::Available(size_t& count) {
    Touch();
    DWORD err = Pump([this] { return Unread() > 0 || done_; });
    count = Unread();
    if (err == ERROR_INTERNET_OPERATION_CANCELLED) return err;
    if (count > 0) return 0;
    return done_ ? error_ : err;
}

// curl passes one header line per call, without a terminating null. Returning anything but n would
// make it fail the exchange.
size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    t->Touch();
    // An answer ends the sending phase even if the server did not read the whole body, so the
    // receive limit applies from here.
    t->uploadDone_ = true;
    if (line.substr(0, 5) == "HTTP/") {
        // A new response (after 100 Continue, say) replaces what came before.
        t->statusLine_.assign(line);
        t->headerLines_.clear();
        t->status_ = 0;
        size_t sp = t->statusLine_.find(' ');
        // In "HTTP/1.1 200 OK" the blank is at index 8; the number is read from index 9 and stops
        // at the next blank.
        if (sp != std::string::npos) t->status_ = std::strtol(t->statusLine_.c_str() + sp + 1, nullptr, 10);
    } else if (line.empty()) {
        // An empty line also ends an interim response such as 100, after which another header
        // block follows.
        if (t->status_ >= 200) t->headersDone_ = true;
    } else if ((line[0] == ' ' || line[0] == '\t') && !t->headerLines_.empty()) {
        // A folded line of blanks only adds nothing (and must not throw into curl).
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos) t->headerLines_.back().append(" ").append(line.substr(first));
    } else {
        t->headerLines_.emplace_back(line);
    }
    return n;
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    // Tested before appending, so the buffer can pass the limit by one piece: with 65535 unread,
    // 16384 more are still taken. On a pause curl keeps the piece and delivers it again later, so
    // nothing is stored here.
    if (t->Unread() >= kMaxBuffered) {
        t->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Drops the part already read only when it is more than half of the buffer, which keeps the
    // moving of bytes rare: at 1000 bytes, position 501 does it and 500 does not.
    if (t->bodyPos_ > 0 && t->bodyPos_ * 2 > t->body_.size()) {
        t->body_.erase(0, t->bodyPos_);
        t->bodyPos_ = 0;
    }
    t->body_.append(data, n);
    t->Touch();
    return n;
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulNow) {
    auto* t = static_cast<Transfer*>(self);
    // curl also calls this when nothing moves, so only growth counts as activity; otherwise the
    // send limit would never run out.
    if (ulNow > t->uploaded_) {
        t->uploaded_ = ulNow;
        t->Touch();
    }
    // Without the test of connected_, an empty body would count as sent before there is a
    // connection. The Touch gives the receive phase its full time.
    if (t->connected_ && ulNow >= static_cast<curl_off_t>(t->setup_.body.size()) && !t->uploadDone_) {
        t->uploadDone_ = true;
        t->Touch();
    }
    // Any other value would make curl abort the exchange.
    return 0;
}

// Called when a new or reused connection is ready and the request is about to go out, which ends
// the connect phase. Without a body to send, the receive phase starts right away.
int Transfer::OnConnected(void* self, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(self);
    t->connected_ = true;
    t->Touch();
    if (!t->setup_.sendsBody || t->setup_.body.empty()) t->uploadDone_ = true;
    return CURL_PREREQFUNC_OK;
}

}  // namespace oslayer::inet
