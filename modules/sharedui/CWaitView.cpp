/*
 * Draws a progress box and updates it from messages. OnWaitCommand turns each command into a
 * position, an error flag, a caption or a line, then invalidates the window, and Paint draws
 * everything from those members. Progress is an estimate driven by the number of log lines, not by
 * a measure of the work. OnInitDialog must run first, because it computes the scale and the box
 * that painting depends on.
 */
#include "CWaitView.h"

#include <algorithm>

#include "BoxPaint.h"

using namespace sharedui;

namespace {

constexpr COLORREF kBarFrame = RGB(127, 147, 172);
constexpr COLORREF kBarNormal = RGB(158, 195, 89);
constexpr COLORREF kBarError = RGB(200, 50, 50);

// Null gives an empty text. The copy is needed because painting happens later, when the sender's
// buffer may be gone.
std::wstring TextAt(LPARAM lParam) {
    const auto* text = reinterpret_cast<const wchar_t*>(lParam);
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace

// From 0 the steps run 8, 16 and so on to 56, then by 5 to 76, by 3 to 91, and by 1 to 100. It
// takes 25 lines to get there, and further ones stay at 100.
unsigned CWaitView::Advance(unsigned position) {
    if (position < 50)
        position += 8;
    else if (position < 75)
        position += 5;
    else if (position < 90)
        position += 3;
    else
        position += 1;
    return std::min(position, 100u);
}

std::wstring CWaitView::Label() const {
    // The error is tested first, so a failed task that has reached 100 still says error, not
    // ready.
    if (!m_normal) return LoadText(IDS_ERROR);
    if (m_position == 100) return LoadText(IDS_READY);
    const std::wstring format = LoadText(IDS_PROGRESS);
    wchar_t buffer[64] = {};
    // With the argument-array flag FormatMessage reads its inserts from DWORD_PTR slots instead of
    // a real va_list, hence the cast below. If formatting fails, the label is empty.
    DWORD_PTR args[] = {m_position};
    if (!FormatMessage(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, format.c_str(), 0, 0, buffer, 64,
                       reinterpret_cast<va_list*>(args)))
        return {};
    return buffer;
}

LRESULT CWaitView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    m_screenWidth = GetSystemMetrics(SM_CXSCREEN);
    m_screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The box is laid out for a 240 x 320 screen.
    m_scaleX = float(m_screenWidth) / 240.0f;
    m_scaleY = float(m_screenHeight) / 320.0f;
    m_position = 0;
    m_normal = true;
    m_caption = L"请稍等...";
    m_text.clear();
    // On a 480 x 640 screen both scales are 2, which gives a box from (20, 200) to (440, 360).
    m_box = {int(10 * m_scaleX), int(100 * m_scaleY), int(220 * m_scaleX), int(180 * m_scaleY)};
    return TRUE;
}

LRESULT CWaitView::OnWaitCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    switch (wParam) {
    // Leaves the error flag alone, so a task that ended after an error shows a full bar in the
    // error colour.
    case WAIT_TASK_END:
        m_position = 100;
        break;
    case WAIT_CAPTION:
        // Shown with the next repaint.
        m_caption = TextAt(lParam);
        return 0;
    case WAIT_LINE_INFO:
    case WAIT_LINE_DEBUG:
        m_text = TextAt(lParam);
        m_normal = true;
        m_position = Advance(m_position);
        break;
    // Also clears the caption, so a caption for the new task has to be sent after the start
    // command.
    case WAIT_TASK_START:
        m_position = 0;
        m_caption.clear();
        m_text.clear();
        m_normal = true;
        break;
    // Replaces the line without moving the bar, unlike the info and debug lines.
    case WAIT_LINE_DATA:
        m_text = TextAt(lParam);
        m_normal = true;
        break;
    // The bar stops where it is and changes colour; the next info, debug or data line makes it
    // normal again.
    case WAIT_LINE_ERROR:
        m_text = TextAt(lParam);
        m_normal = false;
        break;
    default:
        return 0;
    }
    Invalidate(FALSE);
    return 0;
}

LRESULT CWaitView::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(m_hWnd, &ps);
    HGDIOBJ oldFont = SelectObject(hdc, GetFont());
    Paint(hdc);
    SelectObject(hdc, oldFont);
    EndPaint(m_hWnd, &ps);
    return 0;
}

void CWaitView::Paint(HDC target) {
    // Only the box: the views around it stay as they are.
    MemoryCanvas canvas(target, m_box);
    HDC hdc = canvas.Dc();
    Draw3dFrame(hdc, m_box, kFrameLight, kFrameDark);
    const RECT inner = Shrunk(m_box, 2, 2);

    RECT caption = inner;
    caption.bottom = caption.top + int(20 * m_scaleY);
    FillSolid(hdc, caption, kCaptionColour);
    DrawLine(hdc, m_caption, Shrunk(caption, 2, 2), kCaptionText, CLR_INVALID, DT_LEFT | kTextFlags);

    const RECT body = {inner.left, caption.bottom, inner.right, m_box.bottom - 2};
    FillSolid(hdc, body, kBodyColour);

    RECT band = {inner.left, caption.bottom, inner.right, caption.bottom + int(25 * m_scaleY)};
    const RECT bar = {band.left + 10, band.top + 3, band.right - 10, band.bottom - 3};
    FillSolid(hdc, bar, kBarFrame);
    RECT fill = Shrunk(bar, 1, 1);
    // Multiplying before dividing keeps the integer result exact to the pixel: 184 pixels at
    // position 48 give 8832 / 100 = 88. Dividing the position first would give 0 until 100.
    fill.right = fill.left + (fill.right - fill.left) * int(m_position) / 100;
    FillSolid(hdc, fill, m_normal ? kBarNormal : kBarError);
    DrawLine(hdc, Label(), Shrunk(bar, 2, 2), kCaptionText, CLR_INVALID, DT_LEFT | kTextFlags);

    // The text line takes what is left of the body below the progress band.
    const RECT line = {inner.left, band.bottom, inner.right, m_box.bottom - 2};
    DrawLine(hdc, m_text, Shrunk(line, 2, 2), kCaptionText, CLR_INVALID, DT_LEFT | kTextFlags);
}
