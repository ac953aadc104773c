/*
 * Wraps a Win32 file handle with text and line operations and keeps a bounded log on top of it.
 * The log is a ring: a fixed 32-byte header stores the offset for the next entry, and the entries
 * follow it. A write seeks to that offset, puts the entry and an end marker there, then rewrites
 * the header, so that a later run can go on from the same place. Once the size limit is passed,
 * writing returns to just behind the header and older entries are overwritten.
 */
#include "CommLog.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "UpdFileUtils.h"

// Device faults the layer does not name; all of them read as a hardware error.
#ifndef ERROR_NOT_READY
#define ERROR_NOT_READY 21L
#endif
#ifndef ERROR_CRC
#define ERROR_CRC 23L
#endif
#ifndef ERROR_SEEK
#define ERROR_SEEK 25L
#endif
#ifndef ERROR_SECTOR_NOT_FOUND
#define ERROR_SECTOR_NOT_FOUND 27L
#endif
#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31L
#endif

namespace updater {

CUpdFile::~CUpdFile() { Close(); }

bool CUpdFile::Open(const std::wstring& path, int mode) {
    Close();
    m_path = path;
    m_mode = mode;
    DWORD access = mode == kRead ? GENERIC_READ : mode == kWrite ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    m_file = CreateFile(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // An existing file is tried first so that its contents survive; creation is the fallback, and
    // read mode never creates.
    if (m_file == INVALID_HANDLE_VALUE && mode != kRead)
        m_file = CreateFile(path.c_str(), access, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen();
}

void CUpdFile::Close() {
    if (IsOpen()) CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

int CUpdFile::ReadLine(std::wstring& text) {
    text.clear();
    if (!IsOpen()) return 0;
    // Characters are read as two bytes, low byte first, and a single odd byte at the end is
    // dropped. Since the result is trimmed, a blank line and the end of the file both return 0;
    // IsEOF tells them apart.
    for (;;) {
        unsigned char two[2];
        DWORD got = 0;
        if (!ReadFile(m_file, two, 2, &got, nullptr) || got < 2) break;
        wchar_t c = (wchar_t)(two[0] | (two[1] << 8));
        text += c;
        if (c == L'\n') break;
    }
    size_t b = text.find_first_not_of(L" \t\r\n");
    size_t e = text.find_last_not_of(L" \t\r\n");
    text = b == std::wstring::npos ? std::wstring() : text.substr(b, e - b + 1);
    return (int)text.size();
}

int CUpdFile::ReadText(std::wstring& text, int count) {
    text.clear();
    if (!IsOpen()) return -1;
    if (count <= 0) return 0;
    std::vector<char> bytes((size_t)count);
    DWORD got = 0;
    if (!ReadFile(m_file, bytes.data(), (DWORD)count, &got, nullptr) || got == 0) return 0;
    // The first call measures and the second converts. In a multi-byte code page the text can have
    // fewer characters than the bytes read.
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), (int)got, nullptr, 0);
    text.assign((size_t)(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), (int)got, text.data(), n);
    return (int)text.size();
}

int CUpdFile::WriteText(const std::wstring& text) {
    if (!IsOpen()) return 0;
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string bytes((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), bytes.data(), n, nullptr, nullptr);
    DWORD written = 0;
    if (!WriteFile(m_file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) || written != bytes.size()) {
        m_error = GetLastError();
        return 0;
    }
    return 1;
}

int CUpdFile::WriteLine(const std::wstring& text) { return WriteText(text + L"\r\n"); }

int CUpdFile::WriteWideLine(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text + L"\n") {
        // The output matches what ReadLine expects, low byte first. A value that does not fit in
        // 16 bits becomes U+FFFD instead of being cut.
        unsigned v = (unsigned)c > 0xFFFF ? 0xFFFD : (unsigned)c;
        bytes += (char)(v & 0xFF);
        bytes += (char)(v >> 8);
    }
    Write(bytes.data(), (DWORD)bytes.size());
    return 1;
}

void CUpdFile::SeekToEnd() {
    if (IsOpen()) SetFilePointer(m_file, 0, nullptr, FILE_END);
}
void CUpdFile::SeekToBegin() {
    if (IsOpen()) SetFilePointer(m_file, 0, nullptr, FILE_BEGIN);
}

int CUpdFile::Seek(LONG offset, int origin) {
    if (!IsOpen() || offset < 0 || origin < 0 || origin > 2) return 0;
    long long base = origin == 0 ? 0 : origin == 1 ? (long long)GetPosition() : (long long)GetLength();
    long long target = base + offset;
    // The sum is made in 64 bits so it cannot wrap. In a 100-byte file at position 40, origin 1
    // with offset 60 is accepted and 61 is refused; as negative offsets are refused above, origin
    // 2 accepts just 0.
    if (target > (long long)GetLength()) return 0;
    SetFilePointer(m_file, (LONG)target, nullptr, FILE_BEGIN);
    return 1;
}

void CUpdFile::GetErrorText(std::wstring& text) const {
    switch (m_error) {
        case 0:
            text.clear();
            break;
        case ERROR_FILE_NOT_FOUND:
            text = L"File not found";
            break;
        case ERROR_PATH_NOT_FOUND:
            text = L"All or part of the path is invalid";
            break;
        case ERROR_TOO_MANY_OPEN_FILES:
            text = L"File handles not enough";
            break;
        case ERROR_NOT_READY:
        case ERROR_CRC:
        case ERROR_SEEK:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
            text = L"Hardware error";
            break;
        case ERROR_DISK_FULL:
            text = L"Disk full";
            break;
        default:
            text = L"Unknown file error";
            break;
    }
}

int CUpdFile::Read(void* buffer, DWORD count) {
    if (!IsOpen() || !buffer || m_mode == kWrite) return 0;
    if (count == 0) return 1;
    DWORD got = 0;
    // Reaching the end still counts as success, and the number of bytes read is not passed on, so
    // callers have to check the position themselves.
    return ReadFile(m_file, buffer, count, &got, nullptr) ? 1 : 0;
}

int CUpdFile::Write(const void* buffer, DWORD count) {
    if (!IsOpen() || !buffer || m_mode == kRead) return 0;
    if (count == 0) return 1;
    DWORD written = 0;
    if (!WriteFile(m_file, buffer, count, &written, nullptr) || written != count) {
        m_error = GetLastError();
        return 0;
    }
    return 1;
}

DWORD CUpdFile::GetPosition() const {
    return IsOpen() ? SetFilePointer(m_file, 0, nullptr, FILE_CURRENT) : 0;
}
DWORD CUpdFile::GetLength() const { return IsOpen() ? GetFileSize(m_file, nullptr) : 0; }
void CUpdFile::Flush() {
    if (IsOpen()) FlushFileBuffers(m_file);
}

namespace {

std::wstring Header(DWORD position) {
    wchar_t text[40];
    // Padding to 32 characters keeps the header the same size for any offset, so it can be
    // rewritten without moving the entries. The blanks in front are skipped by wcstol when it is
    // read back.
    swprintf(text, 40, L"%32d", (int)position);
    return text;
}

std::wstring TimePrefix() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    wchar_t text[40];
    swprintf(text, 40, L"%4d-%02d-%02d %02d:%02d:%02d: ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
    return text;
}

}  // namespace

CommLog& CommLog::Instance() {
    static CommLog* log = new CommLog;  // kept until the process ends
    return *log;
}

CommLog::CommLog() {
    std::wstring folder = files::ProgramFolder() + L"\\Log";
    std::wstring path = folder + L"\\COMMUMIC.txt";
    if (!files::FileExists(folder)) CreateDirectory(folder.c_str(), nullptr);
    if (!m_file.Open(path, CUpdFile::kReadWrite)) return;
    // In a new file a zero header holds the place first, then the blank line takes 3 bytes, so the
    // position is 32 + 3 = 35. The header is then rewritten with 35.
    if (m_file.GetLength() == 0) {
        m_file.WriteText(Header(0));
        m_file.WriteLine(L" ");
        m_position = m_file.GetPosition();
        m_file.SeekToBegin();
        m_file.WriteText(Header(m_position));
        return;
    }
    std::wstring header;
    m_file.SeekToBegin();
    m_file.ReadText(header, (int)kHeaderSize);
    long value = wcstol(header.c_str(), nullptr, 10);
    // A header that names no place inside the file starts a new cycle.
    if (value <= 0 || (DWORD)value < kHeaderSize || (DWORD)value > m_file.GetLength()) {
        m_file.Seek((LONG)kHeaderSize, 0);
        m_file.WriteLine(L" ");
        m_position = m_file.GetPosition();
    } else {
        m_position = (DWORD)value;
    }
}

int CommLog::Write(const std::wstring& text) {
    // Without an open file the entry is dropped and 1 is still returned, so callers need no
    // handling for a missing log.
    if (!m_file.IsOpen()) return 1;
    m_file.Seek((LONG)m_position, 0);
    m_file.WriteLine(TimePrefix() + text);
    // The size is tested after the entry is written, so the file can pass the limit by that entry.
    // Reading the header only moves the position to 32, and the blank line then takes it to 35.
    if (m_file.GetPosition() > kLimit) {
        m_file.SeekToBegin();
        std::wstring skip;
        m_file.ReadText(skip, (int)kHeaderSize);
        m_file.WriteLine(L" ");
    }
    // Taken before the end marker so that the next entry overwrites it. The marker line has 9
    // bytes and the time prefix alone has 21, so nothing of the marker is left behind.
    m_position = m_file.GetPosition();
    m_file.WriteLine(L"**End**");
    m_file.SeekToBegin();
    m_file.WriteText(Header(m_position));
    m_file.Flush();
    return 1;
}

int CommLog::Write(const std::wstring& text, int number) { return Write(text + std::to_wstring(number)); }

}  // namespace updater
