// The communication log COMMUMIC.txt (a bounded ring of time-stamped lines
// with a 32-character header giving where the newest entry ends) and the
// line file it stands on.
#pragma once

#include <string>

#include "windows.h"

namespace updater {

class CUpdFile {
public:
    enum Mode { kRead = 0, kWrite = 1, kReadWrite = 2 };
    CUpdFile() = default;
    virtual ~CUpdFile();
    CUpdFile(const CUpdFile&) = delete;
    CUpdFile& operator=(const CUpdFile&) = delete;

    bool Open(const std::wstring& path, int mode);
    void Close();
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }

    // 2-byte characters up to a line feed (kept) or the end, trimmed of blanks.
    virtual int ReadLine(std::wstring& text);
    // `count` bytes converted from the ANSI code page; -1 not open, 0 failed.
    virtual int ReadText(std::wstring& text, int count);
    virtual int WriteText(const std::wstring& text);
    virtual int WriteLine(const std::wstring& text);
    virtual int WriteWideLine(const std::wstring& text);
    virtual void SeekToEnd();
    virtual void SeekToBegin();
    // Origin 0 start, 1 current, 2 end; a target outside the file gives 0.
    virtual int Seek(LONG offset, int origin);
    virtual void GetErrorText(std::wstring& text) const;
    virtual int Read(void* buffer, DWORD count);
    virtual int Write(const void* buffer, DWORD count);

    bool IsEOF() const { return GetPosition() == GetLength(); }
    DWORD GetPosition() const;
    DWORD GetLength() const;
    void Flush();

private:
    std::wstring m_path;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    int m_mode = kRead;
    DWORD m_error = 0;  // last error of a write, kept for its text
};

class CommLog {
public:
    static CommLog& Instance();
    int Write(const std::wstring& text);
    int Write(const std::wstring& text, int number);

    // Where the next cycle begins, and the size beyond which it does.
    static constexpr DWORD kHeaderSize = 32;
    static constexpr DWORD kLimit = 512000;

private:
    CommLog();
    CUpdFile m_file;
    DWORD m_position = 0;
};

}  // namespace updater
