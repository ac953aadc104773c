// Internal to the layer: the list box ("LISTBOX") and the drop-down list of a
// combo box ("ComboLBox"), which is the same list reporting to its combo.
#pragma once

#include <string>
#include <vector>

#include "list_common.h"

namespace oslayer::controls::lists {

// What a combo box hears from its drop-down list.
class ComboListHost {
public:
    virtual ~ComboListHost() = default;
    virtual HWND ComboHwnd() const = 0;
    // The stylus moved the selection while the list is down.
    virtual void ListSelectionTracked() = 0;
    // The stylus left the list: on an item (choose it) or not.
    virtual void ListReleased(bool onItem) = 0;
    // A tap outside the dropped list.
    virtual void ListPressedOutside() = 0;
    // Someone else took the stylus.
    virtual void ListCaptureLost() = 0;
};

class ListBox : public ControlBase {
public:
    ListBox(HWND hwnd, const CREATESTRUCT& cs);
    LRESULT Proc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // For the combo box that owns a drop-down list.
    int Count() const { return static_cast<int>(items_.size()); }
    int Selection() const { return sel_; }
    // Moves the selection by a navigation key; true when it moved.
    bool KeyMove(UINT vk);
    // Selects without notifying and scrolls the item into view.
    void SetSelection(int index);
    // The list is down: it takes the stylus (tracking it when the tap that
    // dropped it is still down).
    void BeginComboTracking(bool stylusDown);
    void EndComboTracking();
    int FixedItemHeight();
    // Height the list needs to show up to `maxItems` items.
    int HeightFor(int maxItems);

protected:
    ComboListHost* host_ = nullptr;

private:
    struct Item {
        std::wstring text;
        ULONG_PTR data = 0;
        int height = 0;
    };
    struct Target {
        HWND owner;
        UINT type;
        UINT id;
        HWND item;
    };

    DWORD Style() const { return StyleOf(hwnd_); }
    bool OwnerDraw() const;
    bool Variable() const;
    bool HasStrings() const;
    Target OwnerDrawTarget() const;
    void Notify(UINT code);

    // Geometry.
    RECT Content() const;
    int DefaultHeight() const;
    void EnsureMeasured();
    void Remeasure();
    int MeasureItem(int index);
    int HeightOf(int index);
    RECT ItemRect(int index);
    int ItemAt(POINT pt);
    int PerPage();
    int MaxTop();
    void SetTop(int top);
    void EnsureVisible(int index);
    void UpdateScroll();

    // Items.
    int Insert(int index, LPARAM lParam, bool sorted);
    int Delete(int index);
    void Reset();
    void SendDeleteItem(int index);
    int Find(int start, LPARAM lParam, bool exact) const;
    bool Matches(int index, LPARAM lParam, bool exact) const;

    // Selection and drawing.
    void Select(int index);
    void SelectByUser(int index);
    void RedrawItem(int index, UINT action);
    void DrawItem(HDC hdc, int index, UINT action);
    void Paint();
    void SetFocusState(bool focus);

    // Input.
    void MouseDown(POINT pt, bool doubleClick);
    void MouseMove(POINT pt);
    void MouseUp(POINT pt);
    void OnChar(wchar_t ch);
    void OnVScroll(int code);
    void BarTap(POINT pt);

    std::vector<Item> items_;
    int sel_ = -1;
    int caret_ = 0;
    int top_ = 0;
    int fixedHeight_ = 0;
    bool measured_ = false;
    bool heightSet_ = false;
    HFONT font_ = nullptr;
    bool focus_ = false;
    bool redraw_ = true;
    bool tracking_ = false;
    bool comboArmed_ = false;
    bool releasingCapture_ = false;
    int selAtDown_ = -1;
    // Created with WS_VSCROLL: the window manager shows the bar as needed.
    bool wantsVScroll_ = false;
    bool inScroll_ = false;
    bool pressedOnBar_ = false;
};

class ComboListBox : public ListBox {
public:
    ComboListBox(HWND hwnd, const CREATESTRUCT& cs);
};

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace oslayer::controls::lists
