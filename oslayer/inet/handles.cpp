// Sessions, connections and requests, their handle table and options.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "inet/inet_internal.h"
#include "inet/transfer.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"

namespace oslayer::inet {
namespace {

// Maps HINTERNET numbers to session, connection and request objects, and keeps the process-wide
// timeouts, host table and CA file path beside them. An open call builds an object, lists it with
// its parent as a weak child and then inserts it; the child holds its parent strongly, so
// inherited settings can be read up the chain. Later calls turn the number back into a shared
// pointer, which keeps the object alive even if another thread closes the handle meanwhile.
// Closing removes an object and its descendants from the table and cancels them. One mutex guards
// the table, and it is released before an object is cancelled.
struct Table {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    // Insert adds 4 before use, so the first handle is 0xCC0004 and null stays free to mean "no
    // handle".
    uintptr_t next = 0xCC0000;
    // Milliseconds, indexed by TimeoutKind: connect 60000, send 30000, receive 30000.
    DWORD defaults[3] = {60000, 30000, 30000};
    // Kept apart from hosts because a table that is set but empty refuses names, while no table at
    // all lets them through.
    bool hostTableSet = false;
    std::vector<HostEntry> hosts;
    std::string caFile;
};

Table& TheTable() {
    static Table* table = new Table;  // lives to the end of the process
    return *table;
}

// A bracketed IPv6 literal is stripped first, because inet_pton does not accept the brackets. The
// 16 bytes of buf hold the larger of the two results, an IPv6 address.
bool IsNumericHost(const std::string& host) {
    std::string h = host;
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    unsigned char buf[16];
    return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Two options share each of the send and receive kinds, so setting either one overwrites the
// other. An empty result makes InternetSetOption refuse the option.
std::optional<TimeoutKind> KindOfOption(DWORD option) {
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: return TimeoutKind::Connect;
    case INTERNET_OPTION_SEND_TIMEOUT:
    case INTERNET_OPTION_DATA_SEND_TIMEOUT: return TimeoutKind::Send;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: return TimeoutKind::Receive;
    default: return std::nullopt;
    }
}

// Must be entered without the table mutex, which it takes itself for each child. The object is
// cancelled before its children are visited, and the recursion carries this down from session to
// request.
void CloseTree(const std::shared_ptr<Object>& object) {
    object->Cancel();
    for (auto& child : object->TakeChildren()) {
        {
            Table& t = TheTable();
            std::lock_guard<std::mutex> lock(t.mutex);
            // An object does not know its own handle, so the entry is found by comparing pointers.
            // A child whose handle was closed earlier but which a running call still holds is
            // simply not found. The local child pointer keeps the object alive past the erase, so
            // its destructor does not run under the lock.
            for (auto it = t.objects.begin(); it != t.objects.end(); ++it) {
                if (it->second == child) {
                    t.objects.erase(it);
                    break;
                }
            }
        }
        CloseTree(child);
    }
}

}  // namespace

void Object::SetTimeout(TimeoutKind kind, DWORD ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    timeouts_[static_cast<int>(kind)] = ms;
}

DWORD Object::Timeout(TimeoutKind kind) const {
    // Each level is locked only while it is looked at. The test asks whether a value was set, not
    // whether it is non-zero, so a stored 0 ends the search too. With 5000 set on the session and
    // nothing below it, a request gets 5000.
    for (const Object* o = this; o; o = o->parent_.get()) {
        std::lock_guard<std::mutex> lock(o->mutex_);
        if (o->timeouts_[static_cast<int>(kind)]) return *o->timeouts_[static_cast<int>(kind)];
    }
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.defaults[static_cast<int>(kind)];
}

// The reference is weak because the child already owns its parent; a strong one would form a cycle
// that keeps both alive. Expired entries are dropped here so that a long-lived session does not
// gather one for every connection it ever had.
void Object::AddChild(const std::shared_ptr<Object>& child) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(children_, [](const std::weak_ptr<Object>& w) { return w.expired(); });
    children_.push_back(child);
}

// Empties the list in one swap under the lock and promotes the survivors outside it. The caller
// becomes a co-owner of the returned objects, and a second call returns nothing unless children
// were added in between.
std::vector<std::shared_ptr<Object>> Object::TakeChildren() {
    std::vector<std::weak_ptr<Object>> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.swap(children_);
    }
    std::vector<std::shared_ptr<Object>> out;
    for (auto& w : taken) {
        if (auto s = w.lock()) out.push_back(std::move(s));
    }
    return out;
}

HINTERNET Insert(const std::shared_ptr<Object>& object) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The counter just moves forward, so a closed handle's number is not given to a newer object
    // and a stale handle fails in Lookup.
    t.next += 4;
    t.objects[t.next] = object;
    return reinterpret_cast<HINTERNET>(t.next);
}

// Returns a shared owner, not a raw pointer: the caller's copy keeps the object valid if the
// handle is closed during the call. Sets no last error; that is left to the callers.
std::shared_ptr<Object> Lookup(HINTERNET h) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
    return it == t.objects.end() ? nullptr : it->second;
}

std::shared_ptr<Request> LookupRequest(HINTERNET h) {
    auto object = Lookup(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (object->type() != Object::Type::Request) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    // The type test above is what makes this unchecked cast valid.
    return std::static_pointer_cast<Request>(object);
}

// Has three outcomes. True with no address leaves the name to normal resolution, true with an
// address pins the host to it, and false means the name must not be resolved, which Request::Send
// turns into a name error. Once a table is set, numeric hosts and localhost still pass without an
// entry.
bool ResolveLocally(const std::string& host, std::optional<std::string>& address) {
    address.reset();
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.hostTableSet || IsNumericHost(host) || EqualNoCase(host, "localhost")) return true;
    for (const auto& entry : t.hosts) {
        if (EqualNoCase(entry.name, host)) {
            address = entry.address;
            return true;
        }
    }
    return false;
}

std::string TrustedCaFile() {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.caFile;
}

namespace {

// Agents, verbs, headers and URLs are ASCII nearly always, and ASCII is the
// same in every code page: such text is copied, not converted.
bool AsAscii(std::wstring_view text, std::string& out) {
    // The cast to unsigned matters where wchar_t is signed: a negative value becomes a large one
    // and is rejected. On false, out has not been touched.
    for (wchar_t c : text)
        if (static_cast<uint32_t>(c) >= 0x80) return false;
    out.assign(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
    return true;
}

}  // namespace

std::string Ansi(LPCWSTR text, DWORD length) {
    if (!text) return {};
    // A length of -1 means the text is terminated; any other length is used as given, so that many
    // characters must be readable.
    size_t n = length == static_cast<DWORD>(-1) ? wcslen(text) : length;
    std::string out;
    if (AsAscii(std::wstring_view(text, n), out)) return out;
    return oslayer::text::FromWide(std::wstring_view(text, n), CP_ACP);
}

std::string Utf8(LPCWSTR text) {
    if (!text) return {};
    std::string out;
    if (AsAscii(text, out)) return out;
    return oslayer::text::FromWide(text, CP_UTF8);
}

// Replaces the whole table. An empty list still counts as set and blocks ordinary names;
// ClearHostTable is the way back to normal resolution.
void SetHostTable(const std::vector<std::pair<std::string, std::string>>& table) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.hostTableSet = true;
    t.hosts.clear();
    for (const auto& [name, address] : table) t.hosts.push_back({name, address});
}

void ClearHostTable() {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.hostTableSet = false;
    t.hosts.clear();
}

void SetTrustedCaFile(const std::string& pemPath) {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.caFile = pemPath;
}

Request::~Request() = default;

// Runs on the closing thread while another thread may be blocked inside a call that holds op, so
// it must not take op. The flag is raised before the wake-up so that a woken call can already see
// it.
void Request::Cancel() {
    cancelled_ = true;
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (transfer_) transfer_->Wake();
}

}  // namespace oslayer::inet

using namespace oslayer::inet;

namespace {

HINTERNET OpenSession(std::string agent, DWORD accessType, std::string proxy, std::string bypass) {
    auto session = std::make_shared<Session>();
    session->agent = std::move(agent);
    session->accessType = accessType;
    session->proxy = std::move(proxy);
    session->proxyBypass = std::move(bypass);
    return Insert(session);
}

HINTERNET OpenConnection(HINTERNET h, std::string server, INTERNET_PORT port, DWORD service, DWORD flags) {
    auto session = LookupAs<Session>(h, Object::Type::Session);
    if (!session) {
        // LookupAs returns null both for an unknown handle and for one of the wrong type; the
        // second lookup tells the two errors apart.
        SetLastError(Lookup(h) ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>(session);
    connection->host = std::move(server);
    connection->flags = flags;
    // Port 0 selects the scheme's default: 443 with the secure flag, otherwise 80.
    if (port == INTERNET_INVALID_PORT_NUMBER) {
        port = (flags & INTERNET_FLAG_SECURE) ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    }
    connection->port = port;
    // Linked before the handle is handed out, so closing the session later also closes this
    // connection.
    session->AddChild(connection);
    return Insert(connection);
}

HINTERNET OpenRequest(HINTERNET h, std::string verb, std::string object, std::string version, std::string referrer,
                      std::vector<std::string> accept, DWORD flags) {
    auto connection = LookupAs<Connection>(h, Object::Type::Connection);
    if (!connection) {
        SetLastError(Lookup(h) ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto request = std::make_shared<Request>(connection);
    // Empty texts, which is also what null arguments turn into, fall back to GET, "/" and
    // HTTP/1.1.
    request->verb = verb.empty() ? "GET" : std::move(verb);
    request->object = object.empty() ? "/" : std::move(object);
    request->version = version.empty() ? "HTTP/1.1" : std::move(version);
    request->referrer = std::move(referrer);
    request->acceptTypes = std::move(accept);
    request->flags = flags;
    connection->AddChild(request);
    return Insert(request);
}

}  // namespace

HINTERNET InternetOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD) {
    return OpenSession(Ansi(agent), accessType, Utf8(proxy), Utf8(proxyBypass));
}

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD) {
    return OpenSession(Narrow(agent), accessType, Narrow(proxy), Narrow(proxyBypass));
}

// Handles only the timeout options. Request::Send reads the timeouts when it builds a transfer, so
// a change takes effect with the next send and not in a transfer already started.
BOOL InternetSetOption(HINTERNET h, DWORD option, LPVOID buffer, DWORD length) {
    auto kind = KindOfOption(option);
    if (!kind) {
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return FALSE;
    }
    if (!buffer || length < sizeof(DWORD)) {
        SetLastError(ERROR_INTERNET_BAD_OPTION_LENGTH);
        return FALSE;
    }
    DWORD value;
    // Copied bytewise because the caller's buffer need not be aligned for a DWORD. A longer buffer
    // is accepted, and the rest of it is ignored.
    std::memcpy(&value, buffer, sizeof value);
    // A null handle changes the process defaults, which apply wherever no object in the chain has
    // a value of its own.
    if (!h) {
        Table& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        t.defaults[static_cast<int>(*kind)] = value;
        return TRUE;
    }
    auto object = Lookup(h);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->SetTimeout(*kind, value);
    return TRUE;
}

// The unnamed arguments, user name and password among them, are ignored.
HINTERNET InternetConnect(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR, LPCWSTR, DWORD service,
                          DWORD flags, DWORD_PTR) {
    return OpenConnection(session, Utf8(server), port, service, flags);
}

HINTERNET InternetConnectA(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR, LPCSTR, DWORD service,
                           DWORD flags, DWORD_PTR) {
    return OpenConnection(session, Narrow(server), port, service, flags);
}

HINTERNET HttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR object, LPCWSTR version, LPCWSTR referrer,
                          LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR) {
    std::vector<std::string> accept;
    // The list ends at its first null pointer; a null list gives no types.
    for (LPCWSTR* p = acceptTypes; p && *p; ++p) accept.push_back(Ansi(*p));
    return OpenRequest(connection, Ansi(verb), Utf8(object), Ansi(version), Utf8(referrer), std::move(accept), flags);
}

HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version, LPCSTR referrer,
                           LPCSTR* acceptTypes, DWORD flags, DWORD_PTR) {
    std::vector<std::string> accept;
    for (LPCSTR* p = acceptTypes; p && *p; ++p) accept.emplace_back(*p);
    return OpenRequest(connection, Narrow(verb), Narrow(object), Narrow(version), Narrow(referrer),
                       std::move(accept), flags);
}

BOOL InternetCloseHandle(HINTERNET h) {
    std::shared_ptr<Object> object;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
        if (it == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The object is moved out and the lock released before CloseTree, which locks the same
        // mutex and would otherwise deadlock. A second close of the handle finds no entry and
        // fails.
        object = std::move(it->second);
        t.objects.erase(it);
    }
    CloseTree(object);
    return TRUE;
}
