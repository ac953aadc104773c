#include "key_chars.h"

using namespace oslayer::window;

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    UINT charMessage;
    switch (msg->message) {
    case WM_KEYDOWN:
        charMessage = WM_CHAR;
        break;
    case WM_SYSKEYDOWN:
        charMessage = WM_SYSCHAR;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return TRUE;
    default:
        return FALSE;
    }
    const UINT key = static_cast<UINT>(msg->wParam);
    for (const auto& row : kKeyChars) {
        if (key >= row.firstKey && key <= row.lastKey) {
            PostMessage(msg->hwnd, charMessage, static_cast<WPARAM>(row.firstChar + (key - row.firstKey)), msg->lParam);
            break;
        }
    }
    return TRUE;
}
