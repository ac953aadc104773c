/*
 * Records the font, barcode, port and window settings in the one state object that Second()
 * returns, for the plug-in's drawing code to use. Init1 hands the form size to the plug-in once.
 * GetPrinterStatus is the one call here that talks to the port, so RegistorPortHandle has to come
 * before it while status queries are on. The remaining exports only return a value.
 */
#include "SecondInterface.h"

#include <algorithm>
#include <cwchar>

#include "PluginPort.h"
#include "PrinterPlugin.h"

namespace {

constexpr DWORD kQueryTimeout = 2000;
constexpr DWORD kStatusAnswerTimeout = 3000;
constexpr int kFormWidth = 570;
constexpr int kFormHeight = 700;

// C++ keeps the sign of the dividend in a remainder; adding m brings it into 0 to m-1. Mod(-90,
// 360) gives 270.
int Mod(int v, int m) { return (v % m + m) % m; }

}  // namespace

using printers::Second;

PRN_EXPORT int Init1(void*, int* width, int* height) {
    auto& g = Second();
    // Later calls still report the size but do not run the plug-in's form set-up again.
    if (!g.initialised) {
        g.initialised = true;
        g.formWidth = kFormWidth;
        g.formHeight = kFormHeight;
        printers::SetUpSecondForm(g.formWidth, g.formHeight);
    }
    if (width) *width = kFormWidth;
    if (height) *height = kFormHeight;
    return 1;
}

PRN_EXPORT int RegistorPortHandle(HANDLE port) {
    Second().port = port;
    return static_cast<int>(reinterpret_cast<intptr_t>(port));
}

PRN_EXPORT int RegistorWindowHandle(HWND window) {
    Second().window = window;
    return static_cast<int>(reinterpret_cast<intptr_t>(window));
}

PRN_EXPORT int SetFont(const wchar_t* name, int size, int, int angle, int weight, int fifth, int underline,
                       int bold) {
    auto& g = Second();
    // A null name is stored as empty, and a long one is cut to 255 characters.
    g.fontName.assign(name ? name : L"", 0, name ? std::min<size_t>(wcslen(name), 255) : 0);
    g.fontSize = size;
    g.fontWeight = weight;
    g.fontFifth = fifth;
    // Stored as quarter turns counted the other way: 90 becomes 3, 270 becomes 1. The outer Mod
    // turns the 4 that angle 0 yields back into 0.
    g.textRotation = Mod(4 - Mod(angle, 360) / 90, 4);
    g.underline = underline;
    g.bold = bold;
    return 1;
}

PRN_EXPORT int SetFontColor(unsigned colour) {
    Second().reverse = colour == 0xFFFFFF;
    return 1;
}

PRN_EXPORT int SetBarcode1D(int width, int height, int angle) {
    auto& g = Second();
    g.barcodeWidth = width;
    g.barcodeHeight = height;
    g.barcodeRotation = Mod(angle, 360) / 90;
    return width;
}

PRN_EXPORT int SetBarcode1DWidth(int width) { return Second().barcodeWidth = width; }
PRN_EXPORT int SetBarcode1DHeight(int height) { return Second().barcodeHeight = height; }

PRN_EXPORT int SetBarcode1DRotate(int angle) {
    Second().barcodeRotation = Mod(360 - angle, 360) / 90;
    return angle;
}

PRN_EXPORT int GetPrinterStatus(int* status) {
    auto& g = Second();
    // Cleared first, so a failed query leaves 0 here and only the return value tells it from a
    // ready printer.
    if (status) *status = 0;
    if (!g.statusQuery) return 1;
    // The length is given explicitly because the command contains zero bytes, at which a plain
    // literal would end.
    if (!printers::WriteBlock(g.port, std::string("\x1f\x45\x00\x00", 4), kQueryTimeout, kQueryTimeout)) return 0;
    BYTE answer = 0;
    if (printers::ReadBlock(g.port, &answer, 1, kStatusAnswerTimeout) != 1) return 0;
    int s = 0;
    // The answer's low three bits are moved to the caller's flags: an answer of 0x03 becomes 0x11.
    // Other bits are ignored.
    if (answer & 0x01) s |= 0x10;
    if (answer & 0x02) s |= 0x01;
    if (answer & 0x04) s |= 0x04;
    if (status) *status = s;
    return 1;
}

// The calls of the interface that draw nothing here.
#define SECOND_STUB(name) \
    PRN_EXPORT int name(...) { return 1; }
#define SECOND_ECHO(name) \
    PRN_EXPORT int name(int first, ...) { return first; }
SECOND_STUB(AddBitmap)
SECOND_STUB(Barcode2D)
SECOND_STUB(Barcode2DBytes)
SECOND_STUB(DirectPrint)
SECOND_STUB(DrawImage)
SECOND_STUB(DrawLine)
SECOND_STUB(DrawRectangle)
SECOND_STUB(ESCAdd)
SECOND_STUB(ESCAddBlock)
SECOND_STUB(ESCBarcode1D)
SECOND_STUB(ESCPrint)
SECOND_STUB(GetPrinterBTAddr)
SECOND_STUB(Init0)
SECOND_STUB(Init2)
SECOND_STUB(Preview)
SECOND_STUB(Print)
SECOND_STUB(SetPen)
SECOND_STUB(WakeUpPrinter)
SECOND_ECHO(ESCSetBarcode1D)
SECOND_ECHO(SetBarcode1DFormat)
SECOND_ECHO(SetBarcode2D)
SECOND_ECHO(SetPrintTimeOut)
SECOND_ECHO(UnInitial)
