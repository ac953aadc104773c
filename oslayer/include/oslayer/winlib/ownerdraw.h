// COwnerDraw: the owner-draw part of a control or its parent.
#pragma once

#include "oslayer/winlib/msgmap.h"

// ---------------------------------------------------------------- owner draw

// Owner-draw part of a control or parent. A control that draws its own items
// writes CHAIN_MSG_MAP_ALT(COwnerDraw<T>, 1) in its map (the reflected
// OCM_DRAWITEM ... arrive there); a parent drawing its children's items
// chains section 0 (WM_DRAWITEM ...). T overrides DrawItem, and MeasureItem,
// CompareItem, DeleteItem as it needs.
template <class T>
class COwnerDraw {
public:
    BEGIN_MSG_MAP(COwnerDraw<T>)
        MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
        MESSAGE_HANDLER(WM_MEASUREITEM, OnMeasureItem)
        MESSAGE_HANDLER(WM_COMPAREITEM, OnCompareItem)
        MESSAGE_HANDLER(WM_DELETEITEM, OnDeleteItem)
    ALT_MSG_MAP(1)
        MESSAGE_HANDLER(OCM_DRAWITEM, OnDrawItem)
        MESSAGE_HANDLER(OCM_MEASUREITEM, OnMeasureItem)
        MESSAGE_HANDLER(OCM_COMPAREITEM, OnCompareItem)
        MESSAGE_HANDLER(OCM_DELETEITEM, OnDeleteItem)
    END_MSG_MAP()

    LRESULT OnDrawItem(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
        if (!lParam) {
            bHandled = FALSE;
            return 0;
        }
        static_cast<T*>(this)->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    }
    LRESULT OnMeasureItem(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
        if (!lParam) {
            bHandled = FALSE;
            return 0;
        }
        static_cast<T*>(this)->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        return TRUE;
    }
    LRESULT OnCompareItem(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
        if (!lParam) {
            bHandled = FALSE;
            return 0;
        }
        return static_cast<T*>(this)->CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
    }
    LRESULT OnDeleteItem(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
        if (!lParam) {
            bHandled = FALSE;
            return 0;
        }
        static_cast<T*>(this)->DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        return TRUE;
    }

    // Defaults.
    void DrawItem(LPDRAWITEMSTRUCT) {}
    // The line height of the control's font (a menu item: the menu height).
    void MeasureItem(LPMEASUREITEMSTRUCT mis) {
        if (mis->CtlType == ODT_MENU) {
            mis->itemHeight = static_cast<UINT>(::GetSystemMetrics(SM_CYMENU));
            return;
        }
        HWND self = static_cast<T*>(this)->m_hWnd;
        HWND control = self;
        if (self && static_cast<UINT>(::GetDlgCtrlID(self)) != mis->CtlID) {
            HWND child = ::GetDlgItem(self, static_cast<int>(mis->CtlID));
            if (child) control = child;
        }
        mis->itemHeight = oslayer::winlib::FontHeight(control);
    }
    int CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
    void DeleteItem(LPDELETEITEMSTRUCT) {}
};
