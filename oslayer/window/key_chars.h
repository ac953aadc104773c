// Characters that TranslateMessage makes of virtual keys, plain and with
// Shift (0: none). Letters follow Shift and Caps Lock; the numeric pad is
// the same either way.
#pragma once

#include "oslayer/user.h"

namespace oslayer::window {

struct KeyChar {
    UINT key;
    wchar_t plain;
    wchar_t shifted;
};

constexpr KeyChar kKeyChars[] = {
    {VK_BACK, L'\b', L'\b'},
    {VK_TAB, L'\t', L'\t'},
    {VK_RETURN, L'\r', L'\r'},
    {VK_ESCAPE, 0x1B, 0x1B},
    {VK_SPACE, L' ', L' '},
    {'0', L'0', L')'},
    {'1', L'1', L'!'},
    {'2', L'2', L'@'},
    {'3', L'3', L'#'},
    {'4', L'4', L'$'},
    {'5', L'5', L'%'},
    {'6', L'6', L'^'},
    {'7', L'7', L'&'},
    {'8', L'8', L'*'},
    {'9', L'9', L'('},
    {VK_NUMPAD0, L'0', L'0'},
    {VK_NUMPAD1, L'1', L'1'},
    {VK_NUMPAD2, L'2', L'2'},
    {VK_NUMPAD3, L'3', L'3'},
    {VK_NUMPAD4, L'4', L'4'},
    {VK_NUMPAD5, L'5', L'5'},
    {VK_NUMPAD6, L'6', L'6'},
    {VK_NUMPAD7, L'7', L'7'},
    {VK_NUMPAD8, L'8', L'8'},
    {VK_NUMPAD9, L'9', L'9'},
    {VK_MULTIPLY, L'*', L'*'},
    {VK_ADD, L'+', L'+'},
    {VK_SUBTRACT, L'-', L'-'},
    {VK_DECIMAL, L'.', L'.'},
    {VK_DIVIDE, L'/', L'/'},
    {VK_OEM_1, L';', L':'},
    {VK_OEM_PLUS, L'=', L'+'},
    {VK_OEM_COMMA, L',', L'<'},
    {VK_OEM_MINUS, L'-', L'_'},
    {VK_OEM_PERIOD, L'.', L'>'},
    {VK_OEM_2, L'/', L'?'},
    {VK_OEM_3, L'`', L'~'},
    {VK_OEM_4, L'[', L'{'},
    {VK_OEM_5, L'\\', L'|'},
    {VK_OEM_6, L']', L'}'},
    {VK_OEM_7, L'\'', L'"'},
};

}  // namespace oslayer::window
