// CVL's exports: every contract call turned at once into ESC/POS commands of
// the process's one device object, with its start and close lines in the
// debug log.
#include <memory>
#include <string>

#include "CVLSDK.h"
#include "CvlTrace.h"
#include "PluginPort.h"
#include "PrinterPlugin.h"

using namespace cvl;

namespace {

// Null until prn_Init succeeds, so the exports that use the device test it first. prn_DeInit keeps
// the object and only makes it forget its port.
std::unique_ptr<CVLSDK> g_device;

// Every C0 byte is a command to an ESC/POS printer (LF, FF, CAN, ESC, GS ...).
constexpr std::wstring_view kEscPosControls =
    L"\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19"
    L"\x1a\x1b\x1c\x1d\x1e\x1f\x7f";

// Removing these characters keeps label text from being taken as commands. Null text comes back as
// an empty string.
std::string Ansi(const wchar_t* text) { return printers::ToAnsi(text, kEscPosControls); }

// Translates the device's state bits into the contract's flags, which add up: an open cover
// together with paper end gives 3. Zero means none of the three conditions is set.
int StatusFlags(int state) {
    int flags = 0;
    if (state & kCoverOpen) flags |= 1;
    if (state & kPaperEnd) flags |= 2;
    if (state & kPrintHeadWarning) flags |= 4;
    return flags;
}

// Gives the character code, not the number, and counts turns the opposite way: 1 becomes '3' and 3
// becomes '1'. Values outside 1 to 3 print unturned.
int Direction(int rotate) { return rotate == 1 ? '3' : rotate == 2 ? '2' : rotate == 3 ? '1' : '0'; }

}  // namespace

PRN_EXPORT int prn_Init(HWND, HANDLE port) {
    Log("Start CVInit()");
    if (g_device) {
        Log("Error : CVLSDK not NULL");
        return 0;
    }
    g_device = std::make_unique<CVLSDK>();
    // A half-built device object is dropped, so that no later call runs on it.
    if (g_device->tovrikPrinterOpen(port) != 0) {
        Log("Error : Failed tovrikPrinterOpen");
        g_device.reset();
        return 0;
    }
    Log("CVInit cSelectPageMode = %d", g_device->cSelectPageMode(true));
    // Label mode decides whether initialisation succeeds; the result of page mode is only logged.
    int label = g_device->cSelectLabelMode(true);
    Log("CVInit cSelectLabelMode = %d", label);
    if (label != 0) {
        g_device.reset();
        return 0;
    }
    Log("CVInit : close");
    return 1;
}

PRN_EXPORT int prn_DeInit() {
    Log("Start : CVDeInit ");
    if (!g_device) return 0;
    Log("CVDeInit cSelectPageMode = %d", g_device->cSelectPageMode(false));
    g_device->ForgetPort();
    Log("Close : CVDeInit");
    return 0;
}

PRN_EXPORT int prn_PageSetup(int width, int height) {
    Log("Start : CVPageSetup : width = %d, height = %d", width, height);
    if (!g_device) return 0;
    g_device->cSelectPageMode(true);
    // The height is capped at 384, so 600 becomes 384 while 240 stays. The width passes unchanged,
    // and the device's result goes to the log, not to the caller.
    Log("Close : CVPageSetup = %d", g_device->cSetPrintAreaP(0, 0, width, std::min(height, 384)));
    return 0;
}

PRN_EXPORT int prn_PageClear() {
    Log("Start : CVPageClear ");
    if (!g_device) return 0;
    // Clearing consists of selecting page mode again.
    Log("Close : CVPageClear ret = %d", g_device->cSelectPageMode(true));
    return 0;
}

PRN_EXPORT int prn_PageGetCanvas() {
    Log("Start : CVPageGetCanvas ");
    Log("Close : CVPageGetCanvas ");
    return 0;
}

PRN_EXPORT int prn_DrawText(int x, int y, const wchar_t* text, int, int fontsize, int rotate, int bold,
                            int underline, int reverse) {
    const std::string ansi = Ansi(text);
    Log("Start : CVDrawText x = %d, y = %d", x, y);
    Log("Start : CVDrawText text = %s", ansi.c_str());
    Log("Start : CVDrawText fontsize = %d, rotate = %d, bold = %d", fontsize, rotate, bold);
    Log("Start : CVDrawText underline = %d, reverse = %d", underline, reverse);
    if (!g_device) return 0;
    CVLSDK& d = *g_device;
    d.cSelectPageMode(true);
    // The device calls here and below run as arguments of Log. If Log became a macro that drops
    // its arguments, the commands themselves would disappear.
    Log("CVDrawText cSetCharSize = %d", d.cSetCharSize(fontsize));
    Log("CVDrawText cSelectPrintDirectionP = %d", d.cSelectPrintDirectionP(Direction(rotate)));
    // The contract's switches become the device's own values: bold 1 is sent as 2, underline 1 as
    // 4 and 2 as 6, reverse 1 as 8. Other values pass through unchanged. All are set for each
    // text, so one text does not inherit the style of the one before.
    Log("CVDrawText cSetEmphasizedMode = %d", d.cSetEmphasizedMode(bold == 1 ? 2 : bold));
    Log("CVDrawText cSetUnderLine = %d", d.cSetUnderLine(underline == 1 ? 4 : underline == 2 ? 6 : underline));
    Log("CVDrawText cSetReverseMode = %d", d.cSetReverseMode(reverse == 1 ? 8 : reverse));
    Log("CVDrawText cSetAbsoluteHorizontal = %d", d.cSetAbsoluteHorizontal(x));
    Log("CVDrawText cSetAbsoluteVerticalP = %d", d.cSetAbsoluteVerticalP(y));
    Log("Close : CVDrawText = %d", d.cPrintText(ansi));
    return 0;
}

// The unnamed argument after the data is ignored. Direction and position are set before the
// barcode is sent, as for text.
PRN_EXPORT int prn_DrawBarcode(int x, int y, const wchar_t* data, int, int rotate, int linewidth, int height) {
    Log("Start : CVDrawBarcode x = %d, y = %d", x, y);
    Log("Start : CVDrawBarcode rotate = %d, linewidth = %d, height = %d", rotate, linewidth, height);
    if (!g_device) return 0;
    CVLSDK& d = *g_device;
    d.cSelectPageMode(true);
    Log("CVDrawBarcode cSelectPrintDirectionP = %d", d.cSelectPrintDirectionP(Direction(rotate)));
    Log("CVDrawBarcode cSetAbsoluteHorizontal = %d", d.cSetAbsoluteHorizontal(x));
    Log("CVDrawBarcode cSetAbsoluteVerticalP = %d", d.cSetAbsoluteVerticalP(y));
    // Data that does not fit the 256-byte block with its zero is left out whole.
    std::string block = Ansi(data);
    // 255 bytes still fit. From 256 on the block is emptied, and the call below is still made with
    // the empty block.
    if (block.size() + 1 > 256) block.clear();
    Log("Close : CVDrawBarcode = %d", d.cPrintBarcode(block, 111, height, linewidth, 0, 2));
    return 0;
}

PRN_EXPORT int prn_DrawLine(int linewidth, int x0, int y0, int x1, int y1) {
    Log("Start : CVDrawLine linewidth = %d", linewidth);
    Log("Start : CVDrawLine x0 = %d, y0 = %d, x1 = %d, y1 = %d", x0, y0, x1, y1);
    if (!g_device) return 0;
    g_device->cSelectPageMode(true);
    Log("cDrawLineP ret = %d", g_device->cDrawLine(linewidth, x0, y0, x1, y1));
    Log("Close : CVDrawLine");
    return 0;
}

// Returns -1 without a device or when the printer check fails, the status flags when the printer
// is not ready, otherwise the result of printing or of moving to the next label.
PRN_EXPORT int prn_PagePrint(int rotate) {
    Log("Start : CVPagePrint : rotate = %d", rotate);
    if (!g_device) return -1;
    CVLSDK& d = *g_device;
    d.cSelectPageMode(true);
    int check = d.cCheckPrinter();
    if (check != 0) {
        Log("CVPagePrint cCheckPrinter = %d", check);
        return -1;
    }
    Log("CVPagePrint cGetState = %d", d.cGetState());
    // Flags end the call before any print command is sent; an open cover returns 1 here.
    if (int flags = StatusFlags(d.cGetState())) return flags;
    Log("CVPagePrint cSelectPrintDirectionP = %d", d.cPageLotationP(rotate));
    int printed = d.cPrintDataP();
    Log("CVPagePrint cPrintDataP = %d", printed);
    // The move to the next label happens only after a successful print.
    if (printed != 0) return printed;
    int next = d.cNextPositionL();
    return next;
}

// A result of -1 means the state could not be obtained; 0 or more is a set of flags as in
// StatusFlags.
PRN_EXPORT int prn_PrinterStatus() {
    Log("Start : CVPrinterStatus ");
    if (!g_device) return -1;
    if (g_device->cCheckPrinter() != 0) return -1;
    Log("cCheckPrinter ret = %d", g_device->cGetState());
    int flags = StatusFlags(g_device->cGetState());
    Log("Close : CVPrinterStatus = %d", flags);
    return flags;
}
