// The acquirer host of testpeers/ on loopback for one test, with its modes
// and any further options (download lists).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "PayConfig.h"
#include "PayGlobals.h"
#include "oslayer/payment.h"
#include "testsupport/device_root.h"

extern char** environ;

namespace paytest {

// The 16-byte key as hex: the peer gets it on its command line and ConnectTo decodes it for the
// terminal, so both ends hold the same master key.
inline const char kAcquirerMaster[] = "0123456789ABCDEFFEDCBA9876543210";

class AcquirerPeer {
public:
    explicit AcquirerPeer(const std::vector<std::string>& modes, const std::vector<std::string>& options = {})
        : AcquirerPeer(CARDPAY_ACQUIRER, modes, options) {}
    // `script`: host.py, or emv_host.py for chip requests.
    AcquirerPeer(const char* script, const std::vector<std::string>& modes, const std::vector<std::string>& options) {
        folder_ = testsupport::DeviceRoot() + "/acquirer";
        mkdir(folder_.c_str(), 0700);
        // A port file left by an earlier peer would end the wait below at once with a stale port,
        // and old records would show up in Records().
        unlink((folder_ + "/port").c_str());
        unlink((folder_ + "/record.jsonl").c_str());
        std::vector<std::string> args = {CARDPAY_PYTHON3, script, "--master", kAcquirerMaster,
                                         "--port-file", folder_ + "/port", "--record", folder_ + "/record.jsonl"};
        for (const auto& m : modes) args.insert(args.end(), {"--mode", m});
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        // argv points into the strings of args, so args must stay unchanged until posix_spawn has
        // returned.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ);
        // Polls for up to 500 times 10 ms, about five seconds. A file that is missing or still
        // empty leaves port_ at 0 and the loop goes on; if it runs out, port_ stays 0 and
        // ConnectTo fails its first check.
        for (int i = 0; i < 500 && port_ == 0; ++i) {
            std::ifstream in(folder_ + "/port");
            in >> port_;
            if (port_ == 0) usleep(10000);
        }
    }
    ~AcquirerPeer() {
        // The check matters because kill with -1 would signal every process it may reach. waitpid
        // then reaps the child, so none is left as a zombie.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would signal and reap the same process a second time.
    AcquirerPeer(const AcquirerPeer&) = delete;
    AcquirerPeer& operator=(const AcquirerPeer&) = delete;

    int Port() const { return port_; }
    // One JSON object a request, in order.
    std::vector<std::string> Records() const {
        std::ifstream in(folder_ + "/record.jsonl");
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string folder_;
};

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Points the configuration at the peer, loads it and installs the master key.
inline void ConnectTo(const AcquirerPeer& host) {
    ASSERT_GT(host.Port(), 0);
    ASSERT_EQ(SetConfigItem("远端Port", std::to_string(host.Port()).c_str()), 0);
    // The port has to be in the file before the load, and the key index below is read from
    // stTermParams only after it.
    ASSERT_EQ(LoadParams(), 0);
    uint8_t master[16];
    // Two hex digits make a byte: i = 1 reads "23" and stores 0x23.
    for (int i = 0; i < 16; ++i)
        master[i] = static_cast<uint8_t>(std::stoi(std::string(kAcquirerMaster + 2 * i, 2), nullptr, 16));
    ASSERT_EQ(Kavro_WriteMKey(stTermParams.ucKeyIndex, 16, master), 0);
    memset(&stTransCtrl, 0, sizeof stTransCtrl);
    strcpy(stTransCtrl.szCurOper, "001");
}

}  // namespace paytest
