// The magnetic-stripe reader of the payment terminal: swipes come from tests
// and the automation ("swipe FILE"), as card fixture files.
#include <fstream>
#include <mutex>
#include <string>

#include "oslayer/payment.h"

namespace {

// Holds one pending swipe in a process-wide record that every access locks. SwipeCard, called
// directly or by SwipeCardFile, stores the track texts and raises the swiped flag. Mcr_Check polls
// that flag, and Mcr_Read hands the tracks out once, then blanks them and lowers it. Opening and
// closing change nothing, so a swipe made before Mcr_Open can still be read.
struct Reader {
    std::mutex mutex;
    bool swiped = false;
    std::string track2, track3;
};

Reader& R() {
    static auto* r = new Reader;
    return *r;
}

}  // namespace

int Mcr_Open() { return 0; }
int Mcr_Close() { return 0; }

int Mcr_Reset() {
    std::lock_guard<std::mutex> lock(R().mutex);
    R().swiped = false;
    return 0;
}

int Mcr_Check() {
    std::lock_guard<std::mutex> lock(R().mutex);
    return R().swiped ? 0 : -1;
}

int Mcr_Read(char* track1, char* track2, char* track3) {
    Reader& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.swiped) return -1;
    int bits = 0;
    if (track1) track1[0] = '\0';
    // A track longer than 40 characters is skipped and its bit stays clear, so the caller's buffer
    // needs 41 bytes.
    if (track2 && !r.track2.empty() && r.track2.size() <= 40) {
        r.track2.copy(track2, r.track2.size());
        track2[r.track2.size()] = '\0';
        bits |= 0x02;
    }
    if (track3 && !r.track3.empty() && r.track3.size() <= 107) {
        r.track3.copy(track3, r.track3.size());
        track3[r.track3.size()] = '\0';
        bits |= 0x04;
    }
    // The stripe's data does not stay in the reader after the read.
    r.track2.assign(r.track2.size(), '\0');
    // Zeros go over the characters first, since clear() alone only resets the length.
    r.track3.assign(r.track3.size(), '\0');
    r.track2.clear();
    r.track3.clear();
    r.swiped = false;
    return bits;
}

namespace oslayer::payment {

void SwipeCard(const std::string& track2, const std::string& track3) {
    std::lock_guard<std::mutex> lock(R().mutex);
    R().track2 = track2;
    R().track3 = track3;
    R().swiped = true;
}

bool SwipeCardFile(const std::string& hostPath) {
    std::ifstream in(hostPath);
    if (!in) return false;
    std::string line, t2, t3;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind at position 0 is a prefix test, and a repeated line replaces the earlier one.
        if (line.rfind("track2=", 0) == 0) t2 = line.substr(7);
        else if (line.rfind("track3=", 0) == 0) t3 = line.substr(7);
    }
    if (t2.empty() && t3.empty()) return false;
    SwipeCard(t2, t3);
    return true;
}

}  // namespace oslayer::payment
