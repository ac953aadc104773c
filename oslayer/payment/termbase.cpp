// TermBase, the payment terminal's base library: working-folder files,
// count-down timers, beeps, delays, the device clock and the PIN pad's
// display callback. Files are plain host files under the working folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "oslayer/clock.h"
#include "oslayer/files.h"
#include "oslayer/payment.h"
#include "oslayer/text.h"

namespace {

// An open file lives wholly in memory: File_Open reads it, reads and writes work on bytes, and
// File_Close writes it back if dirty. The path is fixed at opening, so a later App_Init does not
// redirect it. position may lie past the end of bytes.
struct OpenFile {
    std::string path;
    std::vector<unsigned char> bytes;
    size_t position = 0;
    bool dirty = false;
};

// The mutex guards all fields and is not recursive, so code holding it must not call another
// function here that locks. A timer at 0 has already expired.
struct TermBaseState {
    std::mutex mutex;
    std::string folder;  // host path, ending in '/'
    std::map<int, OpenFile> files;
    int nextHandle = 0;
    uint64_t timers[8] = {};  // deadline in virtual ms
    int beeps = 0;
    int printerCloses = 0;
    PinEntryCallbackFn pinEntry = nullptr;
};

TermBaseState& S() {
    static auto* state = new TermBaseState;
    return *state;
}

std::wstring Wide(const char* ansi) {
    // The count includes the terminator because the length is given as -1: "ABC" needs 4, and the
    // resize below trims the string to 3. A failed conversion gives an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi, -1, w.data(), n);
    w.resize(wcslen(w.c_str()));
    return w;
}

// Only plain names inside the working folder: the record files never name a
// sub-folder, and nothing may reach outside it.
bool PathOf(const char* name, std::string& out) {
    // Reads the folder without locking, so the caller must hold the mutex. It fails before
    // App_Init has set a folder.
    TermBaseState& s = S();
    if (!name || !*name || s.folder.empty()) return false;
    if (strchr(name, '/') || strchr(name, '\\') || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    out = s.folder + name;
    return true;
}

bool ReadWhole(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.clear();
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    // Reaching the end sets only the eof and fail bits, so bad() singles out a real read error.
    return !in.bad();
}

// The file is replaced whole through a temporary file, so a run stopped in
// the middle never leaves a torn record behind.
bool WriteWhole(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop continues from where it stopped. Any
    // failure removes the temporary file and leaves the old one untouched.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    // The rename follows the fsync so the new name does not point at data that has not reached the
    // disk.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Sets the folder that every file name is resolved against, so it has to succeed before File_Open
// can. The window argument is ignored.
int App_Init(HWND, const char* folder) {
    if (!folder) return -1;
    std::wstring terminal = Wide(folder);
    std::string host = oslayer::files::HostPath(terminal);
    if (host.empty()) return -1;
    // PathOf joins folder and name without a separator, so the slash must be there.
    if (host.back() != '/') host += '/';
    std::error_code ec;
    std::filesystem::create_directories(host, ec);
    std::lock_guard<std::mutex> lock(S().mutex);
    S().folder = host;
    return 0;
}

// Each handle gets its own copy of the contents. If one file is open twice, neither handle sees
// the other's writes, and the last dirty close decides what is on disk.
int File_Open(const char* name, int mode) {
    std::lock_guard<std::mutex> lock(S().mutex);
    std::string path;
    // PathOf fails for two reasons: no folder yet gives TB_ERR_NOFS, and an unusable name gives
    // TB_ERR_NOFILE.
    if (!PathOf(name, path)) return S().folder.empty() ? TB_ERR_NOFS : TB_ERR_NOFILE;
    OpenFile f;
    f.path = path;
    bool exists = std::filesystem::exists(path);
    // Mode 1 needs an existing file, mode 2 starts empty, and mode 3 keeps existing contents or
    // starts a new file. All start at position 0, and even in mode 2 the old file stays on disk
    // until the close.
    switch (mode) {
    case 1:
        if (!exists) return TB_ERR_NOFILE;
        if (!ReadWhole(path, f.bytes)) return TB_ERR_ACCESS;
        break;
    case 2:
        f.dirty = true;  // creates the file even when nothing is written
        break;
    case 3:
        if (exists && !ReadWhole(path, f.bytes)) return TB_ERR_ACCESS;
        if (!exists) f.dirty = true;
        break;
    default:
        return TB_ERR_MODE;
    }
    if (S().files.size() >= 32) return TB_ERR_TOOMANY;
    // Handles count up from 0, so 0 is a valid handle and errors must be told apart by the TB_ERR
    // codes.
    int handle = S().nextHandle++;
    if (S().nextHandle < 0) S().nextHandle = 0;
    S().files[handle] = std::move(f);
    return handle;
}

int File_Seek(int handle, long offset, int origin) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().files.find(handle);
    if (it == S().files.end()) return TB_ERR_HANDLE;
    OpenFile& f = it->second;
    long base = 0;
    // The origins differ from C's fseek: 1 is the start, 2 the end and 0 the current position. In
    // a 100-byte file, offset -10 with origin 2 gives 90.
    if (origin == 1) base = 0;
    else if (origin == 2) base = static_cast<long>(f.bytes.size());
    else if (origin == 0) base = static_cast<long>(f.position);
    else return TB_ERR_MODE;
    long target = base + offset;
    if (target < 0) return TB_ERR_BEFORE;
    // Seeking past the end is allowed up to 64 MiB, which also keeps the result within an int. A
    // refused seek leaves the position where it was.
    if (target > (64L << 20)) return TB_ERR_BEYOND;
    f.position = static_cast<size_t>(target);
    return static_cast<int>(target);
}

int File_Read(int handle, void* buffer, int count) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().files.find(handle);
    if (it == S().files.end()) return TB_ERR_HANDLE;
    if (!buffer || count < 0) return TB_ERR_MODE;
    OpenFile& f = it->second;
    // The position can be past the end, where a plain unsigned subtraction would wrap to a huge
    // count. Such a read returns 0, and one near the end returns fewer bytes than asked.
    size_t available = f.position < f.bytes.size() ? f.bytes.size() - f.position : 0;
    size_t n = std::min(available, static_cast<size_t>(count));
    if (n) memcpy(buffer, f.bytes.data() + f.position, n);
    f.position += n;
    return static_cast<int>(n);
}

int File_Write(int handle, const void* buffer, int count) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto it = S().files.find(handle);
    if (it == S().files.end()) return TB_ERR_HANDLE;
    if (!buffer || count < 0) return TB_ERR_MODE;
    OpenFile& f = it->second;
    size_t end = f.position + static_cast<size_t>(count);
    // Fills a gap left by seeking past the end with zeros: 5 bytes written at position 20 of a
    // 10-byte file make it 25 long, with bytes 10 to 19 zero. A count of 0 there still extends the
    // file to 20.
    if (end > f.bytes.size()) f.bytes.resize(end, 0);
    if (count) memcpy(f.bytes.data() + f.position, buffer, static_cast<size_t>(count));
    f.position = end;
    f.dirty = true;
    return count;
}

// The file is moved out under the lock and written after releasing it, so the slow disk work does
// not hold up timers or other handles. The handle is gone even when the write fails, so the close
// cannot be repeated.
int File_Close(int handle) {
    OpenFile f;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        auto it = S().files.find(handle);
        if (it == S().files.end()) return TB_ERR_HANDLE;
        f = std::move(it->second);
        S().files.erase(it);
    }
    if (f.dirty && !WriteWhole(f.path, f.bytes)) return TB_ERR_NOSPACE;
    return 0;
}

// Returns 0 when the file is there. It looks at the disk only, so a new file that is still open is
// not found before its close.
int File_Exist(const char* name) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (!PathOf(name, path)) return TB_ERR_NOFILE;
    }
    return std::filesystem::is_regular_file(path) ? 0 : TB_ERR_NOFILE;
}

int File_Remove(const char* name) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (!PathOf(name, path)) return TB_ERR_NOFILE;
    }
    // Open handles keep their copy in memory, and closing a dirty one afterwards creates the file
    // again.
    return ::unlink(path.c_str()) == 0 ? 0 : TB_ERR_NOFILE;
}

// Looks the name up in EnvFile's NAME=value lines, and the first match wins. The file is read
// afresh at each call, value is untouched on failure, and the two numbers are ignored.
int File_GetEnv(const char* name, char* value, int, int) {
    if (!name || !*name || !value) return -1;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (!PathOf("EnvFile", path)) return -1;
    }
    std::vector<unsigned char> bytes;
    if (!ReadWhole(path, bytes)) return -1;
    std::string text(bytes.begin(), bytes.end());
    std::istringstream lines(text);
    std::string line;
    size_t nameLength = strlen(name);
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The '=' must follow the name directly, so asking for TERM does not match a line starting
        // TERMID=.
        if (line.size() > nameLength && line.compare(0, nameLength, name) == 0 && line[nameLength] == '=') {
            std::string v = line.substr(nameLength + 1);
            // The value is cut to 255 bytes plus a terminator, so the caller's buffer needs room
            // for 256.
            if (v.size() > 255) v.resize(255);
            memcpy(value, v.c_str(), v.size() + 1);
            return 0;
        }
    }
    return -1;
}

namespace {
// Packs two decimal digits into one byte, so 47 becomes 0x47, and FromBcd turns it back.
unsigned char ToBcd(int v) { return static_cast<unsigned char>(((v / 10) % 10) << 4 | (v % 10)); }
int FromBcd(unsigned char b) { return (b >> 4) * 10 + (b & 0x0F); }
}  // namespace

// Fills six bytes: year without century, month, day, hour, minute, second. SetTime takes the same
// layout.
int GetTime(unsigned char* bcd6) {
    if (!bcd6) return -1;
    SYSTEMTIME st{};
    GetLocalTime(&st);
    int year = st.wYear % 100;
    bcd6[0] = ToBcd(year);
    bcd6[1] = ToBcd(st.wMonth);
    bcd6[2] = ToBcd(st.wDay);
    bcd6[3] = ToBcd(st.wHour);
    bcd6[4] = ToBcd(st.wMinute);
    bcd6[5] = ToBcd(st.wSecond);
    return 0;
}

int SetTime(const unsigned char* bcd6) {
    if (!bcd6) return -1;
    SYSTEMTIME st{};
    int yy = FromBcd(bcd6[0]);
    // The century is chosen on the raw byte: 0x81 means 1981, while 0x80 and below fall in the
    // 2000s, so 0x25 is 2025.
    st.wYear = static_cast<WORD>(bcd6[0] > 0x80 ? 1900 + yy : 2000 + yy);
    st.wMonth = static_cast<WORD>(FromBcd(bcd6[1]));
    st.wDay = static_cast<WORD>(FromBcd(bcd6[2]));
    st.wHour = static_cast<WORD>(FromBcd(bcd6[3]));
    st.wMinute = static_cast<WORD>(FromBcd(bcd6[4]));
    st.wSecond = static_cast<WORD>(FromBcd(bcd6[5]));
    // The day is only checked against 31 here. Whether the month has that day is left to
    // SetLocalTime, whose refusal also gives -1.
    if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 31 || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59)
        return -1;
    return SetLocalTime(&st) ? 0 : -1;
}

int Set_Timer(int timer, unsigned short ticks) {
    if (timer < 0 || timer >= 8) return -1;
    std::lock_guard<std::mutex> lock(S().mutex);
    // A tick is 10 ms, so 150 ticks end 1500 ms from now. Only the deadline is stored, and setting
    // a timer again replaces it.
    S().timers[timer] = oslayer::clock::NowMs() + static_cast<uint64_t>(ticks) * 10;
    return 0;
}

unsigned short Check_Timer(int timer) {
    if (timer < 0 || timer >= 8) return 0;
    std::lock_guard<std::mutex> lock(S().mutex);
    uint64_t now = oslayer::clock::NowMs();
    uint64_t deadline = S().timers[timer];
    if (deadline <= now) return 0;
    // Rounds up so that 0 appears only once the deadline is reached: 1 ms left gives 1 tick and 11
    // ms give 2.
    uint64_t ticks = (deadline - now + 9) / 10;
    // The cap keeps a larger count from wrapping in the 16-bit result.
    return static_cast<unsigned short>(std::min<uint64_t>(ticks, 0xFFFF));
}

int Beep() {
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().beeps;
    return 0;
}

int DelayMs(unsigned int milliseconds) {
    // Sleeps without holding the mutex, so other threads can go on using files and timers.
    Sleep(milliseconds);
    return 0;
}

int Pci_SetCallBack(const PciCallbackTable* table) {
    std::lock_guard<std::mutex> lock(S().mutex);
    // Only the function pointer is copied, so the table itself need not outlive the call. A null
    // table removes the callback.
    S().pinEntry = table ? table->pinEntry : nullptr;
    return 0;
}

int Prn_Close() {
    std::lock_guard<std::mutex> lock(S().mutex);
    // Only counts the call and leaves the page being built alone. Prn_CheckPaper closes too, so
    // each paper check adds one.
    ++S().printerCloses;
    return 0;
}

int Icc_Init() { return 0; }
int Picc_Init() { return 0; }

namespace oslayer::payment {

int BeepCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().beeps;
}

void ResetBeepCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().beeps = 0;
}

PinEntryCallbackFn PinEntryCallback() {
    // The lock ends with this return, before the caller can invoke the callback, so the callback
    // may itself use the locking functions here.
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().pinEntry;
}

std::string WorkingFolder() {
    std::lock_guard<std::mutex> lock(S().mutex);
    // Returns a copy with its trailing slash, or an empty string while App_Init has not succeeded.
    return S().folder;
}

int PrinterCloseCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().printerCloses;
}

}  // namespace oslayer::payment
