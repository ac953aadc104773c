/*
 * Turns label text and numbers into command bytes and moves blocks over a port the caller owns.
 * Both transfer functions check the handle first, then program the time-outs, then make one
 * synchronous call. Empty transfers succeed before the port's time-outs are touched. Page bytes
 * gather in a CommandBuffer, whose two append paths share one bounded Put.
 */
#include "PluginPort.h"

namespace printers {

bool PortUsable(HANDLE port) { return port != nullptr && port != INVALID_HANDLE_VALUE; }

bool SetTransferTimeouts(HANDLE port, DWORD t, DWORD writeConstant) {
    COMMTIMEOUTS timeouts{t, 1, t, 1, writeConstant};
    return SetCommTimeouts(port, &timeouts) != FALSE;
}

bool WriteBlock(HANDLE port, std::string_view bytes, DWORD t, DWORD writeConstant) {
    if (!PortUsable(port)) return false;
    if (bytes.empty()) return true;
    if (!SetTransferTimeouts(port, t, writeConstant)) return false;
    DWORD written = 0;
    if (!WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return false;
    // WriteFile can succeed with fewer bytes once the write time-out expires, so a short count is
    // a failure too.
    return written == bytes.size();
}

int ReadBlock(HANDLE port, void* buffer, DWORD n, DWORD t) {
    if (!PortUsable(port)) return -1;
    if (n == 0) return 0;
    if (!SetTransferTimeouts(port, t, t)) return -1;
    DWORD got = 0;
    if (!ReadFile(port, buffer, n, &got, nullptr)) return -1;
    return static_cast<int>(got);
}

std::string ToAnsi(const wchar_t* text, std::wstring_view remove) {
    if (!text) return {};
    std::wstring clean;
    for (const wchar_t* p = text; *p; ++p)
        if (remove.find(*p) == std::wstring_view::npos && *p != L'\0') clean.push_back(*p);
    if (clean.empty()) return {};
    // This first call only measures. A double-byte code page can need more bytes than there are
    // characters.
    int need = WideCharToMultiByte(CP_ACP, 0, clean.c_str(), static_cast<int>(clean.size()), nullptr, 0, nullptr,
                                   nullptr);
    if (need <= 0) return {};
    std::string out(static_cast<size_t>(need), '\0');
    WideCharToMultiByte(CP_ACP, 0, clean.c_str(), static_cast<int>(clean.size()), out.data(), need, nullptr, nullptr);
    return out;
}

void PutByte(std::string& out, int v) { out.push_back(static_cast<char>(v & 0xFF)); }

void PutLE16(std::string& out, int v) {
    PutByte(out, v);
    // Low byte first: 0x0234 goes out as 34 02.
    PutByte(out, v >> 8);
}

void PutLE32(std::string& out, long long v) {
    for (int i = 0; i < 4; ++i) PutByte(out, static_cast<int>(v >> (8 * i)));
}

bool CommandBuffer::Put(std::string_view element, size_t limit) {
    if (bytes_.size() + element.size() > limit) return false;
    bytes_.append(element);
    return true;
}

}  // namespace printers
