// The back-end test peer (testpeers/backend/server.py) on 127.0.0.1, started
// for one test and stopped with it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class BackendPeer {
public:
    // Writes the scenario (JSON text, see testpeers/backend/README.md) into
    // the test's device root and starts the peer; throws when it does not come
    // up. `extraArgs` go to the peer's command line (--tls-cert F, ...).
    explicit BackendPeer(const std::string& scenarioJson = "{}", const std::vector<std::string>& extraArgs = {});
    ~BackendPeer();
    BackendPeer(const BackendPeer&) = delete;
    BackendPeer& operator=(const BackendPeer&) = delete;

    int Port() const { return port_; }
    // "127.0.0.1:port", the host form of a web action.
    std::string HostPort() const;
    // "http://127.0.0.1:port" followed by the path.
    std::string Url(const std::string& path) const;
    // Every request so far, one JSON object text per request, in order.
    std::vector<std::string> Records() const;
    // Folder of the peer's files: scenario, record, stored uploads.
    const std::string& Folder() const { return dir_; }
    std::string StoreFolder() const { return dir_ + "/uploads"; }
    void Stop();

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};

}  // namespace testsupport
