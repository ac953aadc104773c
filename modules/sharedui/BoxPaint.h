// Drawing shared by the common module's views: the boxes' 3D frame, solid
// fills and texts, and a memory bitmap that a box is drawn into before it
// goes to the screen in one piece.
#pragma once

#include <windows.h>

#include <string>

namespace sharedui {

inline constexpr COLORREF kBandColour = RGB(56, 60, 100);
inline constexpr COLORREF kFrameLight = RGB(226, 206, 214);
inline constexpr COLORREF kFrameDark = RGB(191, 187, 201);
inline constexpr COLORREF kCaptionColour = RGB(191, 191, 191);
inline constexpr COLORREF kCaptionText = RGB(50, 50, 50);
inline constexpr COLORREF kBodyColour = RGB(248, 248, 248);
inline constexpr UINT kTextFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;

void FillSolid(HDC hdc, const RECT& rc, COLORREF colour);
// Two pixels wide: the area inside is the rectangle shrunk by 2.
void Draw3dFrame(HDC hdc, const RECT& rc, COLORREF topLeft, COLORREF bottomRight);
RECT Shrunk(RECT rc, int dx, int dy);
// `background` CLR_INVALID draws transparently.
void DrawLine(HDC hdc, const std::wstring& text, RECT rc, COLORREF colour, COLORREF background, UINT format);

// Draws into a bitmap of the size of `area` (in the target DC's coordinates)
// and copies it there when it goes.
class MemoryCanvas {
public:
    MemoryCanvas(HDC target, const RECT& area);
    ~MemoryCanvas();
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    // Draw with the target's coordinates.
    HDC Dc() const { return m_dc; }

private:
    HDC m_target;
    RECT m_area;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HGDIOBJ m_oldFont = nullptr;
};

}  // namespace sharedui
