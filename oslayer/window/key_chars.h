// Characters that TranslateMessage makes of virtual keys. Letters come out
// in lower case: there is no shift or caps state yet.
#pragma once

#include "oslayer/message.h"

namespace oslayer::window {

struct KeyChars {
    UINT firstKey;
    UINT lastKey;
    wchar_t firstChar;
};

constexpr KeyChars kKeyChars[] = {
    {VK_BACK, VK_BACK, L'\b'},
    {VK_TAB, VK_TAB, L'\t'},
    {VK_RETURN, VK_RETURN, L'\r'},
    {VK_ESCAPE, VK_ESCAPE, 0x1B},
    {VK_SPACE, VK_SPACE, L' '},
    {'0', '9', L'0'},
    {'A', 'Z', L'a'},
    {VK_NUMPAD0, VK_NUMPAD9, L'0'},
    {VK_MULTIPLY, VK_MULTIPLY, L'*'},
    {VK_ADD, VK_ADD, L'+'},
    {VK_SUBTRACT, VK_SUBTRACT, L'-'},
    {VK_DECIMAL, VK_DECIMAL, L'.'},
    {VK_DIVIDE, VK_DIVIDE, L'/'},
};

}  // namespace oslayer::window
