// The payment terminal's built-in thermal printer (CardReaders): one page is
// set up, drawn and printed, then the printer is closed (Prn_Close in
// payment.h). Every printed page is kept in the device root as text and PNG.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#define PRN_ERR_TOO_LONG (-4008)
#define PRN_ERR_NO_FONT (-4007)
#define PRN_ERR_BUSY (-4006)
#define PRN_ERR_HOT (-4005)
#define PRN_ERR_FAULT (-4004)
#define PRN_ERR_FORMAT (-4003)
#define PRN_ERR_NO_PAPER (-4002)

int Prn_Open();
// Width and height in dots (at most 576 x 16384).
int Prn_PageSetup(int width, int height);
int Prn_PageClear();
int Prn_DrawText(const wchar_t* text, int x, int y, const wchar_t* font, int size, int bold, int italic,
                 int underline, int rotate, int reserved1, int reserved2);
int Prn_DrawBitmap(HBITMAP bitmap, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
                   int srcHeight, COLORREF transparent);
// 0, or PRN_ERR_NO_PAPER / PRN_ERR_FAULT (cover open) with nothing printed.
int Prn_PagePrint(int mode);
// The sale's and void's paper check (an empty 380 x 1 page): nonzero when
// the printer reports paper out.
int Prn_CheckPaper();

namespace oslayer::payment {
// Printer states, kept in the device root so every process of the terminal
// (terminalctl's server among them) sees them.
void SetPrinterPaperOut(bool out);
void SetPrinterCoverOpen(bool open);
bool PrinterPaperOut();
bool PrinterCoverOpen();
// Host folder of the printed pages: page-0001.txt / page-0001.png, ...
std::string PrinterFolder();
// Host paths of the text forms of the pages printed so far, oldest first.
std::vector<std::string> PrintedPages();
}  // namespace oslayer::payment
