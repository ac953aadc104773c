/*
 * Paints the title band and keeps up to 50 named counters, of which at most one is shown. Counter
 * messages find or claim a row by name, change it, make it current and ask for a repaint; a title
 * message takes the counter off the band but leaves its value in the row. Tip messages go to a
 * separate window that is created and destroyed along with this one. Texts arrive as pointers in
 * message parameters and are copied while the message is handled.
 */
#include "CTitleView.h"

#include "BoxPaint.h"
#include "CUIHardware.h"
#include "GlobalBiz.h"

using namespace sharedui;

namespace {

// The parameter must be null or point to a terminated wide string. The copy means the sender's
// buffer is not needed after the call.
std::wstring TextAt(WPARAM value) {
    const auto* text = reinterpret_cast<const wchar_t*>(value);
    return text ? std::wstring(text) : std::wstring();
}

std::wstring CurrentUserCode() {
    const BaseUserInfo* user = theBiz.pUserInfo;
    return user ? user->userCode : std::wstring();
}

}  // namespace

std::wstring CTitleView::CounterText() const {
    const Counter* c = Current();
    return c ? c->name + L":" + std::to_wstring(c->value) : std::wstring();
}

// One sixteenth of the screen height, rounded down: 320 gives 20 and 1000 gives 62. Erasing and
// painting both use it, so their edges meet.
int CTitleView::BandHeight() const { return int(GetSystemMetrics(SM_CYSCREEN) * 0.0625); }

LRESULT CTitleView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    m_bandColour = RGB(55, 60, 98);
    m_stripColour = RGB(237, 175, 62);
    m_title = LoadText(IDS_APPTITLE);
    // No counter is shown at first, but the rows themselves are not cleared, so values survive
    // when the window is created again.
    m_current = -1;
    m_tips.Create(m_hWnd);
    return 0;
}

LRESULT CTitleView::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    if (m_tips.IsWindow()) m_tips.DestroyWindow();
    bHandled = FALSE;
    return 0;
}

LRESULT CTitleView::OnEraseBkgnd(UINT, WPARAM wParam, LPARAM, BOOL&) {
    HDC hdc = reinterpret_cast<HDC>(wParam);
    RECT client{};
    GetClientRect(&client);
    const int band = BandHeight();
    FillSolid(hdc, {0, 0, client.right, band}, m_bandColour);
    // The strip lies directly below the band: at a height of 1000 it covers rows 62 to 67. OnPaint
    // draws over the band only, so the strip stays as it was erased.
    FillSolid(hdc, {0, band, client.right, band + int(GetSystemMetrics(SM_CYSCREEN) * 0.00625)}, m_stripColour);
    return 0;
}

LRESULT CTitleView::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(m_hWnd, &ps);
    HGDIOBJ oldFont = SelectObject(hdc, GetFont());
    RECT client{};
    GetClientRect(&client);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int band = BandHeight();
    FillSolid(hdc, {0, 0, client.right, band}, kBandColour);
    DrawLine(hdc, m_title, {5, 3, width * 5 / 6, band}, RGB(255, 255, 255), CLR_INVALID, DT_LEFT | kTextFlags);
    if (Current())
        DrawLine(hdc, CounterText(), {width * 3 / 4, 3, width, band}, RGB(255, 255, 255), CLR_INVALID,
                 DT_LEFT | kTextFlags);
    SelectObject(hdc, oldFont);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CTitleView::OnModuleNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    // The high word marks a tip and the low word is the sound to play, 0 for none. Other tags are
    // ignored with the same result.
    if (HIWORD(wParam) != TIP_TAG) return 1;
    if (const UINT sound = LOWORD(wParam)) CUIHardware::PlaySoundUI(sound);
    // The frame owns the text and frees it after this call: copy, never free.
    if (lParam && m_tips.IsWindow()) {
        const auto tip = reinterpret_cast<BSTR>(lParam);
        // The length comes from the BSTR itself, so a text with embedded null characters is copied
        // whole.
        m_tips.ShowTip(std::wstring(tip, SysStringLen(tip)));
    }
    return 1;
}

// Rows are claimed from the front and not released, so the first free row proves that the name is
// not further down and the search can stop there. With 50 other names stored the result is -1, and
// the callers then change no counter.
int CTitleView::FindRow(const std::wstring& name) const {
    for (int row = 0; row < kCounterRows; ++row) {
        const Counter& c = m_counters[size_t(row)];
        if (c.index != -1 && c.name == name) return row;
        if (c.index == -1) return row;
    }
    return -1;
}

LRESULT CTitleView::OnTitleCounter(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    const std::wstring name = TextAt(wParam);
    const int row = FindRow(name);
    if (row >= 0) {
        Counter& c = m_counters[size_t(row)];
        // A free row is claimed by giving it its index and name; both must be set, as FindRow
        // relies on them.
        if (c.index == -1) {
            c.index = row;
            c.name = name;
        }
        c.value = int(lParam);
        m_current = row;
    }
    Invalidate();
    return 0;
}

// Counts from 1 for a new name. After "A" was set to 3, an increment shows "A:4"; a first
// increment of "B" shows "B:1" and leaves A at 4.
LRESULT CTitleView::OnTitleCounterInc(UINT, WPARAM wParam, LPARAM, BOOL&) {
    const std::wstring name = TextAt(wParam);
    const int row = FindRow(name);
    if (row >= 0) {
        Counter& c = m_counters[size_t(row)];
        if (c.index == -1) {
            c.index = row;
            c.name = name;
            c.value = 1;
        } else {
            ++c.value;
        }
        m_current = row;
    }
    Invalidate();
    return 0;
}

LRESULT CTitleView::OnTitleText(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    // The frame puts the text in both parameters, other senders in one.
    const std::wstring text = TextAt(lParam ? static_cast<WPARAM>(lParam) : wParam);
    // Clearing the current row makes the title stand alone until the next counter message.
    m_current = -1;
    // The user code follows after three spaces: "Main" and "0012" give "Main   0012". Without a
    // user the code is empty.
    m_title = text + L"   " + CurrentUserCode();
    Invalidate();
    return 0;
}
