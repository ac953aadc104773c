// CobaltPrint: CPCL pages kept twice, plain and turned; prn_PagePrint's mode
// chooses which one the printer gets.
#include <string>

#include "CpclPages.h"
#include "PluginPort.h"
#include "PrinterPlugin.h"

namespace {

constexpr size_t kMaxConverted = 510;
constexpr DWORD kPageTimeout = 8000;
constexpr DWORD kQueryTimeout = 2000;
constexpr DWORD kAnswerTimeout = 8000;

struct Printer {
    HANDLE port = INVALID_HANDLE_VALUE;
    HWND window = nullptr;
    cobaltprint::CpclPages pages;
    int formWidth = 0;
    int formHeight = 0;
    bool initialised = false;
    bool statusQuery = true;
    // Recorded by the second interface; nothing prints with them.
    std::wstring fontName = L"宋体";
    int fontSize = 24;
    int fontWeight = 400;
    int textRotation = 0;
    int underline = 0;
    int bold = 0;
    int reverse = 0;
    int barcodeWidth = 2;
    int barcodeHeight = 48;
    int barcodeRotation = 0;
} g;

// CR and LF would end the CPCL line early; what comes after would be a command.
bool Convert(const wchar_t* text, std::string& out) {
    out = printers::ToAnsi(text, printers::kLineControls);
    return out.size() <= kMaxConverted;
}

bool Send(std::string_view bytes, DWORD t) { return printers::WriteBlock(g.port, bytes, t, t); }

int Mod(int v, int m) { return (v % m + m) % m; }

}  // namespace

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

PRN_EXPORT int Init1(void*, int* width, int* height) {
    if (!g.initialised) {
        g.initialised = true;
        g.formWidth = 570;
        g.formHeight = 700;
        g.pages.Setup(g.formWidth, g.formHeight);
    }
    if (width) *width = 570;
    if (height) *height = 700;
    return 1;
}

PRN_EXPORT int RegistorPortHandle(HANDLE port) {
    g.port = port;
    return static_cast<int>(reinterpret_cast<intptr_t>(port));
}

PRN_EXPORT int RegistorWindowHandle(HWND window) {
    g.window = window;
    return static_cast<int>(reinterpret_cast<intptr_t>(window));
}

PRN_EXPORT int SetFont(const wchar_t* name, int size, int, int angle, int weight, int, int underline, int bold) {
    g.fontName = name ? std::wstring(name).substr(0, 255) : std::wstring();
    g.fontSize = size;
    g.fontWeight = weight;
    g.textRotation = Mod(4 - Mod(angle, 360) / 90, 4);
    g.underline = underline;
    g.bold = bold;
    return 1;
}

PRN_EXPORT int SetFontColor(unsigned colour) {
    g.reverse = colour == 0xFFFFFF;
    return 1;
}

PRN_EXPORT int SetBarcode1D(int width, int height, int angle) {
    g.barcodeWidth = width;
    g.barcodeHeight = height;
    g.barcodeRotation = Mod(angle, 360) / 90;
    return width;
}

PRN_EXPORT int SetBarcode1DWidth(int width) { return g.barcodeWidth = width; }
PRN_EXPORT int SetBarcode1DHeight(int height) { return g.barcodeHeight = height; }

PRN_EXPORT int SetBarcode1DRotate(int angle) {
    g.barcodeRotation = Mod(360 - angle, 360) / 90;
    return angle;
}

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

PRN_EXPORT int GetPrinterStatus(int* status) {
    if (status) *status = 0;
    if (!g.statusQuery) return 1;
    if (!Send(std::string("\x1f\x45\x00\x00", 4), kQueryTimeout)) return 0;
    BYTE answer = 0;
    if (printers::ReadBlock(g.port, &answer, 1, 3000) != 1) return 0;
    int s = 0;
    if (answer & 0x01) s |= 0x10;
    if (answer & 0x02) s |= 0x01;
    if (answer & 0x04) s |= 0x04;
    if (status) *status = s;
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

#define COBALT_STUB(name) \
    PRN_EXPORT int name(...) { return 1; }
#define COBALT_ECHO(name) \
    PRN_EXPORT int name(int first, ...) { return first; }
COBALT_STUB(AddBitmap)
COBALT_STUB(Barcode2D)
COBALT_STUB(Barcode2DBytes)
COBALT_STUB(DirectPrint)
COBALT_STUB(DrawImage)
COBALT_STUB(DrawLine)
COBALT_STUB(DrawRectangle)
COBALT_STUB(ESCAdd)
COBALT_STUB(ESCAddBlock)
COBALT_STUB(ESCBarcode1D)
COBALT_STUB(ESCPrint)
COBALT_STUB(GetPrinterBTAddr)
COBALT_STUB(Init0)
COBALT_STUB(Init2)
COBALT_STUB(Preview)
COBALT_STUB(Print)
COBALT_STUB(SetPen)
COBALT_STUB(WakeUpPrinter)
COBALT_ECHO(ESCSetBarcode1D)
COBALT_ECHO(SetBarcode1DFormat)
COBALT_ECHO(SetBarcode2D)
COBALT_ECHO(SetPrintTimeOut)
COBALT_ECHO(UnInitial)
