// The tips box "小贴士": a pop-up over the whole screen that paints only its
// box, with the tip text and a close box.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

#include <string>

#include "SharedUIResources.h"

class CTipsWnd : public CDialogImpl<CTipsWnd> {
public:
    enum { IDD = sharedui::IDD_TIPS };

    CTipsWnd();
    ~CTipsWnd() override;
    CTipsWnd(const CTipsWnd&) = delete;
    CTipsWnd& operator=(const CTipsWnd&) = delete;

    BEGIN_MSG_MAP(CTipsWnd)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
    END_MSG_MAP()

    HINSTANCE GetResourceInstance() { return sharedui::ResourceInstance(); }

    // Shows `text` over the whole screen.
    void ShowTip(const std::wstring& text);

    const std::wstring& Text() const { return m_text; }
    const RECT& Box() const { return m_box; }
    const RECT& CloseBox() const { return m_closeBox; }
    bool Closed() const { return m_closed; }

private:
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&);

    std::wstring m_text;
    std::wstring m_caption = L"小贴士";
    // Screen pixels, not scaled.
    RECT m_box = {10, 100, 220, 180};
    RECT m_closeBox{};
    HPEN m_thinPen = nullptr;
    HPEN m_thickPen = nullptr;
    bool m_closed = true;
};
