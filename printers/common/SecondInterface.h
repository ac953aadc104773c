// The second drawing interface that DeltaPrint and CobaltPrint export beside
// prn_*. Its settings calls, its status query and the calls that do nothing
// are the same in both (SecondInterface.cpp, compiled into each); drawing and
// printing stay with each plug-in's own language.
#pragma once

#include <windows.h>

#include <string>

namespace printers {

// What the settings calls record, with the port and window both interfaces use.
struct SecondInterface {
    HANDLE port = INVALID_HANDLE_VALUE;
    HWND window = nullptr;
    int formWidth = 0;
    int formHeight = 0;
    bool initialised = false;
    bool statusQuery = true;
    std::wstring fontName = L"宋体";
    int fontSize = 24;
    int fontWeight = 400;
    int fontFifth = 0;
    int textRotation = 0;
    int underline = 0;
    int bold = 0;
    int reverse = 0;
    int barcodeWidth = 2;
    int barcodeHeight = 48;
    int barcodeRotation = 0;
};

// Each plug-in defines these two: its one printer state, and what the first
// Init1 does with the label form's size.
SecondInterface& Second();
void SetUpSecondForm(int width, int height);

}  // namespace printers
