// The plate-number view: an on-screen keypad of province abbreviations,
// letters and digits that builds the plate for the login view.
#pragma once

#include <string>

#include "CModuleDialog.h"

// Keypad and keyboard input both end in the public OnPlate methods, which change m_plate; the
// private handlers only unpack the message. The text is kept in the object, and the preview
// control is just a copy of it.
class CPlateView : public CModuleDialog {
public:
    enum { IDD = 205 };
    CPlateView();

    // Ids 1, 2 and 998 lie outside the key range, so the order of these entries does not matter.
    // An id inside the range with no row in the keypad table leaves the plate unchanged.
    BEGIN_MSG_MAP(CPlateView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_CHAR, OnChar)
        COMMAND_ID_HANDLER(2, OnBack)
        COMMAND_ID_HANDLER(1, OnOK)
        COMMAND_ID_HANDLER(998, OnDelete)
        COMMAND_RANGE_HANDLER(1045, 1397, OnKey)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

    void OnPlateKey(int id);
    void OnPlateDelete();
    void OnPlateChar(wchar_t ch);
    void OnPlateOK();
    const std::wstring& Plate() const { return m_plate; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnChar(UINT, WPARAM wParam, LPARAM, BOOL&) {
        OnPlateChar(static_cast<wchar_t>(wParam));
        return 0;
    }
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&) {
        OnPlateOK();
        return 0;
    }
    LRESULT OnDelete(WORD, WORD, HWND, BOOL&) {
        OnPlateDelete();
        return 0;
    }
    LRESULT OnKey(WORD, WORD id, HWND, BOOL&) {
        OnPlateKey(id);
        return 0;
    }
    void ShowPlate();

    // Holds at most seven characters; a province key always writes the first one.
    std::wstring m_plate;
};
