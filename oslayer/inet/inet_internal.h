// Internal to the layer: the objects behind HINTERNET handles and their table.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "oslayer/inet.h"

namespace oslayer::inet {

class Transfer;

enum class TimeoutKind { Connect = 0, Send = 1, Receive = 2 };

class Object : public std::enable_shared_from_this<Object> {
public:
    enum class Type { Session, Connection, Request };
    Object(Type type, std::shared_ptr<Object> parent) : type_(type), parent_(std::move(parent)) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Type type() const { return type_; }
    const std::shared_ptr<Object>& parent() const { return parent_; }

    void SetTimeout(TimeoutKind kind, DWORD ms);
    // The value of the nearest handle up the chain, else the process default.
    DWORD Timeout(TimeoutKind kind) const;

    void AddChild(const std::shared_ptr<Object>& child);
    std::vector<std::shared_ptr<Object>> TakeChildren();

    // Called once the handle is closed: a blocked call on it must give up.
    virtual void Cancel() {}

private:
    const Type type_;
    const std::shared_ptr<Object> parent_;
    mutable std::mutex mutex_;
    std::optional<DWORD> timeouts_[3];
    std::vector<std::weak_ptr<Object>> children_;
};

class Session : public Object {
public:
    Session() : Object(Type::Session, nullptr) {}
    std::string agent;
    DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    std::string proxy;
    std::string proxyBypass;
};

class Connection : public Object {
public:
    explicit Connection(std::shared_ptr<Object> session) : Object(Type::Connection, std::move(session)) {}
    const Session& session() const { return static_cast<const Session&>(*parent()); }
    std::string host;
    INTERNET_PORT port = 0;
    DWORD flags = 0;
};

class Request : public Object {
public:
    explicit Request(std::shared_ptr<Object> connection) : Object(Type::Request, std::move(connection)) {}
    ~Request() override;
    const Connection& connection() const { return static_cast<const Connection&>(*parent()); }

    void Cancel() override;
    bool Cancelled() const { return cancelled_.load(); }

    // Set by HttpOpenRequest, read-only afterwards.
    std::string verb;
    std::string object;
    std::string version;
    std::string referrer;
    std::vector<std::string> acceptTypes;
    DWORD flags = 0;

    // One API call at a time drives the request; everything below is
    // guarded by it.
    std::mutex op;
    std::vector<std::pair<std::string, std::string>> headers;
    bool writing = false;  // between HttpSendRequestEx and HttpEndRequest
    std::string pendingBody;

    // Starts a new transfer (dropping the previous one) and waits for the
    // response headers. Returns 0 or an error number.
    DWORD Send(std::string body);
    Transfer* transfer() { return transfer_.get(); }

private:
    std::atomic<bool> cancelled_{false};
    std::mutex wakeMutex_;  // guards transfer_ against a concurrent Cancel
    std::shared_ptr<Transfer> transfer_;
};

HINTERNET Insert(const std::shared_ptr<Object>& object);
std::shared_ptr<Object> Lookup(HINTERNET h);
template <class T>
std::shared_ptr<T> LookupAs(HINTERNET h, Object::Type type) {
    auto object = Lookup(h);
    if (!object || object->type() != type) return nullptr;
    return std::static_pointer_cast<T>(object);
}
// Looks a request up, setting the last error when it is not one.
std::shared_ptr<Request> LookupRequest(HINTERNET h);

// Process-wide settings of the hooks.
struct HostEntry {
    std::string name;
    std::string address;
};
// False when a host table is set and the name is neither numeric nor in it.
bool ResolveLocally(const std::string& host, std::optional<std::string>& address);
std::string TrustedCaFile();

// Header line handling shared by the request code.
void AddHeaderLines(std::vector<std::pair<std::string, std::string>>& headers, const std::string& text,
                    DWORD modifiers, DWORD& error);

// Wide texts become ANSI (headers, agent) or UTF-8 (URLs, hosts) bytes.
std::string Ansi(LPCWSTR text, DWORD length = static_cast<DWORD>(-1));
std::string Utf8(LPCWSTR text);
inline std::string Narrow(LPCSTR text) { return text ? std::string(text) : std::string(); }

}  // namespace oslayer::inet
