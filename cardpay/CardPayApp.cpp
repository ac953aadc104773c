// CardPay.exe: one card-terminal function per run, chosen by the command
// line; the caller reads the outcome from Poslog.txt.
#include <windows.h>

#include <string>

#include "CardPayDlg.h"
#include "LcdScreen.h"
#include "PayGlobals.h"
#include "PayShell.h"
#include "oslayer/automation.h"
#include "oslayer/cardreaders.h"
#include "oslayer/payment.h"
#include "oslayer/text.h"

namespace {

std::string Quoted(const std::wstring& text) {
    std::string utf8 = oslayer::text::FromWide(text, CP_UTF8);
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// "lcd": the LCD as text, one line a row: y, text and the inverted spans.
oslayer::automation::Reply LcdCommand(const std::vector<std::string>&) {
    oslayer::automation::Reply reply;
    for (const auto& line : LcdText()) {
        std::string spans;
        for (const auto& [first, last] : line.inverted) {
            if (!spans.empty()) spans += ',';
            spans += std::to_string(first) + "-" + std::to_string(last);
        }
        reply.lines.push_back("y=" + std::to_string(line.y) + " text=" + Quoted(line.text) +
                              (spans.empty() ? "" : " inverted=" + spans));
    }
    return reply;
}

// "swipe FILE": a card fixture file (host path) through the stripe reader.
oslayer::automation::Reply SwipeCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) return oslayer::automation::Fail("usage: swipe FILE");
    if (!oslayer::payment::SwipeCardFile(args[0])) return oslayer::automation::Fail("no tracks in " + args[0]);
    return {};
}

}  // namespace

int main() {
    HANDLE mutex = CreateMutex(nullptr, FALSE, L"OnlyOne");
    if (!mutex) return 0;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return 0;
    }
    ClearTxnResult();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    oslayer::automation::RegisterCommand("lcd", "lcd: the payment screen as text lines", LcdCommand);
    oslayer::automation::RegisterCommand("swipe", "swipe FILE: swipe the card of a fixture file", SwipeCommand);
    oslayer::payment::RegisterCardCommands();
    oslayer::automation::StartServer();
    {
        CCardPayDlg dialog;
        glMainDlg = &dialog;
        dialog.DoModal();
        glMainDlg = nullptr;
    }
    oslayer::automation::StopServer();
    CoUninitialize();
    CloseHandle(mutex);
    return 0;
}
