// The title band at the top of the frame: the title, one named counter at
// its right end (unsent records and the like) and the tips window.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

#include <array>
#include <string>

#include "CTipsWnd.h"
#include "SharedUIResources.h"
#include "ZrMessageDef.h"

class CTitleView : public CDialogImpl<CTitleView> {
public:
    enum { IDD = sharedui::IDD_TITLE };
    static constexpr int kCounterRows = 50;

    struct Counter {
        int index = -1;  // -1: free
        int value = 0;
        std::wstring name;
    };

    BEGIN_MSG_MAP(CTitleView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_MODULE_NOTIFY, OnModuleNotify)
        MESSAGE_HANDLER(WM_TITLE_COUNTER, OnTitleCounter)
        MESSAGE_HANDLER(WM_TITLE_TEXT, OnTitleText)
        MESSAGE_HANDLER(WM_TITLE_COUNTER_INC, OnTitleCounterInc)
    END_MSG_MAP()

    HINSTANCE GetResourceInstance() { return sharedui::ResourceInstance(); }

    const std::wstring& Title() const { return m_title; }
    // The counter shown, null when none.
    const Counter* Current() const { return m_current >= 0 ? &m_counters[size_t(m_current)] : nullptr; }
    // "name:value" as the band shows it; empty without a counter.
    std::wstring CounterText() const;
    CTipsWnd& Tips() { return m_tips; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnModuleNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnTitleCounter(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnTitleText(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnTitleCounterInc(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    // The row for `name`: its own, else the first free one; -1 when all are taken.
    int FindRow(const std::wstring& name) const;
    int BandHeight() const;

    COLORREF m_bandColour = RGB(55, 60, 98);
    COLORREF m_stripColour = RGB(237, 175, 62);
    std::wstring m_title;
    std::array<Counter, kCounterRows> m_counters{};
    int m_current = -1;
    CTipsWnd m_tips;
};
