// The automation commands: one table the socket and in-process callers share.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "oslayer/automation.h"
#include "oslayer/dialog.h"
#include "window/automation/command_table.h"
#include "window/automation/protocol.h"

namespace oslayer::automation {

namespace {

using protocol::Field;
using protocol::FromUtf8;
using protocol::ToUtf8;

// Holds its own copy of the usage text, so a caller of RegisterCommand need not keep the string
// alive.
struct Command {
    std::string usage;
    Handler handler;
};

// The mutex guards the map. Keys are whole command names, some of two words such as "gps feed",
// and the map's order is the order help lists them in.
struct Registry {
    std::mutex mutex;
    std::map<std::string, Command> commands;
};

// Widened to long long so that one format fits any pointer size; null prints as 0x0.
std::string Hex(const void* value) {
    char buf[32];
    snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(value)));
    return buf;
}

std::string Hex(unsigned value) {
    char buf[32];
    snprintf(buf, sizeof buf, "0x%x", value);
    return buf;
}

// Four edges, not a position and a size. There are no blanks in it, so Field leaves the value
// unquoted.
std::string RectText(const RECT& rc) {
    char buf[64];
    snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld", static_cast<long>(rc.left), static_cast<long>(rc.top),
             static_cast<long>(rc.right), static_cast<long>(rc.bottom));
    return buf;
}

// One line per window, a parent before its children, with depth giving the nesting. Values go
// through Field, so a caption with blanks or line breaks still splits back into the same fields.
Reply Windows(const std::vector<std::string>& args) {
    if (!args.empty()) return Fail("usage: windows");
    Reply r;
    for (const auto& w : ListWindows()) {
        std::string line = Field("hwnd", Hex(w.hwnd)) + " " + Field("parent", Hex(w.parent)) + " " +
                           Field("owner", Hex(w.owner)) + " " + Field("class", ToUtf8(w.className)) + " " +
                           Field("id", std::to_string(w.id)) + " " + Field("text", ToUtf8(w.text)) + " " +
                           Field("rect", RectText(w.rect)) + " " + Field("visible", w.visible ? "1" : "0") + " " +
                           Field("enabled", w.enabled ? "1" : "0") + " " + Field("depth", std::to_string(w.depth));
        r.lines.push_back(std::move(line));
    }
    return r;
}

// Every name is resolved before the first key is pressed: "keys TAB nosuch" fails without having
// pressed TAB.
Reply Keys(const std::vector<std::string>& args) {
    if (args.empty()) return Fail("usage: keys NAME...");
    std::vector<UINT> keys;
    for (const auto& name : args) {
        auto vk = KeyFromName(name);
        if (!vk) return Fail("unknown key: " + name);
        keys.push_back(*vk);
    }
    for (UINT vk : keys) PressKey(vk);
    return {};
}

// Takes exactly one word, so text with blanks has to arrive quoted: type "a b".
Reply Type(const std::vector<std::string>& args) {
    if (args.size() != 1) return Fail("usage: type TEXT");
    TypeText(FromUtf8(args[0]));
    return {};
}

Reply TapPoint(const std::vector<std::string>& args) {
    long x, y;
    if (args.size() != 2 || !ParseLong(args[0], x) || !ParseLong(args[1], y)) return Fail("usage: tap X Y");
    Tap(static_cast<int>(x), static_cast<int>(y));
    return {};
}

// When ids repeat, the first visible child in listing order is tapped. Top-level windows are not
// considered, as FindControl wants a depth above 0.
Reply TapId(const std::vector<std::string>& args) {
    long id;
    if (args.size() != 1 || !ParseLong(args[0], id)) return Fail("usage: tap-id ID");
    HWND hwnd = FindControl(static_cast<int>(id));
    if (!hwnd) return Fail("no visible control with id " + args[0]);
    if (!TapWindow(hwnd)) return Fail("control " + args[0] + " is covered");
    return {};
}

// The text must match exactly and in full. Unlike tap-id this can also hit a top-level window.
Reply TapText(const std::vector<std::string>& args) {
    if (args.size() != 1) return Fail("usage: tap-text TEXT");
    HWND hwnd = FindByText(FromUtf8(args[0]));
    if (!hwnd) return Fail("no visible window with text " + protocol::Quote(args[0]));
    if (!TapWindow(hwnd)) return Fail("window " + protocol::Quote(args[0]) + " is covered");
    return {};
}

// The serial printed here is what answer accepts as its second argument to pick one box.
Reply Boxes(const std::vector<std::string>& args) {
    if (!args.empty()) return Fail("usage: boxes");
    Reply r;
    for (const auto& b : oslayer::dialog::BoxLog()) {
        r.lines.push_back(Field("serial", std::to_string(b.serial)) + " " + Field("open", b.open ? "1" : "0") + " " +
                          Field("owner", Hex(b.owner)) + " " + Field("box", Hex(b.box)) + " " +
                          Field("type", Hex(b.type)) + " " + Field("result", std::to_string(b.result)) + " " +
                          Field("caption", ToUtf8(b.caption)) + " " + Field("text", ToUtf8(b.text)));
    }
    return r;
}

Reply Answer(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return Fail("usage: answer RESULT [SERIAL]");
    auto result = AnswerFromName(args[0]);
    if (!result) return Fail("unknown answer: " + args[0]);
    // 0 stands for "no serial given", which is why a serial that is given must be positive.
    long serial = 0;
    if (args.size() == 2 && (!ParseLong(args[1], serial) || serial <= 0)) return Fail("bad serial: " + args[1]);
    // Asked first so that "nothing to answer" and "this box refuses that answer" give different
    // errors.
    if (oslayer::dialog::OpenBoxes().empty()) return Fail("no message box is open");
    if (!oslayer::dialog::AnswerOpenBox(*result, static_cast<uint64_t>(serial)))
        return Fail("the box does not take " + args[0]);
    Settle();
    return {};
}

Reply Screenshot(const std::vector<std::string>& args) {
    if (args.size() > 1) return Fail("usage: screenshot [HWND]");
    HWND hwnd = nullptr;
    if (args.size() == 1) {
        // ParseLong reads 0x numbers, so an hwnd copied from the windows command can be passed
        // unchanged.
        long value;
        if (!ParseLong(args[0], value) || value <= 0) return Fail("bad window: " + args[0]);
        hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
    }
    std::vector<uint8_t> png;
    if (!ScreenshotPng(png, hwnd)) return Fail(hwnd ? "no such window: " + args[0] : "the screen cannot be saved");
    Reply r;
    // Base64 keeps the image on one reply line. Its '=' padding does no harm, as ParseFields cuts
    // at the first '=' only.
    r.lines.push_back(Field("png", protocol::Base64Encode(png)));
    return r;
}

// Declared ahead because the table below names it, while its body needs R(), which reads that
// table.
Reply Help(const std::vector<std::string>&);

constexpr CommandEntry kCommands[] = {
    {"windows", "windows", Windows},
    {"keys", "keys NAME...", Keys},
    {"type", "type TEXT", Type},
    {"tap", "tap X Y", TapPoint},
    {"tap-id", "tap-id ID", TapId},
    {"tap-text", "tap-text TEXT", TapText},
    {"boxes", "boxes", Boxes},
    {"answer", "answer IDOK|IDCANCEL|IDYES|IDNO|IDABORT|IDRETRY|IDIGNORE [SERIAL]", Answer},
    {"screenshot", "screenshot [HWND]", Screenshot},
    {"help", "help", Help},
};

// Filled on first use. The language runs a static's initialiser once even when threads race for
// it, so filling needs no lock; everything after that does.
Registry& R() {
    // Never destroyed: the server thread may still look a command up at exit.
    static Registry* registry = [] {
        auto* r = new Registry;
        for (const auto& c : kCommands) r->commands[c.name] = Command{c.usage, c.handler};
        // Added second, so a device command would replace a built-in one of the same name.
        for (const auto& c : DeviceCommands()) r->commands[c.name] = Command{c.usage, c.handler};
        return r;
    }();
    return *registry;
}

Reply Help(const std::vector<std::string>&) {
    Reply r;
    Registry& reg = R();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (const auto& [name, c] : reg.commands) r.lines.push_back(Field("usage", c.usage));
    return r;
}

}  // namespace

// Leaves value untouched on failure. "010" gives 10, "0x10" gives 16, and "12ab" fails because
// reading stops before the end of the text.
bool ParseLong(const std::string& text, long& value) {
    // strtol would stop right at the terminator of an empty text, which the check below would take
    // for a valid 0.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    // Decimal unless 0x: a leading zero is not octal here.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    long v = std::strtol(text.c_str(), &end, hex ? 16 : 10);
    if (errno || *end) return false;
    value = v;
    return true;
}

// A name already in the table is replaced. Run finds names of one word, or of two words joined by
// one space.
void RegisterCommand(const std::string& name, const std::string& usage, Handler handler) {
    Registry& reg = R();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.commands[name] = Command{usage, std::move(handler)};
}

// Splits the line, finds the handler and passes it the words after the command's name. Bad
// requests, and exceptions derived from std::exception, come back as failed replies.
Reply Run(const std::string& line) {
    std::vector<std::string> words;
    if (!protocol::SplitWords(line, words)) return Fail("bad quoting");
    if (words.empty()) return Fail("empty request");
    Handler handler;
    size_t used = 0;
    {
        Registry& reg = R();
        std::lock_guard<std::mutex> lock(reg.mutex);
        // Two words are tried first: "gps feed log.txt" finds "gps feed" and passes one argument.
        // "tap 10 20" finds no "tap 10", falls back to "tap" and passes two.
        if (words.size() >= 2) {
            auto it = reg.commands.find(words[0] + " " + words[1]);
            if (it != reg.commands.end()) {
                // The handler is copied so that it can run after the lock is released. Help locks
                // the same mutex, which is not recursive, and handlers that settle can take a
                // while.
                handler = it->second.handler;
                used = 2;
            }
        }
        if (!handler) {
            auto it = reg.commands.find(words[0]);
            if (it != reg.commands.end()) {
                handler = it->second.handler;
                used = 1;
            }
        }
    }
    if (!handler) return Fail("unknown command: " + words[0] + " (try help)");
    std::vector<std::string> args(words.begin() + static_cast<ptrdiff_t>(used), words.end());
    try {
        return handler(args);
    } catch (const std::exception& e) {
        return Fail(std::string("failed: ") + e.what());
    }
}

// Data lines come first, each with its prefix, and one status line ends the reply, so a reader
// knows when it is complete. A failed reply still sends any lines it holds.
std::string FormatReply(const Reply& reply) {
    std::string out;
    for (const auto& line : reply.lines) {
        // Lines are copied as they are; handlers build them with Field, which escapes line breaks.
        out += protocol::kDataPrefix;
        out += line;
        out += '\n';
    }
    if (reply.ok) {
        out += protocol::kOk;
    } else {
        out += protocol::kError;
        out += ' ';
        // The reason stays on one line whatever it holds.
        for (char c : reply.error) out += (c == '\n' || c == '\r') ? ' ' : c;
    }
    out += '\n';
    return out;
}

}  // namespace oslayer::automation
