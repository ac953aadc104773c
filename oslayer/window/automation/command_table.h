// Internal to the automation: rows of the command tables.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "oslayer/automation.h"

namespace oslayer::automation {

struct CommandEntry {
    const char* name;
    const char* usage;
    Reply (*handler)(const std::vector<std::string>& args);
};

// The simulated devices' commands (scan, battery, ...).
std::span<const CommandEntry> DeviceCommands();

// A whole decimal or 0x-hex number.
bool ParseLong(const std::string& text, long& value);

}  // namespace oslayer::automation
