// How the end-to-end suites drive the real programs in the test's device
// root: terminalctl calls, real-time polls of the windows and boxes, the
// installed image, the server settings and the programs' lifetimes.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/host_tools.h"

namespace e2e {

using testsupport::Shell;

inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// terminalctl against this test's device root; its output with its errors.
std::string Ctl(const std::string& args);

std::vector<std::string> Lines(const std::string& text);
// The visible windows' lines of `terminalctl windows`.
std::vector<std::string> Visible();
bool Shows(const std::vector<std::string>& lines, const std::string& needle);

// Polls in real time: the programs run on their own clocks.
template <class F>
bool Eventually(F condition, int seconds = 60, int pollMs = 50) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return condition();
}

// Until a visible window's line holds `needle`.
bool WaitFor(const std::string& needle, int seconds = 60, int pollMs = 50);
// Taps control `id` until `needle` shows, a few times: a tap that lands
// while a view is still coming or going is lost, as it would be for a
// person. Only for taps that open something and do nothing where it is open.
bool TapUntil(int id, const std::string& needle, int attempts = 3, int seconds = 20);
// The box log's text once it holds `text` (or what it holds at the end).
std::string WaitForBox(const std::string& text, int seconds = 60);

// No box or other top-level window over the frame, twice in a row: what a
// person waits for before the next tap.
bool Settled(int seconds = 60);

// Every daily log of the programs, restored, in the order written.
std::string LogText();
// Until the start-up has opened the databases, or, in a fresh root whose new
// databases get the start-up repair first, until that repair is done.
bool StartupDone(int seconds = 60);

// Types the user code and the password into the login view until both
// fields show them: keys typed while focus moves (the start-up's views
// coming and going) are lost, as they would be for a person.
void TypeIn(const std::string& user, const std::string& password);

// The terminal as installed: the image's program and Windows folders copied
// into the device root (never the process state of some other run).
void InstallImage();

// The servers and the log upload at the loopback peer on `port`, a recent
// database repair (so the start opens the databases instead of repairing
// them), then `extra`, as the whole McConfig.ini.
void WriteServers(int port, const std::string& extra = std::string());

// An acquirer peer (`script`, with `options`) on loopback for CardPay: the
// test master key in the secure module and system.txt naming the peer's
// port, as CardPay's first run reads it. Its port file and record go into
// `folder` (made here). `peer` gets its process id (0 when it did not
// start) for the caller to end; false when any of it failed.
bool StartAcquirer(const std::string& script, const std::string& options, const std::string& folder, int& peer);

// Starts a program of the device root; its process handle, or null.
HANDLE StartProgram(const wchar_t* program);
// The other processes of this device root, all or those of one file name.
std::vector<DWORD> Processes(const std::wstring& name = std::wstring());
// Ends every other process of this device root.
void EndProcesses();

}  // namespace e2e
