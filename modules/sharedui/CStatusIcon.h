// One icon of the status band: a subclassed static that draws image
// `state` of its strip over the band's colour.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

class CStatusIcon : public CWindowImpl<CStatusIcon, CStatic> {
public:
    CStatusIcon() = default;
    ~CStatusIcon() override;
    CStatusIcon(const CStatusIcon&) = delete;
    CStatusIcon& operator=(const CStatusIcon&) = delete;

    BEGIN_MSG_MAP(CStatusIcon)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    void SetState(int state);
    int State() const { return m_state; }
    void SetImageList(HIMAGELIST list);

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    // The part of the parent's background under the icon, as a brush.
    HBRUSH Background(HDC hdc, const RECT& client);

    HBRUSH m_background = nullptr;
    int m_state = 0;
    HIMAGELIST m_images = nullptr;  // not owned
};
