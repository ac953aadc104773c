// Request headers, sending (whole or in pieces) and reading the body.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "inet/inet_internal.h"
#include "inet/transfer.h"
#include "oslayer/kernel.h"

namespace oslayer::inet {
namespace {

// Gathers request headers and body, sends them as one transfer and reads the response. A body
// comes whole through SendWhole, or in pieces that BeginPieces, InternetWriteFile and EndPieces
// collect in memory; both ways end in Request::Send, which turns the stored settings into a
// TransferSetup and starts it. The writing flag enforces the order of the piecewise calls. Reading
// works on the current transfer once its headers are in. The entry points hold the request's op
// lock while they use it, so calls on one request run one after another.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool EqualNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// '%' and '?' are not listed, so existing escapes and the query part pass unchanged. '#' is
// escaped because it would otherwise begin a fragment. Control bytes are caught before strchr,
// which would report a match for a NUL.
bool IsUnsafePathByte(unsigned char c) {
    return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}#", c) != nullptr;
}

// Makes the path absolute and escapes byte by byte: "a b" becomes "/a%20b", and a UTF-8 character
// becomes one escape for each of its bytes.
std::string EncodePath(const std::string& object) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    if (object.empty() || object[0] != '/') out += '/';
    // The byte must be unsigned: with a signed char, c >> 4 could be negative and index outside
    // hex.
    for (unsigned char c : object) {
        if (IsUnsafePathByte(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string HostForUrl(const std::string& host) {
    // A bare IPv6 host such as "::1" needs brackets, or its colons could not be told from the one
    // before the port. A host that already has them is left alone.
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

}  // namespace

// Applies the text line by line and does not stop at a bad one. error keeps the first failure,
// while the other lines still take effect, so a failed call may have changed the list.
void AddHeaderLines(std::vector<std::pair<std::string, std::string>>& headers, const std::string& text,
                    DWORD modifiers, DWORD& error) {
    error = 0;
    size_t pos = 0;
    // The last line sets pos to size + 1, which ends the loop. A text ending in a newline yields
    // one more, empty line, which is skipped below.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() + 1 : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
        if (Trim(line).empty()) continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos || Trim(line.substr(0, colon)).empty()) {
            if (!error) error = ERROR_HTTP_INVALID_HEADER;
            continue;
        }
        std::string name = Trim(line.substr(0, colon));
        std::string value = Trim(line.substr(colon + 1));
        auto found = std::find_if(headers.begin(), headers.end(),
                                  [&](const auto& h) { return EqualNoCase(h.first, name.c_str()); });
        // Replace changes the first match, or deletes it when the new value is empty. Without a
        // match the line is added if the add flag is also given and the value is not empty; with
        // replace alone it is an error.
        if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
            if (found != headers.end()) {
                if (value.empty()) {
                    headers.erase(found);
                } else {
                    found->second = value;
                }
            } else if (modifiers & HTTP_ADDREQ_FLAG_ADD) {
                if (!value.empty()) headers.emplace_back(name, value);
            } else if (!error) {
                error = ERROR_HTTP_HEADER_NOT_FOUND;
            }
        } else if (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
            if (found != headers.end()) {
                if (!error) error = ERROR_HTTP_HEADER_ALREADY_EXISTS;
            } else {
                headers.emplace_back(name, value);
            }
        } else {
            // Neither replace nor add-if-new: the line is appended even if the name is already
            // there, so duplicates are kept.
            headers.emplace_back(name, value);
        }
    }
}

// The caller must hold op, since the headers and the transfer are used here. A host refused by the
// host table fails before the previous transfer is dropped.
DWORD Request::Send(std::string body) {
    const Connection& c = connection();
    const Session& s = c.session();
    std::optional<std::string> address;
    if (c.host.empty() || !ResolveLocally(c.host, address)) return ERROR_INTERNET_NAME_NOT_RESOLVED;

    // Either handle's secure flag is enough, and port 443 means https even without a flag.
    bool secure = (flags & INTERNET_FLAG_SECURE) || (c.flags & INTERNET_FLAG_SECURE) ||
                  c.port == INTERNET_DEFAULT_HTTPS_PORT;
    TransferSetup setup;
    // The port is written even when it is the scheme's default.
    setup.url = std::string(secure ? "https://" : "http://") + HostForUrl(c.host) + ":" + std::to_string(c.port) +
                EncodePath(object);
    setup.verb = verb;
    setup.http10 = version == "HTTP/1.0";

    // curl adds Accept, Content-Type and Expect on its own; the request
    // carries only what the caller asked for.
    std::string accept;
    for (const auto& type : acceptTypes) accept += (accept.empty() ? "" : ", ") + type;
    bool callerAccept = false;
    bool callerType = false;
    for (const auto& [name, value] : headers) {
        if (EqualNoCase(name, "Accept")) callerAccept = true;
        if (EqualNoCase(name, "Content-Type")) callerType = true;
    }
    // A name with nothing after the colon tells curl to leave out its own header, so without types
    // or a caller's line no Accept is sent.
    if (!callerAccept) setup.headerLines.push_back(accept.empty() ? "Accept:" : "Accept: " + accept);
    if (!referrer.empty()) setup.headerLines.push_back("Referer: " + referrer);
    for (const auto& [name, value] : headers) {
        // The length is always that of the body actually sent.
        if (EqualNoCase(name, "Content-Length")) continue;
        // curl reads "Name: " without a value as a removal; "Name;" is its form for sending the
        // header empty.
        setup.headerLines.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!callerType) setup.headerLines.push_back("Content-Type:");
    setup.headerLines.push_back("Expect:");

    // POST and PUT count as having a body even when it is empty.
    setup.sendsBody = !body.empty() || verb == "POST" || verb == "PUT";
    setup.body = std::move(body);
    setup.agent = s.agent;
    setup.accessType = s.accessType;
    setup.proxy = s.proxy;
    setup.proxyBypass = s.proxyBypass;
    // curl's host:port:address form: the connection goes to the table's address while the URL
    // keeps the host name.
    if (address) setup.resolve.push_back(c.host + ":" + std::to_string(c.port) + ":" + *address);
    setup.caFile = TrustedCaFile();
    // Taken from the nearest handle that has a value, once per send; later option changes do not
    // reach this transfer.
    setup.connectMs = Timeout(TimeoutKind::Connect);
    setup.sendMs = Timeout(TimeoutKind::Send);
    setup.receiveMs = Timeout(TimeoutKind::Receive);

    auto next = std::make_shared<Transfer>(std::move(setup), cancelled_);
    std::shared_ptr<Transfer> previous;
    {
        // Held just for the swap, so that a concurrent Cancel wakes either the old transfer or the
        // new one. The old one is released after the lock, and a slow teardown cannot hold up a
        // Cancel.
        std::lock_guard<std::mutex> lock(wakeMutex_);
        previous = std::move(transfer_);
        transfer_ = next;
    }
    previous.reset();
    // Runs without wakeMutex_, because Cancel needs that mutex to wake a blocked start.
    return next->Start();
}

}  // namespace oslayer::inet

using namespace oslayer::inet;

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

BOOL AddHeaders(HINTERNET h, const std::string& text, DWORD modifiers) {
    auto request = LookupRequest(h);
    if (!request) return FALSE;
    std::lock_guard<std::mutex> lock(request->op);
    DWORD error = 0;
    AddHeaderLines(request->headers, text, modifiers, error);
    return error ? Fail(error) : TRUE;
}

BOOL SendWhole(HINTERNET h, const std::string& headers, LPVOID body, DWORD bodyLength) {
    auto request = LookupRequest(h);
    if (!request) return FALSE;
    std::lock_guard<std::mutex> lock(request->op);
    // A whole send between begin and end would cut across the body being collected, so it is
    // refused.
    if (request->writing) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (!headers.empty()) {
        DWORD error = 0;
        // These headers are merged into the request's own list, replacing equal names, and stay
        // there for later sends. If one is bad, nothing is sent.
        AddHeaderLines(request->headers, headers, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE, error);
        if (error) return Fail(error);
    }
    std::string data;
    if (body && bodyLength) data.assign(static_cast<const char*>(body), bodyLength);
    DWORD error = request->Send(std::move(data));
    return error ? Fail(error) : TRUE;
}

// Shared by the wide and ANSI calls, which differ in the buffer type and in how the header text is
// read. Nothing goes out here: headers and an optional first piece are stored, and EndPieces does
// the sending.
template <class Buffers>
BOOL BeginPieces(HINTERNET h, Buffers* in, std::string (*headerText)(const Buffers&)) {
    auto request = LookupRequest(h);
    if (!request) return FALSE;
    std::lock_guard<std::mutex> lock(request->op);
    if (request->writing) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    request->pendingBody.clear();
    if (in) {
        std::string headers = headerText(*in);
        if (!headers.empty()) {
            DWORD error = 0;
            AddHeaderLines(request->headers, headers, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE, error);
            if (error) return Fail(error);
        }
        if (in->lpvBuffer && in->dwBufferLength)
            request->pendingBody.assign(static_cast<const char*>(in->lpvBuffer), in->dwBufferLength);
    }
    // Set last, so a header error above leaves the request out of the writing state and the caller
    // can begin again.
    request->writing = true;
    return TRUE;
}

// An explicit length is used as given, without looking for a terminator, unlike in TextOf; -1 has
// the text measured.
std::string HeaderTextW(const INTERNET_BUFFERSW& b) { return Ansi(b.lpcszHeader, b.lpcszHeader ? b.dwHeadersLength : 0); }
std::string HeaderTextA(const INTERNET_BUFFERSA& b) {
    if (!b.lpcszHeader) return {};
    return b.dwHeadersLength == static_cast<DWORD>(-1) ? std::string(b.lpcszHeader)
                                                       : std::string(b.lpcszHeader, b.dwHeadersLength);
}

BOOL EndPieces(HINTERNET h) {
    auto request = LookupRequest(h);
    if (!request) return FALSE;
    std::lock_guard<std::mutex> lock(request->op);
    if (!request->writing) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // Cleared before the send, so that a failed one does not leave the request stuck in the
    // writing state.
    request->writing = false;
    DWORD error = request->Send(std::move(request->pendingBody));
    // A moved-from string has no guaranteed content, hence the explicit clear.
    request->pendingBody.clear();
    return error ? Fail(error) : TRUE;
}

// An explicit length is an upper limit: the text ends at the first NUL if that comes sooner, so
// "A: 1" with a length of 100 gives 4 characters.
std::string TextOf(LPCSTR text, DWORD length) {
    if (!text) return {};
    return length == static_cast<DWORD>(-1) ? std::string(text) : std::string(text, strnlen(text, length));
}

std::string TextOf(LPCWSTR text, DWORD length) {
    if (!text) return {};
    return Ansi(text, length == static_cast<DWORD>(-1) ? static_cast<DWORD>(-1)
                                                       : static_cast<DWORD>(wcsnlen(text, length)));
}

}  // namespace

BOOL HttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers) {
    return AddHeaders(request, TextOf(headers, length), modifiers);
}

BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD length, DWORD modifiers) {
    return AddHeaders(request, TextOf(headers, length), modifiers);
}

BOOL HttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID body, DWORD bodyLength) {
    return SendWhole(request, TextOf(headers, headersLength), body, bodyLength);
}

BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID body, DWORD bodyLength) {
    return SendWhole(request, TextOf(headers, headersLength), body, bodyLength);
}

// The output buffers, flags and context are ignored.
BOOL HttpSendRequestEx(HINTERNET request, LPINTERNET_BUFFERS in, LPINTERNET_BUFFERS, DWORD, DWORD_PTR) {
    return BeginPieces<INTERNET_BUFFERSW>(request, in, &HeaderTextW);
}

BOOL HttpSendRequestExA(HINTERNET request, LPINTERNET_BUFFERSA in, LPINTERNET_BUFFERSA, DWORD, DWORD_PTR) {
    return BeginPieces<INTERNET_BUFFERSA>(request, in, &HeaderTextA);
}

// Appends to the body in memory, so success means the piece was stored, not that it was sent.
// Network errors show up in HttpEndRequest.
BOOL InternetWriteFile(HINTERNET h, LPCVOID buffer, DWORD toWrite, LPDWORD written) {
    if (written) *written = 0;
    auto request = LookupRequest(h);
    if (!request) return FALSE;
    if (!buffer && toWrite) return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(request->op);
    if (!request->writing) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (toWrite) request->pendingBody.append(static_cast<const char*>(buffer), toWrite);
    if (written) *written = toWrite;
    return TRUE;
}

BOOL HttpEndRequest(HINTERNET request, LPINTERNET_BUFFERS, DWORD, DWORD_PTR) { return EndPieces(request); }

BOOL HttpEndRequestA(HINTERNET request, LPINTERNET_BUFFERSA, DWORD, DWORD_PTR) { return EndPieces(request); }

// The count is zeroed before the handle is looked up and filled in only on success, so a caller
// sees 0 after any later failure.
BOOL InternetReadFile(HINTERNET h, LPVOID buffer, DWORD toRead, LPDWORD read) {
    if (!read) return Fail(ERROR_INVALID_PARAMETER);
    *read = 0;
    auto request = LookupRequest(h);
    if (!request) return FALSE;
    if (!buffer && toRead) return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(request->op);
    Transfer* t = request->transfer();
    // True before the first send, and after one that did not get as far as complete headers.
    if (!t || !t->HeadersDone()) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (toRead == 0) return TRUE;
    size_t got = 0;
    // op stays locked while this waits, so other calls on the request queue behind it. Closing the
    // handle does not, because Cancel works without op.
    DWORD error = t->Read(static_cast<char*>(buffer), toRead, got);
    if (error) return Fail(error);
    *read = static_cast<DWORD>(got);
    return TRUE;
}

BOOL InternetQueryDataAvailable(HINTERNET h, LPDWORD available, DWORD, DWORD_PTR) {
    if (!available) return Fail(ERROR_INVALID_PARAMETER);
    *available = 0;
    auto request = LookupRequest(h);
    if (!request) return FALSE;
    std::lock_guard<std::mutex> lock(request->op);
    Transfer* t = request->transfer();
    if (!t || !t->HeadersDone()) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // The transfer counts in size_t; the result is capped at 0xFFFFFFFF so that a larger count
    // does not wrap to a small one in the DWORD.
    size_t count = 0;
    DWORD error = t->Available(count);
    if (error) return Fail(error);
    *available = static_cast<DWORD>(std::min<size_t>(count, 0xFFFFFFFFu));
    return TRUE;
}
