// DeltaPrint: FS L page commands in one page buffer; printing a page ends
// with a status query whose answer is waited for.
#include <cstring>
#include <string>

#include "DeltaCommands.h"
#include "PluginPort.h"
#include "PrinterPlugin.h"
#include "SecondInterface.h"

using namespace deltaprint;

namespace {

constexpr size_t kPageBytes = 4096;
// Room always left for page, print and clear commands that close a page.
constexpr size_t kClosingBytes = 8 + 7 + 3;
constexpr size_t kMaxConverted = 510;
constexpr DWORD kPageTimeout = 8000;
constexpr DWORD kQueryTimeout = 2000;
constexpr DWORD kAnswerTimeout = 8000;

// One object serves both drawing interfaces: Second() hands out its base part, and the drawing
// calls of either interface fill the same page.
struct Printer : printers::SecondInterface {
    // The reserve matches the builders' lengths: 8 bytes for PageCommand, 7 for PrintCommand and 3
    // for ClearCommand. If one of them grows, kClosingBytes has to grow with it.
    printers::CommandBuffer page{kPageBytes, kClosingBytes};
} g;

// False means more than 510 converted bytes; the callers then leave the item out and still return
// their normal value.
bool Convert(const wchar_t* text, std::string& out) {
    out = printers::ToAnsi(text, printers::kBinaryControls);
    return out.size() <= kMaxConverted;
}

bool Send(std::string_view bytes, DWORD t) { return printers::WriteBlock(g.port, bytes, t, t); }

// Gives the answer byte, 0 to 255, or -1 when the query could not be sent or no byte came back.
int QueryStatus() {
    if (!Send(StatusQuery(), kQueryTimeout)) return -1;
    BYTE answer = 0;
    return printers::ReadBlock(g.port, &answer, 1, kAnswerTimeout) == 1 ? answer : -1;
}

// Sends the page, empties the buffer whatever the outcome, then waits for the
// printer to answer a status query.
bool SendPage() {
    bool sent = Send(g.page.Bytes(), kPageTimeout);
    g.page.Clear();
    // Serves only as a wait for the printer; its result does not change what SendPage returns,
    // which depends on the page's transfer alone.
    QueryStatus();
    return sent;
}

}  // namespace

printers::SecondInterface& printers::Second() { return g; }
void printers::SetUpSecondForm(int width, int height) { g.page.Append(PageCommand(width, height)); }

PRN_EXPORT int prn_Init(HWND window, HANDLE port) {
    g.window = window;
    g.port = port;
    return 1;
}

PRN_EXPORT int prn_DeInit() {
    g.page.Append(ClearCommand());
    return 0;
}

// Only adds to the buffer, like the other drawing calls; nothing reaches the port before
// prn_PagePrint or PrintEx.
PRN_EXPORT int prn_PageSetup(int width, int height) {
    g.page.Append(PageCommand(width, height));
    return 0;
}

PRN_EXPORT int prn_PageClear() {
    g.page.Append(ClearCommand());
    return 0;
}

PRN_EXPORT int prn_PageGetCanvas() { return 0; }

PRN_EXPORT int prn_DrawLine(int linewidth, int x0, int y0, int x1, int y1) {
    g.page.Append(LinesCommand(linewidth, {{x0, y0, x1, y1}}));
    return 0;
}

PRN_EXPORT int prn_DrawText(int x, int y, const wchar_t* text, int, int fontsize, int rotate, int bold,
                            int underline, int reverse) {
    std::string bytes;
    if (!Convert(text, bytes)) return 0;
    TextStyle s = StyleForSize(fontsize);
    s.bold = bold != 0;
    // The corner field of the label form takes a fixed font.
    if (x > 452 && y > 336) {
        // Applies from x 453 and y 337 on. It replaces the font, factors and bold chosen above, so
        // it must come after them; rotation, underline and reverse still follow the caller.
        y = 348;
        s.bold = false;
        if (reverse) s.font = Font::Dots16, s.factor1 = 2, s.factor2 = 3;
        else s.font = Font::Dots24, s.factor1 = 1, s.factor2 = 2;
    }
    s.rotation = rotate;
    s.underline = underline != 0;
    s.reverse = reverse != 0;
    g.page.Append(TextCommand(x, y, s, bytes));
    return 0;
}

PRN_EXPORT int prn_DrawBarcode(int x, int y, const wchar_t* data, int type, int rotate, int linewidth, int height) {
    std::string bytes;
    int symbology = SymbologyByte(type);
    // Types without a symbology and data that is too long are skipped, and the call still returns
    // 0.
    if (symbology < 0 || !Convert(data, bytes)) return 0;
    g.page.Append(BarcodeCommand(x, y, symbology, linewidth, rotate, height, bytes));
    return 0;
}

PRN_EXPORT int prn_PagePrint(int mode) {
    // AppendClosing may use the room kept free for this, so a full page can still be printed. The
    // clear command follows the print command so that the next page starts empty.
    g.page.AppendClosing(PrintCommand(mode) + ClearCommand());
    return SendPage() ? 0 : -1;
}

PRN_EXPORT int prn_PrinterStatus() { return QueryStatus(); }

// ---- The second drawing interface ----------------------------------------------

PRN_EXPORT int DrawTextFunc(POINT at, const wchar_t* text) {
    std::string bytes;
    if (!Convert(text, bytes)) return 1;
    TextStyle s = StyleForSize(g.fontSize);
    // Shifts one threshold of StyleForSize: sizes 37 to 40 would get Dots24 with factors 2 there,
    // but get Dots32 with factors 1 here. Sizes 41 to 56 come out the same in both.
    if (g.fontSize >= 29 && g.fontSize <= 40) s.font = Font::Dots32, s.factor1 = s.factor2 = 1;
    else if (g.fontSize >= 41 && g.fontSize <= 56) s.font = Font::Dots24, s.factor1 = s.factor2 = 2;
    s.rotation = g.textRotation;
    s.underline = g.underline != 0;
    s.bold = g.bold != 0;
    s.reverse = g.reverse != 0;
    g.page.Append(TextCommand(at.x, at.y, s, bytes));
    return 1;
}

// Ignores the rectangle: white, 0xFFFFFF, is the signal to draw the fixed label form, and other
// colours do nothing. The form begins with a clear command, so it has to come before the label's
// own text and barcodes.
PRN_EXPORT int DrawFillRect(int, int, int, int, unsigned colour) {
    if (colour != 0xFFFFFF) return 1;
    static constexpr Segment kForm[] = {
        {480, 5, 480, 636}, {240, 5, 240, 636}, {310, 5, 310, 457}, {380, 5, 380, 636},
        {176, 5, 176, 636}, {176, 5, 480, 5},   {176, 636, 480, 636}, {176, 118, 312, 118},
        {176, 231, 312, 231}, {176, 344, 312, 344}, {176, 457, 480, 457},
    };
    TextStyle s;
    s.font = Font::Dots32;
    s.rotation = 1;
    s.underline = true;
    std::string form = ClearCommand() + LinesCommand(2, {std::begin(kForm), std::end(kForm)}) +
                       TextCommand(574, 2, s, printers::ToAnsi(L"Tovrik物流", {}));
    g.page.Append(form);
    return 1;
}

// Width, rotation and height come from the shared settings in g, so they must be set before the
// call.
PRN_EXPORT int Barcode1D(int type, int x, int y, const wchar_t* data) {
    std::string bytes;
    int symbology = SymbologyByte(type);
    if (symbology < 0 || !Convert(data, bytes)) return 1;
    g.page.Append(BarcodeCommand(x, y, symbology, g.barcodeWidth, g.barcodeRotation, g.barcodeHeight, bytes));
    return 1;
}

PRN_EXPORT int PrintEx() {
    g.statusQuery = false;
    // Uses all 18 reserved bytes, since the form's size is sent again just before the print
    // command.
    g.page.AppendClosing(PageCommand(g.formWidth, g.formHeight) + PrintCommand(0) + ClearCommand());
    // The outcome is dropped: the caller gets 1 even when the transfer failed.
    SendPage();
    return 1;
}
