// EmberPrint: 0x1A page commands in a 1 MB page buffer; transport problems are
// shown to the user in message boxes owned by the caller's window.
#include <string>

#include "PluginPort.h"
#include "PrinterPlugin.h"

namespace {

using printers::PutByte;
using printers::PutLE16;

// A piece that would bring the buffer to this size is refused.
constexpr size_t kPageBytes = 1048576;
constexpr DWORD kPageTimeout = 1000;

struct Printer {
    HANDLE port = nullptr;
    HWND window = nullptr;
    int width = 0;
    int height = 0;
    int pageFlag = 1;
    printers::CommandBuffer page{kPageBytes - 1};
} g;

void Tell(const wchar_t* text) { MessageBox(g.window, text, L"提示", MB_OK); }

// Each failure has its own message box, so the call blocks until the user closes it. An empty
// block is reported too but counts as success.
bool Write(std::string_view bytes, DWORD t) {
    if (!printers::PortUsable(g.port)) {
        Tell(L"未初始化");
        return false;
    }
    if (bytes.empty()) {
        Tell(L"发送数据长度不能为0");
        return true;
    }
    if (!printers::SetTransferTimeouts(g.port, t, t)) {
        Tell(L"设置发送超时失败");
        return false;
    }
    DWORD written = 0;
    // With time-outs set on a port, WriteFile can succeed after sending only part of the data, so
    // the count is checked as well.
    if (!WriteFile(g.port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        Tell(L"发送失败");
        return false;
    }
    return true;
}

// Returns the number of bytes received, which may be below n after a time-out, or -1 on failure;
// callers have to compare it with what they need.
int Read(void* buffer, DWORD n, DWORD t) {
    if (!printers::PortUsable(g.port)) {
        Tell(L"未初始化");
        return -1;
    }
    if (n == 0) {
        Tell(L"接收数据长度不能为0");
        return 0;
    }
    if (!printers::SetTransferTimeouts(g.port, t, t)) {
        Tell(L"设置接收超时失败");
        return -1;
    }
    DWORD got = 0;
    if (!ReadFile(g.port, buffer, n, &got, nullptr)) {
        Tell(L"接收失败");
        return -1;
    }
    return static_cast<int>(got);
}

// A whole command or nothing: a cut command would garble the page.
void Append(const std::string& command) {
    if (!g.page.Append(command)) Tell(L"指令长度太长");
}

std::string Lead(int second, int third) {
    std::string c(1, '\x1a');
    PutByte(c, second);
    PutByte(c, third);
    return c;
}

// Sends the origin 0, 0 and the size kept in g, so prn_PageSetup must store the size before
// calling it.
void AppendPageStart() {
    std::string c = Lead(0x5B, 0x01);
    PutLE16(c, 0);
    PutLE16(c, 0);
    PutLE16(c, g.width);
    PutLE16(c, g.height);
    PutByte(c, g.pageFlag);
    Append(c);
}

// Where wchar_t has 32 bits, a character above 0xFFFF counts as two units; with 16 bits it is
// already held as two. The block sizes below are therefore the same either way.
size_t Utf16Units(const std::wstring& text) {
    size_t n = 0;
    for (wchar_t c : text) n += static_cast<unsigned>(c) > 0xFFFF ? 2 : 1;
    return n;
}

// The converted bytes, at most `limit` of them, never half a character.
std::string Fit(const std::wstring& text, size_t limit) {
    std::string out;
    for (wchar_t c : text) {
        // Converting one character at a time lets the limit fall only between characters: with a
        // limit of 3, two characters of 2 bytes each leave just the first.
        wchar_t one[2] = {c, 0};
        std::string bytes = printers::ToAnsi(one, {});
        if (out.size() + bytes.size() > limit) break;
        out += bytes;
    }
    return out;
}

// Removes the control characters listed in kBinaryControls. A null pointer gives an empty string,
// for which the drawing calls add nothing.
std::wstring Clean(const wchar_t* text) {
    std::wstring out;
    for (const wchar_t* p = text; p && *p; ++p)
        if (printers::kBinaryControls.find(*p) == std::wstring_view::npos) out.push_back(*p);
    return out;
}

}  // namespace

PRN_EXPORT int prn_Init(HWND window, HANDLE port) {
    g.window = window;
    g.port = port;
    return 1;
}

PRN_EXPORT int prn_DeInit() {
    g.window = nullptr;
    g.port = nullptr;
    g.width = 0;
    g.height = 0;
    return 0;
}

PRN_EXPORT int prn_PageSetup(int width, int height) {
    // Drops whatever was drawn so far, so this call belongs before the page's drawing calls.
    g.page.Clear();
    g.width = width >= 1 && width <= 1200 ? width : 1200;
    // Heights from 161 to 576 are lowered by 160: 161 gives 1 and 576 gives 416. Zero, negative
    // and larger values also end at 416.
    if (height >= 1 && height <= 160) g.height = height;
    else if (height >= 161 && height <= 576) g.height = height - 160;
    else g.height = 416;
    g.pageFlag = 1;
    AppendPageStart();
    return 0;
}

PRN_EXPORT int prn_PageClear() {
    // Before the first prn_PageSetup and after prn_DeInit the size is 0, and no page start is
    // added.
    if (g.width != 0 && g.height != 0) AppendPageStart();
    return 0;
}

PRN_EXPORT int prn_PageGetCanvas() { return 0; }

PRN_EXPORT int prn_DrawLine(int linewidth, int x0, int y0, int x1, int y1) {
    std::string c = Lead(0x5C, 0x01);
    for (int v : {x0, y0, x1, y1, linewidth}) PutLE16(c, v);
    PutByte(c, 1);
    Append(c);
    return 0;
}

PRN_EXPORT int prn_DrawText(int x, int y, const wchar_t* text, int, int fontsize, int rotate, int bold,
                            int underline, int reverse) {
    std::wstring clean = Clean(text);
    if (clean.empty()) return 0;
    int flags = 0;
    if (bold) flags |= 0x0001;
    if (underline) flags |= 0x0002;
    if (reverse) flags |= 0x0004;
    // Puts the rotation in bits 4 and 5: bold with rotation 2 gives 0x21. Values outside 1 to 3
    // leave the text unrotated.
    if (rotate >= 1 && rotate <= 3) flags |= rotate << 4;
    // The text field takes two bytes per UTF-16 unit plus one, whatever the conversion yields, and
    // is padded with zeros: "AB" fills 5 bytes, 41 42 00 00 00.
    const size_t block = 2 * Utf16Units(clean) + 1;
    std::string bytes = Fit(clean, block);
    bytes.resize(block, '\0');
    std::string c = Lead(0x54, 0x01);
    PutLE16(c, x);
    PutLE16(c, y);
    PutLE16(c, fontsize);
    PutLE16(c, flags);
    Append(c + bytes);
    return 0;
}

PRN_EXPORT int prn_DrawBarcode(int x, int y, const wchar_t* data, int, int rotate, int linewidth, int height) {
    std::wstring clean = Clean(data);
    if (clean.empty()) return 0;
    const size_t n = Utf16Units(clean);
    // Allows one byte per unit, and the resize then always leaves a closing zero: "123" becomes 31
    // 32 33 00.
    std::string bytes = Fit(clean, n);
    bytes.resize(n + 1, '\0');
    std::string c = Lead(0x30, 0x00);
    PutLE16(c, x);
    PutLE16(c, y);
    PutByte(c, 0x49);
    PutLE16(c, height);
    PutByte(c, linewidth);
    PutByte(c, rotate);
    Append(c + bytes);
    return 0;
}

PRN_EXPORT int prn_PagePrint(int) {
    // Without its print command the page would never come out.
    bool closed = g.page.Append(Lead(0x4F, 0x00) + Lead(0x0C, 0x00));
    if (!closed) Tell(L"指令长度太长");
    bool sent = closed && Write(g.page.Bytes(), kPageTimeout);
    // Emptied whatever the outcome, so a failed page is not sent again with the next one.
    g.page.Clear();
    return sent ? 0 : -1;
}

PRN_EXPORT int prn_PrinterStatus() {
    Write(std::string("\x1a\x73\x03\x01", 4), 100);
    BYTE answer[8] = {};
    // Covers both a failed read, -1, and an answer cut short by the time-out.
    if (Read(answer, 8, 5000) < 8) {
        Tell(L"获取状态失败");
        return -1;
    }
    // The answer must repeat the four bytes of the query before its status bytes are used.
    if (answer[0] != 0x1A || answer[1] != 0x73 || answer[2] != 0x03 || answer[3] != 0x01) {
        Tell(L"获取状态错误");
        return -1;
    }
    // Joins the last four bytes, lowest first: 01 02 00 00 gives 0x0201, or 513. The top byte is
    // shifted as unsigned so that it cannot overflow a signed int; from 0x80 up it makes the
    // result negative.
    return static_cast<int>(answer[4] | answer[5] << 8 | answer[6] << 16 | static_cast<uint32_t>(answer[7]) << 24);
}
