// The static of the terminal's screens: it shows the part of the view's
// dark gradient background that lies under it, with its text in white or an
// image of an image list on top.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

#include "FdxCommon.h"

class CFdxStatic : public CWindowImpl<CFdxStatic, CStatic> {
public:
    CFdxStatic();
    ~CFdxStatic() override;
    // A copy shares the window handle, the background brush and the image
    // list (which stays the caller's).
    CFdxStatic(const CFdxStatic& other);
    CFdxStatic& operator=(const CFdxStatic& other);

    BEGIN_MSG_MAP(CFdxStatic)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    // Null draws the window text. The list is not taken over.
    void SetImageList(HIMAGELIST imageList);
    void SetImageIndex(int index);

private:
    LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    // The pattern brush of the parent's background under this control.
    void BuildBackground(HDC reference);

    fdx::GdiRef<HBRUSH> m_brBack;
    HIMAGELIST m_pImageList = nullptr;
    int m_nImageIndex = 0;
};
