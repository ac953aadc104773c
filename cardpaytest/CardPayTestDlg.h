// The payment test driver's dialog: one button per CardPay function; a
// button starts CardPay beside the driver with that function's command line
// and waits until it has ended.
#pragma once

#include <windows.h>

#include <string>

struct CardPayButton {
    int id;
    const wchar_t* caption;
    const wchar_t* commandLine;
};
extern const CardPayButton kCardPayButtons[10];

class CCardPayTestDlg {
public:
    INT_PTR DoModal();
    HWND CreateModeless();
    // Starts CardPay with the button's command line and waits for it; false
    // when it could not be started.
    bool RunButton(int id);

    HWND m_hWnd = nullptr;
    HICON m_hIcon = nullptr;
    std::wstring m_cardPayPath;  // empty until the dialog starts
    BOOL m_lastStart = FALSE;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    bool m_modeless = false;
};

// "<folder of the running program>\CardPay.exe", for a path of any length.
std::wstring CardPayPathBeside(const std::wstring& ownPath);
