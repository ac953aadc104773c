#include "key_chars.h"

using namespace oslayer::window;

namespace {

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The character of a key with the Shift, Caps Lock and Ctrl state of the
// calling thread; 0 when the key makes none.
wchar_t CharOf(UINT key) {
    const bool shift = Down(VK_SHIFT);
    const bool ctrl = Down(VK_CONTROL) && !Down(VK_MENU);
    if (key >= 'A' && key <= 'Z') {
        if (ctrl) return static_cast<wchar_t>(key - 'A' + 1);
        const bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
        return static_cast<wchar_t>(shift != caps ? key : key - 'A' + 'a');
    }
    for (const auto& row : kKeyChars) {
        if (row.key == key) return shift ? row.shifted : row.plain;
    }
    return 0;
}

}  // namespace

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
    if (wchar_t c = CharOf(static_cast<UINT>(msg->wParam))) {
        PostMessage(msg->hwnd, charMessage, static_cast<WPARAM>(c), msg->lParam);
    }
    return TRUE;
}
