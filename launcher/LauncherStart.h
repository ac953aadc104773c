// Start-up of the terminal: a single copy, the hand-over to the updater when
// an update is due, registration and creation of the platform, and the frame
// window whose thread runs the message loop for every view.
#pragma once

#include <string>

#include "PlatformFrame.h"
#include "windows.h"

namespace launcher {

// Class name and title of the frame window, and the name of the first
// single-instance mutex.
extern const wchar_t kFrameClass[];
// The mutex held for the whole run.
extern const wchar_t kRunMutex[];
extern const wchar_t kCreateFailedText[];

// Folder of the running executable, without the last backslash.
std::wstring LauncherFolder();

// Splits "YYYY-MM-DD hh:mm:ss" at the first '-', the next '-', the next
// blank, the next ':' and the next ':'; each piece is read from its first
// digits. False when the text does not give a valid date and time.
bool ParseActiveTime(const std::wstring& text, SYSTEMTIME& out);
// Due when `now` is at or after the time. An empty text is never due; a text
// that is no valid time counts as due, so a broken value cannot keep a
// downloaded update from ever being installed.
bool IsUpdateDue(const std::wstring& activeTime, const SYSTEMTIME& now);

// S_OK when no other copy runs (the mutex then stays open for the run),
// S_FALSE when another copy's window was brought to the front, E_FAIL or
// E_INVALIDARG when the mutex cannot be made. `mutex` receives the handle.
HRESULT ActivatePreviousInstance(HANDLE* mutex);
// Starts Updater.exe beside the launcher when ActiveTime has passed and
// UpdateState is 1; true when it was started.
bool LaunchUpdaterIfDue();
// Registers Platform.dll when the registry does not name exactly the file
// beside the launcher, then creates the platform object (null on failure).
IZrPlatformFrame* EnsurePlatformRegistered();
// Lets go of the platform (our one reference) and asks whether its library
// may unload.
void ReleasePlatform(IZrPlatformFrame*& platform);

// The whole start sequence; the result is the program's exit code.
int LauncherMain(int showCommand);

}  // namespace launcher
