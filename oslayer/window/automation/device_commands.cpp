// The simulated devices' automation commands: what a person does to the
// terminal's hardware from terminalctl. More plug in through
// RegisterCommand.
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"
#include "window/automation/command_table.h"
#include "window/automation/protocol.h"

namespace oslayer::automation {

namespace {

using protocol::FromUtf8;
namespace sim = oslayer::devicesim;

// "on"/"off" and their kin; nullopt for anything else.
std::optional<bool> OnOff(const std::string& word) {
    // Words are compared exactly, so "ON" is not accepted.
    if (word == "on" || word == "1" || word == "yes") return true;
    if (word == "off" || word == "0" || word == "no") return false;
    return std::nullopt;
}

// The text is one word, so a code with blanks must be quoted. Settling comes before either reply,
// to give the windows time to handle the scan before the script goes on.
Reply Scan(const std::vector<std::string>& args) {
    if (args.size() != 1) return Fail("usage: scan CODE");
    bool taken = sim::Scan(FromUtf8(args[0]));
    Settle();
    if (!taken) return Fail("the scanner did not take it (off, failing or nobody reading)");
    return {};
}

// Without an argument this is a full press and release. "press" alone sends no release, so a
// script that wants the key held sends "release" itself later. A quoted empty word counts as no
// argument.
Reply Trigger(const std::vector<std::string>& args) {
    if (args.size() > 1) return Fail("usage: trigger [press|release]");
    const std::string how = args.empty() ? "" : args[0];
    if (how == "press") {
        sim::TriggerPress();
    } else if (how == "release") {
        sim::TriggerRelease();
    } else if (how.empty()) {
        sim::TriggerPress();
        sim::TriggerRelease();
    } else {
        return Fail("usage: trigger [press|release]");
    }
    Settle();
    return {};
}

// Both arguments are checked before anything is set: "battery 50 foo" changes neither the level
// nor the line. Without a second argument the line state stays as it was.
Reply Battery(const std::vector<std::string>& args) {
    long percent;
    if (args.empty() || args.size() > 2 || !ParseLong(args[0], percent) || percent < 0 || percent > 100)
        return Fail("usage: battery PERCENT [ac|battery]");
    if (args.size() == 2) {
        if (args[1] == "ac")
            sim::SetAcLine(AC_LINE_ONLINE);
        else if (args[1] == "battery")
            sim::SetAcLine(AC_LINE_OFFLINE);
        else
            return Fail("usage: battery PERCENT [ac|battery]");
    }
    // The check for 0..100 above makes the cast to BYTE lossless.
    sim::SetBatteryPercent(static_cast<BYTE>(percent));
    return {};
}

// 0 to 31 and the single value 99 pass; 32 to 98 are refused.
Reply Signal(const std::vector<std::string>& args) {
    long csq;
    if (args.size() != 1 || !ParseLong(args[0], csq) || csq < 0 || (csq > 31 && csq != 99))
        return Fail("usage: signal CSQ (0..31, 99 no reading)");
    sim::SetGsmCsq(static_cast<int>(csq));
    return {};
}

// Only "network" is in the table, so Run's two-word lookup for "network wlan" fails and both words
// after the name arrive here as arguments.
Reply Network(const std::vector<std::string>& args) {
    constexpr const char* kUsage = "usage: network wlan on|off | route on|off|auto | types 1|2|3";
    if (args.size() != 2) return Fail(kUsage);
    if (args[0] == "wlan") {
        auto on = OnOff(args[1]);
        if (!on) return Fail(kUsage);
        sim::SetWlanInRange(*on);
    } else if (args[0] == "route") {
        if (args[1] == "auto") {
            // An empty optional sets "auto" apart from a route forced on or off.
            sim::SetDefaultRoute(std::nullopt);
        } else {
            auto on = OnOff(args[1]);
            if (!on) return Fail(kUsage);
            sim::SetDefaultRoute(*on);
        }
    } else if (args[0] == "types") {
        long types;
        if (!ParseLong(args[1], types) || types < 1 || types > 3) return Fail(kUsage);
        sim::SetAvailableNetworkTypes(static_cast<DWORD>(types));
    } else {
        return Fail(kUsage);
    }
    return {};
}

// The words after the file may come in either order: "once 4800" and "4800 once" mean the same.
// Without them the feed runs at 9600 and loops.
Reply GpsFeed(const std::vector<std::string>& args) {
    constexpr const char* kUsage = "usage: gps feed FILE [BAUD] [once]";
    if (args.empty() || args.size() > 3) return Fail(kUsage);
    long baud = 9600;
    bool loop = true;
    // Starts after the file name, so a file called "once" is still taken as a file.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "once")
            loop = false;
        else if (!ParseLong(args[i], baud) || baud <= 0)
            return Fail(kUsage);
    }
    if (!sim::GpsFeedFile(args[0], static_cast<DWORD>(baud), loop)) return Fail("cannot read " + args[0]);
    return {};
}

Reply GpsStop(const std::vector<std::string>& args) {
    if (!args.empty()) return Fail("usage: gps stop");
    sim::GpsFeedStop();
    return {};
}

// The address is parsed before the device is added, so a bad one adds nothing. Without a PIN the
// device keeps the default pin of its type.
Reply BtAdd(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) return Fail("usage: bt add NAME ADDR [PIN]");
    sim::BluetoothDevice device;
    device.name = FromUtf8(args[0]);
    if (!sim::ParseBtAddress(FromUtf8(args[1]), device.address)) return Fail("bad address: " + args[1]);
    if (args.size() == 3) device.pin = args[2];
    sim::BtAdd(device);
    return {};
}

// The reply does not tell whether a device with this address was there.
Reply BtRemove(const std::vector<std::string>& args) {
    ULONGLONG address = 0;
    if (args.size() != 1 || !sim::ParseBtAddress(FromUtf8(args[0]), address)) return Fail("usage: bt remove ADDR");
    sim::BtRemove(address);
    return {};
}

// Replies without calling Settle, unlike scan and trigger.
Reply Idle(const std::vector<std::string>& args) {
    if (!args.empty()) return Fail("usage: idle");
    sim::GoIdle();
    return {};
}

// A two-word name is matched as a whole by Run, so its handler sees only what follows the second
// word, and "gps" alone is an unknown command. The usage text here is what help prints; the
// handlers hold their own for errors, so a change to the arguments touches both.
constexpr CommandEntry kDeviceCommands[] = {
    {"scan", "scan CODE", Scan},
    {"trigger", "trigger [press|release]", Trigger},
    {"battery", "battery PERCENT [ac|battery]", Battery},
    {"signal", "signal CSQ", Signal},
    {"network", "network wlan on|off | route on|off|auto | types 1|2|3", Network},
    {"gps feed", "gps feed FILE [BAUD] [once]", GpsFeed},
    {"gps stop", "gps stop", GpsStop},
    {"bt add", "bt add NAME ADDR [PIN]", BtAdd},
    {"bt remove", "bt remove ADDR", BtRemove},
    {"idle", "idle", Idle},
};

}  // namespace

// The span points at a constant array that lives as long as the program, so callers may keep it.
std::span<const CommandEntry> DeviceCommands() { return kDeviceCommands; }

}  // namespace oslayer::automation
