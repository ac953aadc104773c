// What the buffering plug-ins share: transfers on the caller's port with the
// time-outs set before each one, text made safe and converted to the ANSI code
// page, and a page buffer that takes whole elements only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace printers {

bool PortUsable(HANDLE port);

// Read interval t, read total 1 ms a byte plus t, write total 1 ms a byte
// plus writeConstant.
bool SetTransferTimeouts(HANDLE port, DWORD t, DWORD writeConstant);

// The whole block in one synchronous call; zero bytes succeed unwritten.
bool WriteBlock(HANDLE port, std::string_view bytes, DWORD t, DWORD writeConstant);
// Bytes received (may be fewer than n), or -1 when the read failed.
int ReadBlock(HANDLE port, void* buffer, DWORD n, DWORD t);

// Command bytes of each language that must never come from label text.
inline constexpr std::wstring_view kBinaryControls = L"\x1b\x1d\x10\x1c\x1a";
inline constexpr std::wstring_view kLineControls = L"\r\n";

// The text without the given characters, converted to the ANSI code page
// (no terminating zero).
std::string ToAnsi(const wchar_t* text, std::wstring_view remove);

void PutByte(std::string& out, int v);
void PutLE16(std::string& out, int v);
void PutLE32(std::string& out, long long v);

class CommandBuffer {
public:
    // `reserve` bytes stay free for the command that closes the page.
    explicit CommandBuffer(size_t capacity, size_t reserve = 0) : capacity_(capacity), reserve_(reserve) {}
    // Appends the whole element when it fits, else nothing.
    bool Append(std::string_view element) { return Put(element, capacity_ - reserve_); }
    bool AppendClosing(std::string_view element) { return Put(element, capacity_); }
    bool Fits(std::string_view element) const { return bytes_.size() + element.size() <= capacity_ - reserve_; }
    void Clear() { bytes_.clear(); }
    const std::string& Bytes() const { return bytes_; }
    size_t Capacity() const { return capacity_; }

private:
    bool Put(std::string_view element, size_t limit);
    size_t capacity_;
    size_t reserve_;
    std::string bytes_;
};

}  // namespace printers
