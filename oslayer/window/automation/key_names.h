// Key names of the automation's "keys" command: the terminal's keys by the
// names a script writes. F1..F24, letters, digits and numbers are read
// without the table.
#pragma once

#include "oslayer/devicesim.h"
#include "oslayer/user.h"

namespace oslayer::automation {

struct KeyName {
    const char* name;
    UINT vk;
};

inline constexpr KeyName kKeyNames[] = {
    {"ENTER", VK_RETURN},
    {"RETURN", VK_RETURN},
    {"ESC", VK_ESCAPE},
    {"ESCAPE", VK_ESCAPE},
    {"BACK", VK_BACK},
    {"BACKSPACE", VK_BACK},
    {"TAB", VK_TAB},
    {"SPACE", VK_SPACE},
    {"DELETE", VK_DELETE},
    {"DEL", VK_DELETE},
    {"INSERT", VK_INSERT},
    {"HOME", VK_HOME},
    {"END", VK_END},
    {"PGUP", VK_PRIOR},
    {"PGDN", VK_NEXT},
    {"UP", VK_UP},
    {"DOWN", VK_DOWN},
    {"LEFT", VK_LEFT},
    {"RIGHT", VK_RIGHT},
    {"SHIFT", VK_SHIFT},
    {"CTRL", VK_CONTROL},
    {"ALT", VK_MENU},
    {"CAPSLOCK", VK_CAPITAL},
    {"TRIGGER", oslayer::devicesim::kTriggerKey},
};

}  // namespace oslayer::automation
