// The magnetic-stripe reader: its setting learnt at open, a reader thread
// armed per card, and the tracks handed out once the thread has finished.
#include <cstring>
#include <string>

#include "CVLSDK.h"
#include "CvlTrace.h"

namespace cvl {
namespace {

// Each string lists, for one track (index 0 to 2), the setting characters under which that track
// is handed out: 'A' stands in all three, 'B' only in the first. A setting of 0 is ruled out
// beforehand because strchr would match it against the string's terminator and report the track as
// present.
bool TrackPresent(int track, char setting) {
    static const char* const kSettings[] = {"02ABEG", "013457ACEFG", "167ADFG"};
    return setting != 0 && strchr(kSettings[track], setting) != nullptr;
}

// Takes each byte as a character of the same value. The unsigned loop variable keeps bytes from
// 0x80 up from being sign-extended into huge characters.
std::wstring Widen(const std::string& bytes) {
    std::wstring out;
    for (unsigned char c : bytes) out.push_back(c);
    return out;
}

// Converts by the system's ANSI code page in two calls: the first only measures, the second fills.
// The explicit length means no terminator is counted, and a failed measurement yields an empty
// string.
std::wstring FromAnsi(const std::string& bytes) {
    if (bytes.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

}  // namespace

// Runs before a reader thread starts and again as a new frame is stored, so nothing from the
// previous card can be handed out with the next. The flags mean "stored and not yet fetched" and
// are reset together with the data they describe.
void CVLSDK::ClearTracks() {
    for (int i = 0; i < 3; ++i) {
        track_[i].clear();
        trackCopy_[i].clear();
        trackFlag_[i] = false;
    }
    fullTrack_.clear();
    fullTrackFlag_ = false;
    encrypted_.clear();
    encryptedCopy_.clear();
    encryptedFlag_ = false;
}

// Learns the setting that cMSRReadReady and the track calls depend on, so it must succeed before
// the reader is armed. The answer has to be exactly four bytes, 37 80 setting 00. Newer firmware
// is then asked for its sentinel mode as well.
int CVLSDK::MSRSettingCheck() {
    if (Write("\x1b\x4d\x49") != 3) {
        Log("MSRSettingCheck : Failed to write MSR Setting cmd.");
        return kWriteIncomplete;
    }
    Sleep(100);
    unsigned char answer[4] = {};
    int got = 0;
    const DWORD start = GetTickCount();
    for (;;) {
        got = Read(answer, 4, true);
        if (got > 0 && answer[got - 1] == 0) {
            Log("MSRSettingCheck : read ok.");
            break;
        }
        // The unsigned subtraction stays right when the tick counter wraps round to zero.
        if (GetTickCount() - start >= 5000) {
            Log("MSRSettingCheck : read time over.");
            break;
        }
    }
    if (got != 4) {
        Log("MSRSettingCheck : Failed to read MSR Setting value. read len = %d", got);
        return kNoAnswer;
    }
    if (answer[0] != 0x37 || answer[1] != 0x80 || answer[3] != 0) {
        Log("MSRSettingCheck : Wrong MSR setting value");
        return kNoAnswer;
    }
    readerSetting_ = static_cast<char>(answer[2]);
    // Firmware up to and including 20000 is not asked about sentinels; mode 0 sends the reader
    // thread down the lead-byte path.
    if (firmware_ <= 20000) {
        sentinelMode_ = 0;
        return kOk;
    }
    return ChkSentinel();
}

int CVLSDK::ChkSentinel() {
    Log("ChkSentinel : start.");
    // The explicit length 7 keeps the zero byte inside the command; built from a plain literal,
    // the string would end after four bytes.
    std::string c = model_ == 200 ? std::string("\x08\x5e\x45\x02\x00\x04\x08", 7)
                                  : std::string("\x1d\x28\x45\x02\x00\x04\x08", 7);
    if (Write(c) != 7) {
        Log("ChkSentinel : Failed to write.");
        return kWriteIncomplete;
    }
    Sleep(50);
    char answer[11] = {};
    int got = Read(answer, 11, true);
    if (got != 11) {
        Log("ChkSentinel :Failed Read Count = %d", got);
        return kNoAnswer;
    }
    if (answer[0] != '7' || answer[1] != '!' || answer[10] != 0) {
        Log("ChkSentinel : Wrong sentinel answer.");
        return kNoAnswer;
    }
    // Two ASCII digits form a number from 0 to 3: '1' in answer[3] and '0' in answer[4] give 0 + 2
    // * 1 = 2. Only mode 2 needs the start and end codes, which are fetched here for all three
    // tracks.
    sentinelMode_ = (answer[4] - '0') + 2 * (answer[3] - '0');
    if (sentinelMode_ == 2) {
        Log("s_ChkSentinel : Get sentinel code.");
        for (int track = 1; track <= 3; ++track) {
            int r = GetSentinelCode(track);
            if (r != kOk) {
                Log("ChkSentinel : Failed to get sentinel code.");
                return r;
            }
        }
    }
    return kOk;
}

// Takes a track number from 1 to 3, sent as an ASCII digit, while the codes are stored at index 0
// to 2.
int CVLSDK::GetSentinelCode(int track) {
    std::string c("\x08\x4d\x53\x02\x00\x34", 6);
    c.push_back(static_cast<char>('0' + track));
    if (Write(c) != 7) {
        Log("GetSentinelCode : Failed to write.");
        return kWriteIncomplete;
    }
    Sleep(10);
    std::string answer;
    const DWORD start = GetTickCount();
    // The answer may arrive in pieces, so they are joined until a zero byte turns up, 1400 ms have
    // passed or 1024 bytes are held.
    while (answer.find('\0') == std::string::npos && GetTickCount() - start < 1400 && answer.size() < 1024) {
        char buf[30];
        int got = Read(buf, sizeof buf, true);
        answer.append(buf, static_cast<size_t>(got));
    }
    size_t at = answer.find("\x37\x81");
    if (at == std::string::npos) return kNoAnswer;
    answer.erase(0, at);
    // Drops the two marker bytes and the one after them, then cuts at the zero. With 37 81 xx 25
    // 1F 3F 00 the codes are 25 1F 3F, giving "%" as start and "?" as end. Without the 1F
    // separator the end code stays empty, and MultiSentinelTrackRead then accepts no frame.
    std::string codes = answer.size() > 3 ? answer.substr(3) : std::string();
    codes = codes.substr(0, codes.find('\0'));
    size_t split = codes.find('\x1f');
    startSentinel_[track - 1] = codes.substr(0, split);
    endSentinel_[track - 1] = split == std::string::npos ? std::string() : codes.substr(split + 1);
    return kOk;
}

// Arms the reader for one card. The three refused settings return before anything is written or
// the current thread is touched.
int CVLSDK::cMSRReadReady() {
    Log("cMSRReadReady : Start. MSR mode = %d", readerSetting_);
    if (readerSetting_ == '8' || readerSetting_ == 'H' || readerSetting_ == '`') return kWrongMode;
    if (readerSetting_ == 'A' && Write("\x1b\x4d\x42") != 3) {
        Log("cMSRReadReady : Write fail.");
        state_ = kArmingFailed;
        return kWriteIncomplete;
    }
    // The former thread must be joined first: it could still write the tracks cleared below, and
    // assigning to a std::thread that is still joinable ends the program.
    StopReader();
    state_ = kReaderArmed;
    ClearTracks();
    // Has to be reset before the thread is created, or its loop would end at once.
    stop_ = false;
    // A manual-reset event stays signalled, so after one card several track calls can each pass
    // their wait.
    dataEvent_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    reader_ = std::thread([this] { ReaderThread(); });
    Log("cMSRReadReady : End cMsrReadReady");
    return kOk;
}

// Runs until one card has been stored or stop_ is set. Outside mode 2 it reads single bytes and
// drops them until a lead byte, 02 or 01, picks the frame reader; a frame reader that returns
// false puts it back to searching.
void CVLSDK::ReaderThread() {
    Log("MSRReadThread : Start Thread. Sentinel Option = %d\r\n", sentinelMode_);
    while (!stop_) {
        bool complete = false;
        if (sentinelMode_ == 2) {
            complete = MultiSentinelTrackRead();
        } else {
            unsigned char b = 0;
            int got = ReaderRead(&b, 1, true);
            if (got != 1) Log("MSRReadThread : Read 1 Byte is not = %d", got);
            else if (b == 0x02) complete = NormalTrackRead();
            else if (b == 0x01) complete = EncryptedTrackRead();
        }
        if (complete) break;
        Sleep(5);
    }
    Log("CVL:MsrReadThread Event Set");
    // Signalled last, so whoever waits on the event finds the tracks complete. It is also
    // signalled after a stop, when there may be no track.
    SetEvent(dataEvent_);
}

bool CVLSDK::NormalTrackRead() {
    unsigned char mode = 0;
    if (ReaderRead(&mode, 1, true) != 1) {
        Log("mNormalTrackRead : MSR read mode read fail.");
        return false;
    }
    // Maps the mode letter to a bit set of tracks, bit 0 being track 1: 'E' gives 6, tracks 2 and
    // 3. An unknown letter leaves 0, and SplitTracks then stores no single track.
    static const struct {
        char mode;
        int set;
    } kModes[] = {{'A', 1}, {'B', 2}, {'C', 3}, {'D', 4}, {'E', 6}, {'F', 7}};
    int set = 0;
    for (const auto& m : kModes)
        if (m.mode == mode) set = m.set;
    Log("mNormalTrackRead : MSR read mode = %02x", mode);
    std::string frame;
    // Counts empty reads over the whole frame and is not reset when data arrives; the fifth one
    // gives the frame up.
    int emptyLeft = 5;
    while (!stop_) {
        Log("mNormalTrackRead : = %d", emptyLeft);
        char buf[512];
        // Shrinks the request near the end so that the frame never grows past 1024 bytes.
        int want = static_cast<int>(std::min<size_t>(sizeof buf, 1024 - frame.size()));
        int got = want > 0 ? ReaderRead(buf, want, true) : 0;
        frame.append(buf, static_cast<size_t>(got));
        if (!frame.empty() && frame.back() == '\x0a') break;
        if (frame.size() >= 1024 || (got == 0 && --emptyLeft == 0)) {
            // The last byte is a card byte unless it is a framing one: never logged in the clear.
            unsigned char last = frame.empty() ? 0 : static_cast<unsigned char>(frame.back());
            Log("mNormalTrackRead : Read Value = %d %02x", static_cast<int>(frame.size()), last < 0x20 ? last : 0);
            return false;
        }
        Sleep(100);
    }
    if (frame.empty() || frame.back() != '\x0a') return false;
    Log("mNormalTrackRead : dwRead = %d", static_cast<int>(frame.size()));
    SplitTracks(frame, set);
    return true;
}

void CVLSDK::SplitTracks(const std::string& frame, int set) {
    ClearTracks();
    // Clearing the lowest set bit leaves something only if more than one track is in the set: 3 &
    // 2 is 2, but 4 & 3 is 0. Frames with several tracks carry one more byte before the data.
    const bool several = (set & (set - 1)) != 0;
    size_t pos = several ? 4 : 3;
    // Collects from pos up to 03, 1C, the size limit or the frame's end, leaving pos on the byte
    // that stopped it. The callers step over that separator themselves.
    auto take = [&](int track) {
        std::string bytes;
        while (pos < frame.size() && frame[pos] != '\x03' && frame[pos] != '\x1c' && bytes.size() < kTrackBytes)
            bytes.push_back(frame[pos++]);
        Log("mGetTrackData : track %d", track + 1);
        if (!bytes.empty()) {
            track_[track] = bytes;
            trackCopy_[track] = Widen(bytes);
            trackFlag_[track] = true;
        }
    };
    if (set & 1) take(0);
    // Done even when track 1 is not in the set: for set 6 the separator at position 4 is skipped
    // and track 2 starts at 5.
    if (several) ++pos;
    if (set & 2) take(1);
    if (set & 4) {
        if (several) ++pos;
        take(2);
    }
    // Each track is followed by 1C even when empty, so its place tells which one it is: track 2
    // alone as "123" becomes 1C 31 32 33 1C 1C.
    fullTrack_ = (track_[0] + '\x1c' + track_[1] + '\x1c' + track_[2] + '\x1c').substr(0, kFullTrackBytes);
    fullTrackFlag_ = true;
}

bool CVLSDK::EncryptedTrackRead() {
    char header[4] = {};
    if (ReaderRead(header, 4, false) != 4 || (header[3] != 0 && header[2] != 2)) {
        Log("mEncriptionTrackRead : 3st, 4st ReadFaile ");
        return false;
    }
    Sleep(100);
    std::string body(280, '\0');
    if (ReaderRead(body.data(), 280, true) != 280) {
        Log("mEncriptionTrackRead : ReadFaile ");
        return false;
    }
    // ReaderThread has already consumed the lead byte 01, so it is put back in front. With the 4
    // header bytes, 280 body bytes and a closing zero the block is 286 bytes.
    encrypted_ = std::string("\x01", 1) + std::string(header, 4) + body + std::string(1, '\0');
    encryptedCopy_ = encrypted_;
    encryptedFlag_ = true;
    return true;
}

// Here the frame has no lead byte to wait for: a whole block is read at once and counts only if it
// ends in a line feed. The tracks are then cut out by the codes GetSentinelCode stored.
bool CVLSDK::MultiSentinelTrackRead() {
    std::string frame(1024, '\0');
    int got = ReaderRead(frame.data(), 1024, false);
    frame.resize(static_cast<size_t>(got));
    if (frame.empty() || frame.back() != '\x0a') {
        Log("mMultiSentinelTrackRead : Sentinel_Proc");
        return false;
    }
    ClearTracks();
    // Stored before the sentinels are sought, so the raw frame is kept even if one of them is
    // missing.
    fullTrack_ = frame.substr(0, kFullTrackBytes);
    fullTrackFlag_ = true;
    for (int t = 0; t < 3; ++t) {
        // For "%AB?" with codes "%" and "?", start is 0, from is 1 and end is 3, which leaves
        // "AB". Searching for the end code only from `from` on lets both codes be the same text.
        size_t start = startSentinel_[t].empty() ? std::string::npos : frame.find(startSentinel_[t]);
        size_t from = start == std::string::npos ? start : start + startSentinel_[t].size();
        size_t end = from == std::string::npos || endSentinel_[t].empty() ? std::string::npos
                                                                          : frame.find(endSentinel_[t], from);
        if (end == std::string::npos) {
            Log("mMultiSentinelTrackRead : strstr couldn't find sentinel.");
            return false;
        }
        // Sentinels with nothing between them mean an empty track, which is no failure; a missing
        // sentinel rejects the frame.
        if (end == from) {
            Log("mMultiSentinelTrackRead : %d track don't have MSR data.", t + 1);
            continue;
        }
        track_[t] = frame.substr(from, std::min<size_t>(end - from, kTrackBytes));
        trackCopy_[t] = FromAnsi(track_[t]);
        trackFlag_[t] = true;
    }
    return true;
}

// The order matters: the flag ends the thread's loop, the event wakes a waiting caller, and the
// handle is closed only after the join because the thread signals it as its last act. Does nothing
// harmful when no reader was started, and must not be called from the reader thread itself, which
// would wait for its own end.
void CVLSDK::StopReader() {
    stop_ = true;
    if (dataEvent_) SetEvent(dataEvent_);
    if (reader_.joinable()) reader_.join();
    if (dataEvent_) CloseHandle(dataEvent_);
    dataEvent_ = nullptr;
}

int CVLSDK::cMsrReadCancel() {
    Log("cMsrReadCancel : start.");
    // Track calls that found data have already set state_ to 0, so a cancel after them also ends
    // here; the finished thread is then joined by the next StopReader.
    if (!(state_ & kReaderArmed)) return kReaderNotArmed;
    state_ = 0;
    // The thread sees the stop flag between reads, each bounded by the port's time-outs.
    StopReader();
    Log("cMsrReadCancel : FW ver = %d", firmware_);
    // Sent only after the thread has ended, so the two do not use the port at once. Firmware 11069
    // gets the single byte 04, 11070 the three-byte command.
    std::string c = firmware_ < 11070 ? std::string("\x04", 1) : std::string("\x1b\x4d\x63", 3);
    if (Write(c) != static_cast<int>(c.size())) return kWriteIncomplete;
    return kOk;
}

// Fills fixed-size buffers: kEncryptedBytes for track1 under setting 'P', otherwise kTrackBytes
// for each one passed. The rest is zeroed, so a track of full length has no terminator.
int CVLSDK::cMSRReadTrack(char* track1, char* track2, char* track3) {
    Log("cMSRReadTrack : start.");
    if (sentinelMode_ == 2) {
        Log("cMSRReadTrack : Don't support multisentinel mode");
        return kReaderNotArmed;
    }
    if (!dataEvent_ || WaitForSingleObject(dataEvent_, 500) != WAIT_OBJECT_0) {
        Log("cMSRReadTrack : cMsrReadTrack DataEmpty");
        return kNoCardData;
    }
    if (readerSetting_ == 'P') {
        if (!track1) {
            Log("cMSRReadTrack : cMsrReadTrack BUFFER ERROR size buffer = %d", 0);
            return kNoBuffer;
        }
        memset(track1, 0, kEncryptedBytes);
        memcpy(track1, encrypted_.data(), std::min<size_t>(encrypted_.size(), kEncryptedBytes));
        encryptedFlag_ = false;
    } else {
        if (trackFlag_[0] || trackFlag_[1] || trackFlag_[2]) state_ = 0;
        Log("cMSRReadTrack : %d \n", readerSetting_);
        char* out[3] = {track1, track2, track3};
        for (int t = 0; t < 3; ++t) {
            // A track skipped for a null buffer keeps its flag and can still be fetched by a later
            // call.
            if (!TrackPresent(t, readerSetting_) || !trackFlag_[t] || !out[t]) continue;
            memset(out[t], 0, kTrackBytes);
            memcpy(out[t], track_[t].data(), std::min<size_t>(track_[t].size(), kTrackBytes));
            if (t == 0) Log("cMSRReadTrack : MSR Track1 Get ok\n");
            if (t == 1) Log("cMSRReadTrack : MSR Track2 Get ok\n");
            trackFlag_[t] = false;
        }
    }
    Log("cMSRReadTrack : cMsrReadTrack End");
    return kOk;
}

// Each length holds the buffer's size on entry and the bytes copied on return, 0 for a track
// without data. No terminator is added. Unlike cMSRReadTrack it also serves mode 2, where the
// sentinels decide which tracks exist and the setting is not asked.
int CVLSDK::cMSRReadTrackL(char* track1, int* length1, char* track2, int* length2, char* track3, int* length3) {
    Log("cMSRReadTrackL : start.");
    if (!dataEvent_ || WaitForSingleObject(dataEvent_, 500) != WAIT_OBJECT_0) {
        Log("cMSRReadTrackL : cMsrReadTrack DataEmpty");
        return kNoCardData;
    }
    if (trackFlag_[0] || trackFlag_[1] || trackFlag_[2]) state_ = 0;
    Log("cMSRReadTrackL : MSR Mode : %d \n", readerSetting_);
    char* out[3] = {track1, track2, track3};
    int* len[3] = {length1, length2, length3};
    for (int t = 0; t < 3; ++t) {
        if (!out[t] || !len[t]) continue;
        int n = 0;
        if (trackFlag_[t] && (sentinelMode_ == 2 || TrackPresent(t, readerSetting_))) {
            // A negative size counts as 0. For a 79-byte track and a size of 40, 40 bytes are
            // copied and the flag is cleared, so the remainder cannot be fetched by a second call.
            n = static_cast<int>(std::min<size_t>({track_[t].size(), static_cast<size_t>(std::max(*len[t], 0)),
                                                   static_cast<size_t>(kTrackBytes)}));
            memcpy(out[t], track_[t].data(), static_cast<size_t>(n));
            trackFlag_[t] = false;
        }
        *len[t] = n;
    }
    Log("cMSRReadTrackL : cMsrReadTrack End--------------------------------");
    return kOk;
}

// Hands out the wide copies with lengths counted in characters, not bytes. It neither checks nor
// clears the flags, so the same card can be read repeatedly until ClearTracks runs.
int CVLSDK::cMSRReadTrackL(wchar_t* track1, int* length1, wchar_t* track2, int* length2, wchar_t* track3,
                           int* length3) {
    Log("cMSRReadTrackL : start.");
    if (!dataEvent_ || WaitForSingleObject(dataEvent_, 500) != WAIT_OBJECT_0) {
        Log("cMSRReadTrackL : cMsrReadTrack DataEmpty");
        return kNoCardData;
    }
    Log("cMSRReadTrackL : MSR Mode : %d \n", readerSetting_);
    wchar_t* out[3] = {track1, track2, track3};
    int* len[3] = {length1, length2, length3};
    for (int t = 0; t < 3; ++t) {
        if (!out[t] || !len[t]) continue;
        const std::wstring& copy = trackCopy_[t];
        size_t n = std::min<size_t>({copy.size(), static_cast<size_t>(std::max(*len[t], 0)),
                                     static_cast<size_t>(kTrackBytes)});
        wmemcpy(out[t], copy.data(), n);
        *len[t] = static_cast<int>(n);
    }
    Log("cMSRReadTrackL : cMsrReadTrack End--------------------------------");
    return kOk;
}

// Looks only at its own flag and does not wait for the event. The flag is cleared even for a null
// buffer, and the number of bytes copied is not reported.
int CVLSDK::cMSRReadFullTrack(char* buffer, int size) {
    Log("cMSRReadFullTrack : start.");
    if (!fullTrackFlag_) return kNoCardData;
    size_t n = std::min<size_t>({fullTrack_.size(), static_cast<size_t>(kFullTrackBytes),
                                 static_cast<size_t>(std::max(size, 0))});
    if (buffer) memcpy(buffer, fullTrack_.data(), n);
    fullTrackFlag_ = false;
    return kOk;
}

}  // namespace cvl
