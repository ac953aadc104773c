// The owner-drawn list box whose items wrap over as many lines as their
// text needs. The list box needs LBS_OWNERDRAWVARIABLE and LBS_HASSTRINGS;
// its keys go to the view, which moves the selection.
//
// Look: a selected item is drawn in the system highlight colours; every
// unselected item, whether deselected or repainted with the whole list, on
// RGB(240,122,122) in the window text colour, so that all unselected items
// look alike.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

class CFdxListBox : public CListBoxImpl<CFdxListBox, CListBox, CWinTraits<0x56000000, 0>>,
                    public COwnerDraw<CFdxListBox> {
public:
    CFdxListBox();
    ~CFdxListBox() override;

    // At the end, with item data 0x7A7AF0 (RGB(240,122,122)); the index or LB_ERR.
    int AddString(const wchar_t* text);
    // At `index` (-1: the end) with `data`; the index or LB_ERR.
    int AddEntry(const wchar_t* text, unsigned long data, int index);

    BEGIN_MSG_MAP(CFdxListBox)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
        MESSAGE_HANDLER(WM_KEYUP, OnKey)
        CHAIN_MSG_MAP_ALT(COwnerDraw<CFdxListBox>, 1)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

private:
    LRESULT OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
};
