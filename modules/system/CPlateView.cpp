/*
 * Builds a plate number from keypad presses or typed characters and shows it in a preview field
 * after each change. The keypad controls are generated from PlateKeypadTable, and the same table
 * turns a pressed id back into its text. Confirming a plate of six or seven characters stores it
 * in SystemState and then switches to view 201; going back switches without storing.
 */
#include "CPlateView.h"

#include <vector>

#include "ModuleViews.h"
#include "PlateKeypadTable.h"
#include "SystemState.h"

namespace {

enum : WORD {
    IDC_DELETE = 998,
    IDC_PREVIEW = 1249,
    IDC_PREVIEW_LABEL = 1369,
    IDC_MANUAL_LABEL = 1370,
    IDC_MANUAL = 1371,
};

constexpr DWORD kKey = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

// Provinces 8 to a row, then letters and digits 9 to a row.
std::vector<DLGITEMTEMPLATE> MakeItems() {
    std::vector<DLGITEMTEMPLATE> items;
    for (int row = kPlateProvinceFirst; row <= kPlateProvinceLast; ++row) {
        const int i = row - kPlateProvinceFirst;
        items.push_back({static_cast<WORD>(PlateKeypadTable[row].id), WC_BUTTON, kKey, 0, PlateKeypadTable[row].text,
                         static_cast<short>(2 + (i % 8) * 20), static_cast<short>(2 + (i / 8) * 14), 19, 13});
    }
    for (int row = kPlateCharFirst; row <= kPlateCharLast; ++row) {
        const int i = row - kPlateCharFirst;
        items.push_back({static_cast<WORD>(PlateKeypadTable[row].id), WC_BUTTON, kKey, 0, PlateKeypadTable[row].text,
                         static_cast<short>(2 + (i % 9) * 17), static_cast<short>(60 + (i / 9) * 14), 16, 13});
    }
    items.push_back({IDC_PREVIEW_LABEL, WC_STATIC, WS_VISIBLE, 0, L"预览:", 4, 120, 28, 12});
    items.push_back({IDC_PREVIEW, WC_STATIC, WS_VISIBLE, 0, L"", 34, 120, 120, 12});
    items.push_back({IDC_MANUAL_LABEL, WC_STATIC, WS_VISIBLE, 0, L"手输:", 4, 138, 28, 12});
    items.push_back({IDC_MANUAL, WC_EDIT, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, L"", 34, 136, 120, 14});
    items.push_back({IDCANCEL, WC_BUTTON, kKey, 0, L"返回", 4, 160, 48, 16});
    items.push_back({IDC_DELETE, WC_BUTTON, kKey, 0, L"删除", 56, 160, 48, 16});
    items.push_back({IDOK, WC_BUTTON, kKey, 0, L"确定", 108, 160, 48, 16});
    return items;
}

// Must stay above kTemplate, which takes its address and size during initialisation, and must not
// be resized later, since the template keeps the raw pointer.
const std::vector<DLGITEMTEMPLATE> kItems = MakeItems();

const DLGTEMPLATE kTemplate = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 160, 184, L"", 9, L"宋体", kItems.data(),
                               static_cast<UINT>(kItems.size())};

}  // namespace

CPlateView::CPlateView() : CModuleDialog(&kTemplate, IDD) {}

LRESULT CPlateView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    SetItemText(IDC_PREVIEW, L"");
    WrapControls();
    return TRUE;
}

void CPlateView::ShowPlate() { SetItemText(IDC_PREVIEW, m_plate); }

void CPlateView::OnPlateKey(int id) {
    int found = -1;
    for (int row = 0; row < 70; ++row) {
        if (PlateKeypadTable[row].id == id) {
            found = row;
            break;
        }
    }
    if (found >= kPlateProvinceFirst && found <= kPlateProvinceLast) {
        // A province replaces the first character and keeps the rest, so a wrong one can be
        // corrected at any time. On an empty plate it becomes the first character.
        m_plate = PlateKeypadTable[found].text + (m_plate.empty() ? std::wstring() : m_plate.substr(1));
    } else if (found >= kPlateCharFirst && found <= kPlateCharLast) {
        // Letters and digits need a first character to follow. At size 6 one more is still taken,
        // which makes seven the longest plate from the keypad.
        if (!m_plate.empty() && m_plate.size() <= 6) m_plate += PlateKeypadTable[found].text;
    }
    ShowPlate();
}

void CPlateView::OnPlateDelete() {
    // Calling pop_back on an empty string is undefined, so an empty plate returns early.
    if (m_plate.empty()) return;
    m_plate.pop_back();
    ShowPlate();
}

void CPlateView::OnPlateChar(wchar_t ch) {
    // Backspace, Enter and the like are keys, not plate characters.
    if (ch < 0x20 || ch == 0x7F) return;
    // Typed input is accepted up to the sixth character and, unlike keypad letters, may begin an
    // empty plate.
    if (m_plate.size() >= 6) return;
    m_plate += ch;
    ShowPlate();
}

void CPlateView::OnPlateOK() {
    if (m_plate.size() == 6 || m_plate.size() == 7) {
        // The plate is stored before the switch so that it is already there when the next view
        // appears. Any other length shows a message and keeps the view and the plate.
        SystemState::SetPlateText(m_plate);
        ShowModuleView(201);
        return;
    }
    ::MessageBox(nullptr, L"请正确输入车牌号", L"提示", MB_OK);
}

LRESULT CPlateView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(201);
    return 0;
}
