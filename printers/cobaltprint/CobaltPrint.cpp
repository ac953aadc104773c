// CobaltPrint: CPCL pages kept twice, plain and turned; prn_PagePrint's mode
// chooses which one the printer gets.
#include <string>

#include "CpclPages.h"
#include "PluginPort.h"
#include "PrinterPlugin.h"
#include "SecondInterface.h"

namespace {

constexpr size_t kMaxConverted = 510;
constexpr DWORD kPageTimeout = 8000;
constexpr DWORD kQueryTimeout = 2000;
constexpr DWORD kAnswerTimeout = 8000;

// The second interface's font and barcode settings are recorded only;
// nothing prints with them.
struct Printer : printers::SecondInterface {
    cobaltprint::CpclPages pages;
} g;

// CR and LF would end the CPCL line early; what comes after would be a command.
bool Convert(const wchar_t* text, std::string& out) {
    out = printers::ToAnsi(text, printers::kLineControls);
    return out.size() <= kMaxConverted;
}

bool Send(std::string_view bytes, DWORD t) { return printers::WriteBlock(g.port, bytes, t, t); }

}  // namespace

printers::SecondInterface& printers::Second() { return g; }
void printers::SetUpSecondForm(int width, int height) { g.pages.Setup(width, height); }

PRN_EXPORT int prn_Init(HWND window, HANDLE port) {
    g.window = window;
    g.port = port;
    return 1;
}

PRN_EXPORT int prn_DeInit() { return 0; }

PRN_EXPORT int prn_PageSetup(int width, int height) {
    g.pages.Setup(width, height);
    return 0;
}

PRN_EXPORT int prn_PageClear() { return 0; }

PRN_EXPORT int prn_PageGetCanvas() { return 0; }

PRN_EXPORT int prn_DrawLine(int linewidth, int x0, int y0, int x1, int y1) {
    g.pages.Line(linewidth, x0, y0, x1, y1);
    return 0;
}

PRN_EXPORT int prn_DrawText(int x, int y, const wchar_t* text, int, int fontsize, int rotate, int bold,
                            int underline, int reverse) {
    std::string bytes;
    if (Convert(text, bytes)) g.pages.Text(x, y, bytes, fontsize, rotate, bold, underline, reverse);
    return 0;
}

PRN_EXPORT int prn_DrawBarcode(int x, int y, const wchar_t* data, int type, int rotate, int linewidth, int height) {
    std::string bytes;
    if (Convert(data, bytes)) g.pages.Barcode(x, y, bytes, type, rotate, linewidth, height);
    return 0;
}

PRN_EXPORT int prn_PagePrint(int mode) {
    g.pages.Close();
    bool sent = Send(mode == 1 ? g.pages.Turned() : g.pages.Plain(), kPageTimeout);
    g.pages.Clear();
    return sent ? 0 : -1;
}

PRN_EXPORT int prn_PrinterStatus() {
    if (!Send(std::string("\x1d\x99", 2), kQueryTimeout)) return -1;
    BYTE answer[4] = {};
    if (printers::ReadBlock(g.port, answer, 4, kAnswerTimeout) != 4) return -1;
    if (answer[0] != 0x1D || answer[1] != 0x99 || answer[3] != 0xFF) return -1;
    return answer[2] & 0x02 ? 2 : answer[2] & 0x01 ? 1 : 0;
}

PRN_EXPORT int open() { return 0; }

// ---- The second drawing interface: it records, it does not draw ------------------

PRN_EXPORT int DrawTextFunc(POINT, const wchar_t* text) {
    std::string bytes;
    Convert(text, bytes);
    return 1;
}

PRN_EXPORT int Barcode1D(int, int, int, const wchar_t* data) {
    std::string bytes;
    Convert(data, bytes);
    return 1;
}

PRN_EXPORT int DrawFillRect(int, int, int, int, unsigned colour) {
    if (colour == 0xFFFFFF) g.pages.PlainOnly(std::string("\x1c\x4c\x63", 3));
    return 1;
}

PRN_EXPORT int PrintEx() {
    g.statusQuery = false;
    g.pages.Setup(g.formWidth, g.formHeight);
    g.pages.Close();
    g.pages.PlainOnly(std::string("\x1c\x4c\x63", 3));
    // The same status query as the FS L printers of the second interface.
    static const std::string kStatusQuery = std::string("\x1c\x4c\x73", 3) + std::string(7, '\0');
    Send(kStatusQuery, kQueryTimeout);
    BYTE answer = 0;
    printers::ReadBlock(g.port, &answer, 1, kAnswerTimeout);
    return 1;
}
