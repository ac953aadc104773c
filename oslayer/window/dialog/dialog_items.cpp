// The dialog item helpers and dialog units.
#include <climits>
#include <string>

#include "oslayer/controls.h"
#include "oslayer/kernel.h"
#include "oslayer/text.h"
#include "oslayer/user.h"
#include "window/dialog/dialog_internal.h"

using namespace oslayer::dialog;

BOOL SetDlgItemText(HWND dialog, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPWSTR buffer, int maxCount) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // A missing control leaves an empty string, so the caller does not read an unset buffer.
        if (buffer && maxCount > 0) buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(item, buffer, maxCount));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The same bits print differently: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
    std::wstring text = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
    return SetDlgItemText(dialog, id, text.c_str());
}

// Accepts blanks, a sign if signed, digits and blanks again. `translated` turns TRUE only at the
// end, which is how a caller tells a real 0 from a failure.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    HWND item = GetDlgItem(dialog, id);
    if (!item) return 0;
    int length = static_cast<int>(SendMessage(item, WM_GETTEXTLENGTH, 0, 0));
    // One character more for the terminator, cut off again after reading.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowText(item, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    if (isSigned && i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    if (i >= text.size()) return 0;
    unsigned long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') {
            // Blanks may follow the number, nothing else.
            for (size_t j = i; j < text.size(); ++j) {
                if (text[j] != L' ' && text[j] != L'\t') return 0;
            }
            break;
        }
        value = value * 10 + static_cast<unsigned>(text[i] - L'0');
        // Checked after each digit, so the 64-bit value cannot wrap however long the text is.
        // Signed text may reach 2147483647, or 2147483648 after a minus.
        if (value > (isSigned ? static_cast<unsigned long long>(INT_MAX) + (negative ? 1 : 0) : UINT_MAX)) return 0;
    }
    if (translated) *translated = TRUE;
    if (isSigned) {
        // Negated in 64 bits because 2147483648 does not fit an int before the minus is applied.
        // "-12" comes back as 0xFFFFFFF4.
        long long signedValue = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
        return static_cast<UINT>(static_cast<int>(signedValue));
    }
    return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

// Ids without a control are skipped. A checkId outside the range clears the whole group.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    BOOL found = FALSE;
    for (int id = firstId; id <= lastId; ++id) {
        HWND item = GetDlgItem(dialog, id);
        if (!item) continue;
        found = TRUE;
        SendMessage(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return found;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessage(item, msg, wParam, lParam) : 0;
}

BOOL MapDialogRect(HWND dialog, LPRECT rc) {
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Asked without `make`, so an ordinary window is refused and does not get dialog data.
    auto data = DataOf(dialog);
    if (!data) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A horizontal unit is a quarter of baseX, a vertical one an eighth of baseY. With 6 and 12, x
    // = 40 becomes 60 and y = 14 becomes 21.
    rc->left = MulDivRound(rc->left, data->baseX, 4);
    rc->right = MulDivRound(rc->right, data->baseX, 4);
    rc->top = MulDivRound(rc->top, data->baseY, 8);
    rc->bottom = MulDivRound(rc->bottom, data->baseY, 8);
    return TRUE;
}

LONG GetDialogBaseUnits() {
    // The system font: 12 pixels, half-width Latin.
    return MAKELONG(6, 12);
}

// Makes no sound but reports success, so callers carry on as usual.
BOOL MessageBeep(UINT) { return TRUE; }
