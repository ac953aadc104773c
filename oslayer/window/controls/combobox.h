// Internal to the layer: the combo box ("COMBOBOX"): a selection field (an
// "EDIT" child for CBS_DROPDOWN, drawn by the combo for CBS_DROPDOWNLIST), a
// button, and a drop-down list ("ComboLBox") that holds the items.
#pragma once

#include <string>

#include "listbox.h"

namespace oslayer::controls::lists {

class ComboBox : public ControlBase, public ComboListHost {
public:
    ComboBox(HWND hwnd, const CREATESTRUCT& cs);
    LRESULT Proc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ComboListHost
    HWND ComboHwnd() const override { return hwnd_; }
    void ListSelectionTracked() override;
    void ListReleased(bool onItem) override;
    void ListPressedOutside() override;
    void ListCaptureLost() override;

    // The edit child's procedure runs these first.
    bool EditKeyDown(UINT vk);
    bool EditSysKeyDown(UINT vk);
    void EditFocus(bool gained, HWND other);
    bool Dropped() const { return dropped_; }

private:
    DWORD Style() const { return StyleOf(hwnd_); }
    UINT Kind() const { return Style() & 0x3u; }
    bool HasEdit() const { return edit_ != nullptr; }
    bool OwnerDraw() const { return (Style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
    ListBox* List() const;
    int Selection() const;

    void Create(const CREATESTRUCT& cs);
    void MeasureField(bool again);
    int ClosedHeight() const { return fieldHeight_ + 2; }
    RECT FieldRect() const;
    RECT ButtonRect() const;
    void Layout();
    RECT DropRect();

    void Drop(bool byStylus);
    void CloseUp(bool accept);
    void Toggle();
    bool NavigateKey(UINT vk);
    void SelectionChangedByUser();
    void ShowSelectionInField();
    void SetEditText(const std::wstring& text);
    std::wstring FieldText() const;
    void SetFocusState(bool focus);
    void OnEditCommand(UINT code);

    void Paint();

    HWND edit_ = nullptr;
    HWND list_ = nullptr;
    int droppedHeight_ = 0;
    int fieldHeight_ = 0;
    bool fieldSet_ = false;
    int droppedWidth_ = 0;
    bool dropped_ = false;
    bool extendedUI_ = false;
    bool focus_ = false;
    bool suppressEdit_ = false;
    bool sizing_ = false;
    HFONT font_ = nullptr;
};

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace oslayer::controls::lists
