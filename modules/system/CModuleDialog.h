// Base of every view of the system module: a modeless dialog from a template
// table, its controls wrapped by the owner-drawn classes and scaled to the
// screen, Enter and the arrows working as on the keypad, and the teardown
// when the module unloads.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <oslayer/winlib.h>

#include "CFdxButton.h"
#include "CFdxComBox.h"
#include "CFdxEdit.h"
#include "CFdxListBox.h"
#include "CFdxTabCtrl.h"
#include "ZrMessageDef.h"

class CModuleDialog : public CDialogImplBaseT<CWindow> {
public:
    CModuleDialog(LPCDLGTEMPLATE dialogTemplate, int dialogId);
    ~CModuleDialog() override;
    CModuleDialog(const CModuleDialog&) = delete;
    CModuleDialog& operator=(const CModuleDialog&) = delete;

    // The dialog window as a hidden child of `parent`; null when it could
    // not be made.
    HWND Create(HWND parent);
    int DialogId() const { return m_nDialogId; }

    BEGIN_MSG_MAP(CModuleDialog)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_KEYUP, OnKeyUp)
        MESSAGE_HANDLER(WM_CLOSE, OnClose)
        MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
        MESSAGE_HANDLER(WM_CTLCOLOREDIT, OnCtlColorEdit)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    void OnFinalMessage(HWND hWnd) override;
    // A close request: with FRAME_VIEWS_CLOSED the view tears itself down.
    virtual LRESULT OnCloseView(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    static std::wstring WindowText(HWND hwnd);
    // Where a child goes on a screen wider than 3:4 portrait: a static keeps
    // its size and only moves.
    static RECT ScaledRect(const RECT& rc, bool isStatic, double fx, double fy);
    int ScanKeyFlag() const { return m_nScanKey; }
    HWND FocusMemory() const { return m_hFocus; }
    int CloseIndex() const { return m_nCloseIndex; }
    int CloseCount() const { return m_nCloseCount; }

protected:
    // Wraps every child control by its class and moves it for the screen.
    void WrapControls();
    void TearDownWrappers();
    // A modal box on the view.
    int Box(const wchar_t* text, const wchar_t* caption = L"提示", UINT type = MB_OK);
    int Box(const std::wstring& text, const wchar_t* caption = L"提示", UINT type = MB_OK) {
        return Box(text.c_str(), caption, type);
    }
    std::wstring ItemText(int id) const { return WindowText(::GetDlgItem(m_hWnd, id)); }
    void SetItemText(int id, const std::wstring& text) { ::SetDlgItemText(m_hWnd, id, text.c_str()); }
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
    // The wrapper WrapControls gave the control, or null.
    CFdxListBox* ListBoxOf(HWND control) const;
    CFdxEdit* EditOf(HWND control) const;
    // The edit's text cut to `maxChars`, caret at its end (typing past a limit).
    static void LimitEditText(HWND edit, size_t maxChars);

    int m_nScanKey = 0;

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnKeyUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
        return OnCloseView(uMsg, wParam, lParam, bHandled);
    }
    LRESULT OnCtlColorStatic(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCtlColorEdit(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

    LPCDLGTEMPLATE m_template;
    int m_nDialogId;
    // The wrapper lists in their teardown order; statics and list views are
    // never wrapped here.
    std::vector<std::unique_ptr<CFdxButton>> m_buttons;
    std::vector<std::unique_ptr<CFdxEdit>> m_edits;
    std::vector<std::unique_ptr<CFdxComBox>> m_combos;
    std::vector<std::unique_ptr<CFdxListBox>> m_listBoxes;
    std::vector<std::unique_ptr<CFdxTabCtrl>> m_tabs;
    int m_nCloseIndex = -1;
    int m_nCloseCount = -1;
    HWND m_hFocus = nullptr;
    HBRUSH m_brush = nullptr;
};

// The colour every view is painted with.
inline constexpr COLORREF kViewBackground = RGB(246, 246, 254);
