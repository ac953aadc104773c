// The exported contract every printer plug-in implements. A business module
// loads the plug-in, binds these names with GetProcAddress (or dlsym) and
// drives one page at a time; the serial port stays the caller's.
#pragma once

#include <windows.h>

extern "C" {
typedef int (*prn_Init_t)(HWND window, HANDLE port);
typedef int (*prn_DeInit_t)();
typedef int (*prn_PageSetup_t)(int width, int height);
typedef int (*prn_PageClear_t)();
typedef int (*prn_PageGetCanvas_t)();
typedef int (*prn_DrawText_t)(int x, int y, const wchar_t* text, int unused, int fontsize, int rotate, int bold,
                              int underline, int reverse);
typedef int (*prn_DrawLine_t)(int linewidth, int x0, int y0, int x1, int y1);
typedef int (*prn_DrawBarcode_t)(int x, int y, const wchar_t* data, int type, int rotate, int linewidth,
                                 int height);
typedef int (*prn_PagePrint_t)(int mode);
typedef int (*prn_PrinterStatus_t)();
}

#define PRN_EXPORT extern "C" __attribute__((visibility("default")))
