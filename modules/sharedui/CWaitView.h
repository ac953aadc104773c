// The wait box over the view area: a caption, a progress bar with its
// label and one line of text, driven by WM_WAIT_COMMAND from the task
// threads (start, end) and the log (caption, lines).
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

#include <string>

#include "SharedUIResources.h"
#include "ZrMessageDef.h"

class CWaitView : public CDialogImpl<CWaitView> {
public:
    enum { IDD = sharedui::IDD_WAIT };

    BEGIN_MSG_MAP(CWaitView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_WAIT_COMMAND, OnWaitCommand)
    END_MSG_MAP()

    HINSTANCE GetResourceInstance() { return sharedui::ResourceInstance(); }

    unsigned Position() const { return m_position; }
    bool IsError() const { return !m_normal; }
    const std::wstring& Caption() const { return m_caption; }
    const std::wstring& Text() const { return m_text; }
    const RECT& Box() const { return m_box; }
    // What the bar's label says now.
    std::wstring Label() const;

    // The next position after a log line: quick at first, slower towards the end.
    static unsigned Advance(unsigned position);

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnWaitCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    void Paint(HDC hdc);

    int m_screenWidth = 0;
    int m_screenHeight = 0;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    unsigned m_position = 0;
    bool m_normal = true;
    std::wstring m_caption;
    std::wstring m_text;
    RECT m_box{};
};
