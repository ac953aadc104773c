// Paths, string helpers, GUIDs, rounding, the plain log and the device
// serial of CDazovari.
#include "CDazovari.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

#include <windows.h>

namespace {

wchar_t* NewWide(const std::wstring& text) {
    wchar_t* out = new wchar_t[text.size() + 1];
    std::wmemcpy(out, text.data(), text.size());
    out[text.size()] = L'\0';
    return out;
}

// Returns the full path of the running executable, or an empty string when the call fails. The
// buffer starts at MAX_PATH and doubles until the path fits or the buffer has reached 32768
// characters.
std::wstring ModulePath() {
    // No fixed limit on the path: grow until the whole path fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileName(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::wstring();
        // A truncated path fills the buffer, so a result is accepted when it leaves at least one
        // spare character beyond the terminator. The size test ends the loop even if that never
        // happens.
        if (n < buffer.size() - 1 || buffer.size() >= 32768) {
            buffer.resize(std::min<size_t>(n, buffer.size()));
            return buffer;
        }
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

// Cuts the text at each separator and drops empty pieces, so "a,,b" gives "a" and "b" and
// positions cannot be used as column numbers.
template <class Str>
std::vector<Str> Split(const Str& text, const Str& separator) {
    std::vector<Str> pieces;
    // An empty separator is found at every position and would never advance start, so the text
    // comes back as one piece.
    if (separator.empty()) {
        if (!text.empty()) pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        Str piece = text.substr(start, at == Str::npos ? Str::npos : at - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == Str::npos) break;
        start = at + separator.size();
    }
    return pieces;
}

// The mutex is created on first use and never destroyed, so the serial functions still work while
// other statics are being torn down.
std::mutex& SerialLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Serial texts are kept for the process so a pointer handed out stays valid
// when another thread sets a new serial.
std::set<std::string>& SerialTexts() {
    static std::set<std::string>* texts = new std::set<std::string>;
    return *texts;
}

// Holds the serial until one is set. It points either to this literal or into SerialTexts, and
// both accesses to it are made under SerialLock.
const char* g_serial = "PDADid";

}  // namespace

// The path is computed once, on the first call, and the same pointer is returned from then on.
// Callers must neither delete nor modify it, as the two database path functions build on it.
wchar_t* CDazovari::GetAppPath() {
    // Leaked on purpose: other libraries may ask while statics are destroyed.
    static wchar_t* path = [] {
        std::wstring full = ModulePath();
        size_t slash = full.rfind(L'\\');
        // The cut is made before the last backslash, so "\App\Run.exe" gives "\App". A failed
        // lookup has no backslash and gives an empty string, not null.
        return NewWide(slash == std::wstring::npos ? std::wstring() : full.substr(0, slash));
    }();
    return path;
}

wchar_t* CDazovari::GetBasicDBFileFullPath() {
    return NewWide(std::wstring(GetAppPath()) + L"\\TovrikBasicDatabase.db3");
}

wchar_t* CDazovari::GetAppDBFileFullPath() { return NewWide(std::wstring(GetAppPath()) + L"\\TovrikDatabase.db3"); }

int CDazovari::stringEqual(const char* a, const char* b) {
    if (!a || !b) return a == b ? 1 : 0;
    return std::strcmp(a, b) == 0 ? 1 : 0;
}

int CDazovari::stringEqual(const wchar_t* a, const wchar_t* b) {
    if (!a || !b) return a == b ? 1 : 0;
    return std::wcscmp(a, b) == 0 ? 1 : 0;
}

// The wide text is converted to ANSI bytes and compared with the narrow one byte for byte, so the
// narrow text must be in that code page too.
int CDazovari::stringEqual(const char* a, const wchar_t* b) {
    if (!a || !b) return (!a && !b) ? 1 : 0;
    return WCToString(b) == a ? 1 : 0;
}

int CDazovari::stringEqual(const wchar_t* a, const char* b) { return stringEqual(b, a); }

char* CDazovari::JoinChar(const char* a, const char* b) {
    std::string joined = std::string(a ? a : "") + (b ? b : "");
    if (joined.empty()) return nullptr;
    char* out = new char[joined.size() + 1];
    std::memcpy(out, joined.c_str(), joined.size() + 1);
    return out;
}

wchar_t* CDazovari::JoinWChar(const wchar_t* a, const wchar_t* b) {
    std::wstring joined = std::wstring(a ? a : L"") + (b ? b : L"");
    if (joined.empty()) return nullptr;
    return NewWide(joined);
}

std::wstring CDazovari::WStrUnion(const std::wstring& a, const std::wstring& b) { return a + b; }

std::string CDazovari::VectorUniteToString(const std::vector<std::string>& parts, const std::string& separator) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += separator;
        joined += parts[i];
    }
    return joined;
}

std::vector<std::string> CDazovari::StringSplitToVector(const std::string& text, const std::string& separator) {
    return Split(text, separator);
}

std::vector<std::wstring> CDazovari::WStringSplitToVector(const std::wstring& text, const std::wstring& separator) {
    return Split(text, separator);
}

// Searches the source, not the result, so inserted text is never replaced again: replacing "a"
// with "aa" in "aba" gives "aabaa" and ends.
std::wstring CDazovari::Replace(const std::wstring& source, const std::wstring& from, const std::wstring& to) {
    // An empty search text matches without advancing, and the loop would never finish.
    if (from.empty()) return source;
    std::wstring result;
    size_t start = 0;
    for (size_t at; (at = source.find(from, start)) != std::wstring::npos; start = at + from.size()) {
        result.append(source, start, at - start);
        result += to;
    }
    result.append(source, start, std::wstring::npos);
    return result;
}

// Accepts the digits 0 to 9 alone, so a sign, a blank or a dot fails. An empty text passes because
// nothing in it is refused.
int CDazovari::IsInteger(const char* text) {
    if (!text) return 0;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return 0;
    return 1;
}

// Gives the index of the first character that is not a digit, or -1 if there is none: "12a4" gives
// 2. Null gives 0, the same result as a text whose first character is not a digit.
int CDazovari::GetNotNumPos(const char* text) {
    if (!text) return 0;
    for (int i = 0; text[i]; ++i)
        if (text[i] < '0' || text[i] > '9') return i;
    return -1;
}

// Allows digits with at most one dot: "12.5" passes, while "1.2.3" fails at its second dot. Signs
// and exponents are refused.
int CDazovari::IsNumeric(const char* text) {
    if (!text) return 0;
    int dots = 0;
    for (; *text; ++text) {
        if (*text == '.') {
            if (++dots > 1) return 0;
        } else if (*text < '0' || *text > '9') {
            return 0;
        }
    }
    return 1;
}

int CDazovari::CreateGUID(char* buffer) {
    if (!buffer) return 0;
    unsigned char b[16];
    // random_device may throw when no entropy source is available. The caller then gets 0 and the
    // buffer is left untouched.
    try {
        std::random_device random;
        for (int i = 0; i < 16; i += 4) {
            unsigned v = random();
            std::memcpy(b + i, &v, 4);
        }
    } catch (...) {
        return 0;
    }
    // The masks keep the random low bits and force the high ones: 0xAB in b[6] becomes 0x4B, and
    // 0xFF in b[8] becomes 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    unsigned long data1 = (unsigned long)b[0] << 24 | (unsigned long)b[1] << 16 | (unsigned long)b[2] << 8 | b[3];
    unsigned data2 = unsigned(b[4]) << 8 | b[5];
    unsigned data3 = unsigned(b[6]) << 8 | b[7];
    // The groups add up to 8 + 4 + 4 + 16 = 32 characters without dashes. The third group is
    // printed in lower case and the others in upper case, so compare these texts without regard to
    // case.
    std::snprintf(buffer, 63, "%08lX%04X%04x%02X%02X%02X%02X%02X%02X%02X%02X", data1, data2, data3, b[8], b[9], b[10],
                  b[11], b[12], b[13], b[14], b[15]);
    return 1;
}

double CDazovari::Rounding(double a, double b) {
    // The fraction of b is dropped, so 2.9 means two places. A negative b rounds left of the
    // point: with -1, 25 is scaled to 2.5, rounds to 3 and comes back as 30.
    double scale = std::pow(10.0, std::trunc(b));
    // Infinite or NaN input, or a scale that overflowed or fell to zero, would turn the result
    // into nonsense, so a is returned unchanged.
    if (!std::isfinite(a) || !std::isfinite(scale) || scale == 0) return a;
    // A nudge of a few ulps so that 2.675 (stored as 2.67499...) rounds up.
    double scaled = a * scale * (1 + 4 * DBL_EPSILON);
    return std::round(scaled) / scale;
}

// Appends the text's bytes unconverted, followed by CR LF, and creates the file if it does not
// exist. The file is opened and closed on each call, so no handle is kept between calls.
int CDazovari::WriteLog(const char* path, const char* text) {
    if (!path || !text) return 0;
    std::wstring terminalPath = CToWString(path);
    HANDLE file = CreateFile(terminalPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    DWORD length = static_cast<DWORD>(std::strlen(text));
    bool ok = WriteFile(file, text, length, &written, nullptr) && written == length;
    // ok is tested last so that the line end is written even after a failed text write, which
    // keeps the next entry on its own line.
    ok = WriteFile(file, "\r\n", 2, &written, nullptr) && written == 2 && ok;
    CloseHandle(file);
    return ok ? 1 : 0;
}

void CDazovari::SetZrPDAHardwareSN(const char* serial) {
    if (!serial) return;
    std::lock_guard<std::mutex> lock(SerialLock());
    // A set does not move its elements on insertion, so c_str() stays valid. Setting a serial seen
    // before finds the existing text and adds nothing.
    g_serial = SerialTexts().insert(serial).first->c_str();
}

// The lock covers just the read of the pointer. The text behind it is never changed or freed, so
// callers may use it after the lock is gone but must not delete it.
const char* CDazovari::GetZrPDAHardwareSN() {
    std::lock_guard<std::mutex> lock(SerialLock());
    return g_serial;
}
