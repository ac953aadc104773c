// The combo box. CBS_DROPDOWN puts an "EDIT" child over the selection field
// (at client point (3, 3), where subclassers look for it) whose keys and
// notifications the combo turns into its own; CBS_DROPDOWNLIST draws the
// field itself (or has its owner draw it). The items live in the drop-down
// list, a pop-up list box the combo shows under itself.
#include "combobox.h"

#include <algorithm>

namespace oslayer::controls::lists {

namespace {

constexpr int kEditId = 1001;
constexpr int kListId = 1000;

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// Gives null when the edit class is not registered; ComboEditProc then falls back to
// DefWindowProc.
WNDPROC EditClassProc() {
    WNDCLASS wc{};
    if (!GetClassInfo(nullptr, WC_EDIT, &wc)) return nullptr;
    return wc.lpfnWndProc;
}

// The edit child runs this before the edit's own procedure.
LRESULT ComboEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Looked up once, at the first message, and shared by the edits of all combo boxes.
    static const WNDPROC edit = EditClassProc();
    auto call = [&] { return edit ? CallWindowProc(edit, hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam); };
    // Found through the parent on each message. When there is no combo object behind it, the child
    // behaves as a plain edit.
    ComboBox* combo = ObjectOf<ComboBox>(GetParent(hwnd));
    if (!combo) return call();
    // Held for the whole message: the calls below notify the combo's parent, which may destroy the
    // combo before they return.
    Hold hold(combo);
    switch (msg) {
    case WM_KEYDOWN:
        if (combo->EditKeyDown(static_cast<UINT>(wParam))) return 0;
        break;
    case WM_SYSKEYDOWN:
        if (combo->EditSysKeyDown(static_cast<UINT>(wParam))) return 0;
        break;
    case WM_CHAR:
        // Enter and Escape only closed the list.
        if ((wParam == VK_RETURN || wParam == VK_ESCAPE) && combo->Dropped()) return 0;
        break;
    case WM_GETDLGCODE:
        // While the list is down, Enter and Escape must reach the edit to close it, instead of
        // pressing the dialog's default or cancel button.
        return call() | (combo->Dropped() ? DLGC_WANTALLKEYS : 0u);
    case WM_SETFOCUS: {
        // The edit handles the focus change first, so the selection EditFocus sets afterwards is
        // not undone by the edit's own handling.
        LRESULT r = call();
        combo->EditFocus(true, reinterpret_cast<HWND>(wParam));
        return r;
    }
    case WM_KILLFOCUS: {
        LRESULT r = call();
        combo->EditFocus(false, reinterpret_cast<HWND>(wParam));
        return r;
    }
    default:
        break;
    }
    return call();
}

}  // namespace

// The height given at creation is that of the dropped combo; Layout later shrinks the window to
// the closed height.
ComboBox::ComboBox(HWND hwnd, const CREATESTRUCT& cs) : ControlBase(hwnd) { droppedHeight_ = cs.cy; }

// Looked up from the handle at each use, so callers must be ready for null once the list is gone.
ListBox* ComboBox::List() const { return list_ ? ObjectOf<ListBox>(list_) : nullptr; }

int ComboBox::Selection() const {
    ListBox* list = List();
    return list ? list->Selection() : -1;
}

// ---------------------------------------------------------------- layout

void ComboBox::MeasureField(bool again) {
    if (fieldSet_) return;
    int height = FontHeight(font_) + 4;
    if (OwnerDraw()) {
        RECT rc{};
        GetClientRect(hwnd_, &rc);
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_COMBOBOX;
        mis.CtlID = static_cast<UINT>(ControlId(hwnd_));
        // Item -1 stands for the selection field and not for an item of the list.
        mis.itemID = static_cast<UINT>(-1);
        mis.itemWidth = static_cast<UINT>(rc.right);
        // The font's height is the proposal; an owner that does not answer leaves it in place.
        mis.itemHeight = static_cast<UINT>(height);
        if (HWND parent = GetParent(hwnd_)) SendMessage(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        // Keeps an answer of zero, or one that turns negative as an int, from giving a field
        // without height.
        height = std::clamp(static_cast<int>(mis.itemHeight), 1, 32767);
    }
    if (again && height == fieldHeight_) return;
    fieldHeight_ = height;
    Layout();
}

// Field and button share the inside of the one-pixel frame. In a client 100 wide with a scroll bar
// width of 16, the field runs from 1 to 83 and the button from 83 to 99. The maxima keep a very
// narrow combo from giving inverted rectangles.
RECT ComboBox::FieldRect() const {
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    int button = GetSystemMetrics(SM_CXVSCROLL);
    return RECT{1, 1, std::max<LONG>(1, (rc.right - button - 1)), std::max(1, ClosedHeight() - 1)};
}

RECT ComboBox::ButtonRect() const {
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    int button = GetSystemMetrics(SM_CXVSCROLL);
    return RECT{std::max<LONG>(1, (rc.right - button - 1)), 1, std::max<LONG>(1, (rc.right - 1)),
                std::max(1, ClosedHeight() - 1)};
}

// The window is as high as the closed combo; the height it was given is the
// height of the dropped combo.
void ComboBox::Layout() {
    RECT window{};
    GetWindowRect(hwnd_, &window);
    // SetWindowPos comes back as WM_WINDOWPOSCHANGING and WM_SIZE. While sizing_ is set, the first
    // does not take this height for a new dropped height and the second does not start another
    // layout.
    if (window.bottom - window.top != ClosedHeight() && !sizing_) {
        sizing_ = true;
        SetWindowPos(hwnd_, nullptr, 0, 0, window.right - window.left, ClosedHeight(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        sizing_ = false;
    }
    if (edit_) {
        RECT field = FieldRect();
        InflateRect(&field, -1, -1);
        MoveWindow(edit_, field.left, field.top, std::max<LONG>(1, (field.right - field.left)),
                   std::max<LONG>(1, (field.bottom - field.top)), TRUE);
    }
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Works out where the list goes, in screen coordinates, from the current items and window
// position. It moves nothing, so CB_GETDROPPEDCONTROLRECT can use it while the list is closed.
RECT ComboBox::DropRect() {
    RECT window{};
    GetWindowRect(hwnd_, &window);
    ListBox* list = List();
    int width = std::max(static_cast<int>(window.right - window.left), droppedWidth_);
    // The dropped height covers the field as well, so the list gets what is left.
    int wanted = droppedHeight_ - ClosedHeight();
    int oneItem = list ? list->FixedItemHeight() + 2 : 0;
    // A combo created too low for even one item gets a list of five.
    if (wanted < oneItem) wanted = list ? list->HeightFor(5) : oneItem;
    // Whole items, as many as the dropped height holds (at least one).
    if (list && list->Count() > 0) {
        int itemHeight = std::max(1, list->FixedItemHeight());
        // With 80 pixels wanted and items 15 high, (80 - 2) / 15 gives 5 whole items, or 3 when
        // the list has only 3. The test above for a non-empty list keeps the bounds of the clamp
        // in order.
        int fit = std::clamp((wanted - 2) / itemHeight, 1, list->Count());
        wanted = list->HeightFor(fit);
    }
    wanted = std::max(wanted, oneItem);
    int screen = GetSystemMetrics(SM_CYSCREEN);
    int top = window.bottom;
    // The list opens upwards only when it does not fit below and does fit above. On a screen 320
    // high, a combo from 280 to 300 with a list of 80 gets its list at 200.
    if (top + wanted > screen && window.top - wanted >= 0) top = window.top - wanted;
    return RECT{window.left, top, window.left + width, top + wanted};
}

// ---------------------------------------------------------------- dropping

void ComboBox::Drop(bool byStylus) {
    if (dropped_ || !list_) return;
    SendCommand(GetParent(hwnd_), hwnd_, CBN_DROPDOWN);
    // The handler may have destroyed the combo or opened the list itself.
    if (Destroyed() || dropped_) return;
    RECT rc = DropRect();
    dropped_ = true;
    if (ListBox* list = List()) list->SetSelection(Selection());
    // Shown without activation, so the active window stays the one that holds the combo.
    SetWindowPos(list_, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (ListBox* list = List()) {
        list->SetSelection(Selection());
        list->BeginComboTracking(byStylus);
    }
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// Hides the list and reports how it ended. The parameter only chooses between CBN_SELENDOK and
// CBN_SELENDCANCEL; the selection stays as it is either way.
void ComboBox::CloseUp(bool accept) {
    if (!dropped_) return;
    // Cleared first: ending the tracking or hiding the list may lead back here, and the second
    // call must return at once instead of notifying twice.
    dropped_ = false;
    if (ListBox* list = List()) list->EndComboTracking();
    ShowWindow(list_, SW_HIDE);
    InvalidateRect(hwnd_, nullptr, FALSE);
    HWND parent = GetParent(hwnd_);
    SendCommand(parent, hwnd_, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    // The first notification may destroy the combo; CBN_CLOSEUP must not follow then.
    if (Destroyed()) return;
    SendCommand(parent, hwnd_, CBN_CLOSEUP);
}

void ComboBox::Toggle() {
    if (dropped_) {
        CloseUp(true);
    } else {
        Drop(false);
    }
}

// The list has already moved its selection when it calls this; the combo only copies it to the
// field and tells its parent.
void ComboBox::ListSelectionTracked() {
    Hold hold(this);
    SelectionChangedByUser();
}

void ComboBox::ListReleased(bool onItem) {
    Hold hold(this);
    CloseUp(onItem);
    // The combo passes the focus on to its edit in WM_SETFOCUS, so one call serves both kinds.
    if (!Destroyed() && GetFocus() != (edit_ ? edit_ : hwnd_)) SetFocus(hwnd_);
}

// A tap on the combo's own button closes the list too, without opening it
// again: the list holds the stylus, so the combo never sees that tap.
void ComboBox::ListPressedOutside() {
    Hold hold(this);
    CloseUp(false);
}

void ComboBox::ListCaptureLost() {
    Hold hold(this);
    CloseUp(false);
}

// ---------------------------------------------------------------- selection

void ComboBox::SetEditText(const std::wstring& text) {
    if (!edit_) return;
    // The edit's own change notices are not the user's typing.
    suppressEdit_ = true;
    SetWindowText(edit_, text.c_str());
    suppressEdit_ = false;
}

// The text of the combo as a whole: what the edit holds, or the text of the selected item when
// there is no edit, and empty with no selection.
std::wstring ComboBox::FieldText() const {
    if (edit_) return TextOf(edit_);
    int sel = Selection();
    if (sel < 0 || !list_) return {};
    int n = static_cast<int>(SendMessage(list_, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0));
    // Owner-drawn items without CBS_HASSTRINGS hold only a value of the program, which must not be
    // read as text.
    if (n <= 0 || (OwnerDraw() && !(Style() & CBS_HASSTRINGS))) return {};
    // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, so there is room for one
    // more character, cut off again afterwards.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    SendMessage(list_, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// Copies the selected item into the edit, or empties the edit when nothing is selected, then marks
// all of it so that typing replaces it. It sends no notification to the parent, which is why
// CB_SETCURSEL uses it directly.
void ComboBox::ShowSelectionInField() {
    if (edit_) {
        int sel = Selection();
        std::wstring text;
        if (sel >= 0) {
            int n = static_cast<int>(SendMessage(list_, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0));
            text.assign(static_cast<size_t>(std::max(n, 0)) + 1, L'\0');
            SendMessage(list_, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<size_t>(std::max(n, 0)));
        }
        SetEditText(text);
        SendMessage(edit_, EM_SETSEL, 0, -1);
    }
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// The field changes before CBN_SELCHANGE goes out, so a parent that reads the combo's text in its
// handler gets the new item.
void ComboBox::SelectionChangedByUser() {
    ShowSelectionInField();
    SendCommand(GetParent(hwnd_), hwnd_, CBN_SELCHANGE);
}

// Moves the selection by key, with the list open or closed. Returns true when the key is used up,
// even if the selection was already at the end and nothing moved; false leaves the key to the
// edit.
bool ComboBox::NavigateKey(UINT vk) {
    ListBox* list = List();
    if (!list) return false;
    // With the extended interface the down key opens a closed list instead of stepping to the next
    // item.
    if (vk == VK_DOWN && extendedUI_ && !dropped_) {
        Drop(false);
        return true;
    }
    if (edit_ && (vk == VK_HOME || vk == VK_END)) return false;  // the edit's caret keys
    if (vk != VK_UP && vk != VK_DOWN && vk != VK_HOME && vk != VK_END && vk != VK_PRIOR && vk != VK_NEXT) return false;
    if (edit_ && list->Selection() < 0) {
        // Start from the item the typed text begins.
        std::wstring text = TextOf(edit_);
        if (!text.empty()) {
            // A start of -1 searches from the first item. With "ba" typed over the items apple and
            // banana, the first arrow key picks banana instead of moving on from it.
            int found = static_cast<int>(SendMessage(list_, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                                     reinterpret_cast<LPARAM>(text.c_str())));
            if (found >= 0) {
                list->SetSelection(found);
                SelectionChangedByUser();
                return true;
            }
        }
    }
    // CBN_SELCHANGE is sent only when the selection really moved.
    if (list->KeyMove(vk)) SelectionChangedByUser();
    return true;
}

// Returns true for keys the edit must not see. Enter and Escape are taken only while the list is
// open; otherwise they pass on to the edit.
bool ComboBox::EditKeyDown(UINT vk) {
    switch (vk) {
    case VK_F4:
        Toggle();
        return true;
    case VK_RETURN:
    case VK_ESCAPE:
        if (!dropped_) return false;
        CloseUp(vk == VK_RETURN);
        return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        return NavigateKey(vk);
    default:
        return false;
    }
}

// Alt with the up or down arrow opens and closes the list.
bool ComboBox::EditSysKeyDown(UINT vk) {
    if (vk != VK_UP && vk != VK_DOWN) return false;
    Toggle();
    return true;
}

// ---------------------------------------------------------------- focus

void ComboBox::SetFocusState(bool focus) {
    if (focus_ == focus) return;
    focus_ = focus;
    // The list closes, with its own notifications, before CBN_KILLFOCUS goes out.
    if (!focus) CloseUp(false);
    if (Destroyed()) return;
    InvalidateRect(hwnd_, nullptr, FALSE);
    SendCommand(GetParent(hwnd_), hwnd_, focus ? CBN_SETFOCUS : CBN_KILLFOCUS);
}

void ComboBox::EditFocus(bool gained, HWND other) {
    if (gained) {
        SendMessage(edit_, EM_SETSEL, 0, -1);
        SetFocusState(true);
    } else if (other != hwnd_ && other != list_) {
        SetFocusState(false);
    }
}

// Turns the edit's notifications into the combo's. Codes other than EN_UPDATE and EN_CHANGE end
// here; focus changes come through ComboEditProc instead.
void ComboBox::OnEditCommand(UINT code) {
    if (suppressEdit_) return;
    HWND parent = GetParent(hwnd_);
    if (code == EN_UPDATE) {
        SendCommand(parent, hwnd_, CBN_EDITUPDATE);
        return;
    }
    if (code != EN_CHANGE) return;
    // Typing leaves the selection only while the text still is that item.
    ListBox* list = List();
    if (list) {
        std::wstring text = TextOf(edit_);
        int sel = list->Selection();
        bool same = false;
        if (sel >= 0) {
            int n = static_cast<int>(SendMessage(list_, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0));
            std::wstring item(static_cast<size_t>(std::max(n, 0)) + 1, L'\0');
            SendMessage(list_, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(item.data()));
            item.resize(static_cast<size_t>(std::max(n, 0)));
            // Case does not count: with "Blue" selected, typing "blue" keeps the selection.
            same = EqualNoCase(item, text);
        }
        if (!same) {
            int found = -1;
            // Only an open list follows the typing. "Blu" selects the first item that begins with
            // it while dropped, but clears the selection while closed.
            if (dropped_ && !text.empty()) {
                found = static_cast<int>(SendMessage(list_, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                                     reinterpret_cast<LPARAM>(text.c_str())));
            }
            list->SetSelection(found);
        }
    }
    // Sent after the selection is settled, so the parent's handler sees text and selection that
    // agree.
    SendCommand(parent, hwnd_, CBN_EDITCHANGE);
}

// ---------------------------------------------------------------- drawing

void ComboBox::Paint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd_, &ps);
    if (!dc) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    const bool enabled = IsWindowEnabled(hwnd_);
    HGDIOBJ oldFont = font_ ? SelectObject(dc, font_) : nullptr;
    // The parent picks the background and may set the text colour in this DC; the colour is read
    // back below and replaced only for a highlighted or disabled field.
    HBRUSH background = window::ControlColor(hwnd_, dc, edit_ ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX);
    FillRect(dc, &client, background);
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    FrameRect(dc, &client, frame);
    DeleteObject(frame);

    RECT button = ButtonRect();
    FillSolid(dc, button, GetSysColor(COLOR_BTNFACE));
    DrawEdge3D(dc, button, dropped_);
    DrawArrow(dc, button, 1, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));

    // With an edit child the field is painted by the edit.
    if (!edit_) {
        RECT field = FieldRect();
        int sel = Selection();
        // While the list is open it shows the highlight itself.
        const bool highlight = focus_ && !dropped_;
        if (OwnerDraw()) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_COMBOBOX;
            dis.CtlID = static_cast<UINT>(ControlId(hwnd_));
            // Without a selection this is -1 as an unsigned number, and the owner is still asked
            // to draw, so an empty field gets its background from it.
            dis.itemID = static_cast<UINT>(sel);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0u) | (enabled ? 0u : ODS_DISABLED);
            dis.hwndItem = hwnd_;
            dis.hDC = dc;
            dis.rcItem = field;
            dis.itemData = sel >= 0 ? static_cast<ULONG_PTR>(SendMessage(list_, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0)) : 0;
            if (HWND parent = GetParent(hwnd_)) SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        } else {
            int oldMode = SetBkMode(dc, TRANSPARENT);
            COLORREF oldText = GetTextColor(dc);
            if (highlight) {
                FillSolid(dc, field, GetSysColor(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else if (!enabled) {
                SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            }
            std::wstring text = FieldText();
            RECT rc = field;
            rc.left += 2;
            DrawText(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            if (focus_ && !dropped_) DrawFocusRect(dc, &field);
            SetTextColor(dc, oldText);
            SetBkMode(dc, oldMode);
        }
    }
    if (oldFont) SelectObject(dc, oldFont);
    EndPaint(hwnd_, &ps);
}

// ---------------------------------------------------------------- creation

void ComboBox::Create(const CREATESTRUCT& cs) {
    DWORD style = Style();
    // The scroll bar styles are for the list; the combo itself has none.
    if (style & (WS_VSCROLL | WS_HSCROLL)) SetWindowLong(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(style & ~(WS_VSCROLL | WS_HSCROLL)));
    // The list is a pop-up so that it can reach beyond the combo and its parent's client area.
    DWORD listStyle = WS_POPUP | WS_BORDER | LBS_NOTIFY | (style & WS_VSCROLL);
    if (style & CBS_OWNERDRAWFIXED) listStyle |= LBS_OWNERDRAWFIXED;
    if (style & CBS_OWNERDRAWVARIABLE) listStyle |= LBS_OWNERDRAWVARIABLE;
    if (style & CBS_HASSTRINGS) listStyle |= LBS_HASSTRINGS;
    if (style & CBS_SORT) listStyle |= LBS_SORT;
    // Created hidden at a token size; DropRect gives the real one at each drop. The creation
    // parameter is a void pointer, so the cast to ComboListHost decides which address arrives, and
    // the receiver must read it as that same type.
    list_ = CreateWindowEx(WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"ComboLBox", L"", listStyle, 0, 0, std::max(cs.cx, 1), 1, hwnd_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)), cs.hInstance,
                           static_cast<ComboListHost*>(this));
    // Runs before the edit exists, so its layout only sizes the combo; the layout at the end
    // places the edit.
    MeasureField(false);
    if (Kind() == CBS_DROPDOWN) {
        DWORD editStyle = WS_CHILD | WS_VISIBLE;
        if (style & CBS_AUTOHSCROLL) editStyle |= ES_AUTOHSCROLL;
        if (style & CBS_UPPERCASE) editStyle |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE) editStyle |= ES_LOWERCASE;
        // The edit gets no WM_ENABLE for a combo that is created disabled, so the style is handed
        // down here.
        if (style & WS_DISABLED) editStyle |= WS_DISABLED;
        RECT field = FieldRect();
        InflateRect(&field, -1, -1);
        // A name below 0x10000 is a resource number and not a pointer, so it must not be read as
        // text.
        std::wstring text = cs.lpszName && reinterpret_cast<uintptr_t>(cs.lpszName) >= 0x10000 ? cs.lpszName : L"";
        edit_ = CreateWindowEx(0, WC_EDIT, text.c_str(), editStyle, field.left, field.top,
                               std::max<LONG>(1, (field.right - field.left)),
                               std::max<LONG>(1, (field.bottom - field.top)), hwnd_,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), cs.hInstance, nullptr);
        // Replaced only after creation, so the messages sent while the edit is being created go
        // straight to its own procedure.
        if (edit_) SetWindowLong(edit_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc));
    }
    Layout();
}

// ---------------------------------------------------------------- messages

LRESULT ComboBox::Proc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The number comes from a function call, so it cannot be a case label of the switch.
    if (msg == RemeasureMessage()) {
        MeasureField(true);
        return 0;
    }
    // The item messages go to the list, whose codes are the combo's.
    auto toList = [&](UINT lbMsg) -> LRESULT { return list_ ? SendMessage(list_, lbMsg, wParam, lParam) : CB_ERR; };
    switch (msg) {
    case WM_CREATE:
        Create(*reinterpret_cast<const CREATESTRUCT*>(lParam));
        // Fails the creation of the window: without the list there is nowhere to keep items.
        if (!list_) return -1;
        // Posted rather than sent, so the field is measured again once creation is over and the
        // parent may be ready to answer WM_MEASUREITEM.
        PostMessage(hwnd_, RemeasureMessage(), 0, 0);
        return 0;
    case WM_DESTROY:
        // Cleared before the list is destroyed, so that anything that asks to close it meanwhile
        // sends no notifications from a dying combo.
        dropped_ = false;
        if (list_) DestroyWindow(list_);
        list_ = nullptr;
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    // Paint fills the whole client area, so erasing first would only flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_WINDOWPOSCHANGING: {
        auto pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // A height from outside is kept as the dropped height and the window stays closed-high:
        // 120 asked of a combo 20 high sets droppedHeight_ to 120 and cy back to 20. Asking for
        // exactly the closed height leaves the dropped height alone.
        if (pos && !(pos->flags & SWP_NOSIZE) && !sizing_ && pos->cy != ClosedHeight()) {
            droppedHeight_ = pos->cy;
            pos->cy = ClosedHeight();
        }
        return DefWindowProc(hwnd_, msg, wParam, lParam);
    }
    case WM_SIZE:
        if (!sizing_) Layout();
        return 0;
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        if (edit_) SendMessage(edit_, WM_SETFONT, wParam, lParam);
        if (list_) SendMessage(list_, WM_SETFONT, wParam, 0);
        // Comes after the list has its new font; the field's height may change and bring a new
        // layout.
        MeasureField(true);
        if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_ENABLE:
        if (edit_) EnableWindow(edit_, wParam != 0);
        if (!wParam) CloseUp(false);
        InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_SETTEXT: {
        auto text = reinterpret_cast<LPCWSTR>(lParam);
        if (edit_) {
            // A combo with an edit takes any text, and does not send CBN_EDITCHANGE for it.
            SetEditText(text ? text : L"");
            DefWindowProc(hwnd_, msg, wParam, lParam);
            return TRUE;
        }
        // Without an edit the text can only be that of an item: the matching one is selected, and
        // the call fails when there is none.
        int found = static_cast<int>(SendMessage(list_, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam));
        if (found < 0) return CB_ERR;
        if (ListBox* list = List()) list->SetSelection(found);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return TRUE;
    }
    case WM_GETTEXT:
        return CopyOut(FieldText(), reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(FieldText().size());
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped_ ? DLGC_WANTALLKEYS : 0u);
    case WM_SETFOCUS:
        if (edit_) {
            // This sends the combo a WM_KILLFOCUS that names the edit, which the handler below
            // knows not to treat as a loss.
            SetFocus(edit_);
        } else {
            SetFocusState(true);
        }
        return 0;
    case WM_KILLFOCUS:
        if (!edit_ || reinterpret_cast<HWND>(wParam) != edit_) SetFocusState(false);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_F4) {
            Toggle();
        } else if ((wParam == VK_RETURN || wParam == VK_ESCAPE) && dropped_) {
            CloseUp(wParam == VK_RETURN);
        } else {
            NavigateKey(static_cast<UINT>(wParam));
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN) {
            Toggle();
            return 0;
        }
        return DefWindowProc(hwnd_, msg, wParam, lParam);
    case WM_CHAR: {
        auto ch = static_cast<wchar_t>(wParam);
        // Picking an item by its first letter is for combos without an edit; control characters
        // such as Enter and Escape are ignored.
        if (edit_ || ch < L' ' || !list_) return 0;
        std::wstring prefix(1, ch);
        int start = Selection();
        // The search starts after the current item and wraps round, so pressing R again and again
        // over Red, Rose and Blue goes from Red to Rose and back. A single match finds itself and
        // sends no notification.
        int found = static_cast<int>(SendMessage(list_, LB_FINDSTRING, static_cast<WPARAM>(start),
                                                 reinterpret_cast<LPARAM>(prefix.c_str())));
        if (found >= 0 && found != start) {
            if (ListBox* list = List()) list->SetSelection(found);
            SelectionChangedByUser();
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT pt = PointOf(lParam);
        HWND focusTarget = edit_ ? edit_ : hwnd_;
        if (GetFocus() != focusTarget) SetFocus(focusTarget);
        // The focus change notifies the parent, which may destroy the combo.
        if (Destroyed()) return 0;
        RECT button = ButtonRect();
        RECT field = FieldRect();
        // Without an edit the whole field opens the list; with one, only the button does.
        if (PtInRect(&button, pt) || (!edit_ && PtInRect(&field, pt))) {
            if (dropped_) {
                CloseUp(true);
            } else {
                Drop(true);
            }
        }
        return 0;
    }
    case WM_COMMAND:
        if (edit_ && reinterpret_cast<HWND>(lParam) == edit_) OnEditCommand(HIWORD(wParam));
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // The combo's parent colours the combo's parts.
        if (HWND parent = GetParent(hwnd_)) return SendMessage(parent, msg, wParam, lParam);
        return 0;

    case CB_ADDSTRING:
        return toList(LB_ADDSTRING);
    case CB_INSERTSTRING:
        return toList(LB_INSERTSTRING);
    case CB_DELETESTRING: {
        LRESULT r = toList(LB_DELETESTRING);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return r;
    }
    case CB_RESETCONTENT:
        toList(LB_RESETCONTENT);
        SetEditText(L"");
        InvalidateRect(hwnd_, nullptr, FALSE);
        return CB_OKAY;
    case CB_GETCOUNT:
        return toList(LB_GETCOUNT);
    case CB_GETCURSEL:
        return Selection();
    case CB_SETCURSEL: {
        ListBox* list = List();
        if (!list) return CB_ERR;
        int index = static_cast<int>(wParam);
        // An index out of range clears the selection and the field as -1 does, and the call then
        // returns CB_ERR although the clearing took place.
        if (index < 0 || index >= list->Count()) index = -1;
        list->SetSelection(index);
        ShowSelectionInField();
        return index < 0 ? CB_ERR : index;
    }
    case CB_GETLBTEXT:
        return toList(LB_GETTEXT);
    case CB_GETLBTEXTLEN:
        return toList(LB_GETTEXTLEN);
    case CB_GETITEMDATA:
        return toList(LB_GETITEMDATA);
    case CB_SETITEMDATA:
        return toList(LB_SETITEMDATA);
    case CB_FINDSTRING:
        return toList(LB_FINDSTRING);
    case CB_FINDSTRINGEXACT:
        return toList(LB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        // wParam, the item after which the search starts, is passed on. The field is updated, but
        // CBN_SELCHANGE is kept for the user's own choices.
        int found = static_cast<int>(toList(LB_FINDSTRING));
        if (found < 0) return CB_ERR;
        if (ListBox* list = List()) list->SetSelection(found);
        ShowSelectionInField();
        return found;
    }
    case CB_SHOWDROPDOWN:
        if (wParam) {
            Drop(false);
        } else {
            CloseUp(false);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return dropped_ ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        auto rc = reinterpret_cast<RECT*>(lParam);
        if (!rc) return CB_ERR;
        *rc = DropRect();
        return CB_OKAY;
    }
    case CB_GETEDITSEL: {
        if (!edit_) return CB_ERR;
        LRESULT sel = SendMessage(edit_, EM_GETSEL, wParam, lParam);
        return sel;
    }
    case CB_SETEDITSEL: {
        if (!edit_) return CB_ERR;
        // Sign extension turns a half of 0xFFFF into -1, which the edit needs to see as such: an
        // end of -1 means up to the end of the text.
        int start = static_cast<short>(LOWORD(lParam));
        int end = static_cast<short>(HIWORD(lParam));
        SendMessage(edit_, EM_SETSEL, static_cast<WPARAM>(static_cast<intptr_t>(start)), end);
        return TRUE;
    }
    case CB_LIMITTEXT:
        if (!edit_) return CB_ERR;
        SendMessage(edit_, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_SETITEMHEIGHT: {
        int height = static_cast<int>(lParam);
        if (height <= 0 || height > 255) return CB_ERR;
        // Index -1 means the selection field. Once set, the height stays fixed: fieldSet_ makes
        // MeasureField ignore later font changes and the owner's answer.
        if (static_cast<int>(wParam) == -1) {
            fieldHeight_ = height;
            fieldSet_ = true;
            Layout();
            return CB_OKAY;
        }
        return toList(LB_SETITEMHEIGHT);
    }
    case CB_GETITEMHEIGHT:
        if (static_cast<int>(wParam) == -1) return fieldHeight_;
        return toList(LB_GETITEMHEIGHT);
    case CB_SETEXTENDEDUI:
        extendedUI_ = wParam != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return extendedUI_ ? TRUE : FALSE;
    case CB_GETTOPINDEX:
        return toList(LB_GETTOPINDEX);
    case CB_SETTOPINDEX:
        return toList(LB_SETTOPINDEX);
    case CB_SETDROPPEDWIDTH:
        // Only a lower limit, since the list is never narrower than the combo; 0 therefore means
        // as wide as the combo.
        droppedWidth_ = std::max(0, static_cast<int>(wParam));
        return droppedWidth_;
    case CB_GETDROPPEDWIDTH: {
        RECT window{};
        GetWindowRect(hwnd_, &window);
        return std::max(static_cast<int>(window.right - window.left), droppedWidth_);
    }
    default:
        // Messages the parent has sent back to the control lie in this range and have a default
        // handling of their own.
        if (msg >= OCM_BASE && msg <= OCM_BASE + 0x3FF) return window::DefReflectedProc(hwnd_, msg, wParam, lParam);
        return DefWindowProc(hwnd_, msg, wParam, lParam);
    }
}

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return ListControlProc<ComboBox>(hwnd, msg, wParam, lParam);
}

}  // namespace oslayer::controls::lists
