// Control of the simulated terminal hardware behind devices.h: what tests,
// and terminalctl for a person, do to the terminal's devices (scan a
// barcode, pull the battery down, move the GPS, bring a Bluetooth printer
// into range). Every function is safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "oslayer/com.h"
#include "oslayer/types.h"

namespace oslayer::devicesim {

// Brings the simulated terminal up once per process: the registry keys its
// drivers keep (HKLM "ModuleMgr\CurState", HKLM "PDA", HKCU
// "ControlPanel\Backlight" and "ControlPanel\Volume", created only when
// missing), the power manager's user-activity events and the keyboard
// driver's event. Every call here and every device call does it first; the
// window system calls it at start so that idle tracking runs.
void Boot();

// ---- Drivers and services ---------------------------------------------------

// Names: the stream drivers "SCA1:", "GPR1:", "HSC1:", "BCP1:", "GPS1:",
// "BKL1:", "UIO1:", "SMFLASH", the serial ports ("VCA2:", "COM7:", "BSP8:",
// ...) and the services "RAS", "WZC", "IPHLPAPI", "BTSTACK", "GPSID",
// "POWER", "WAVE", "SIP", "KEYBD", "PLATFORM". Absent: it cannot be opened
// and device searches do not list it; Failing: it opens but every control
// call and transfer fails with ERROR_GEN_FAILURE.
enum class DriverState { Present, Absent, Failing };
void SetDriverState(const std::wstring& name, DriverState state);
DriverState GetDriverState(const std::wstring& name);

// Module power as the drivers "GPR1:", "HSC1:", "BCP1:", "GPS1:", "SCA1:"
// keep it (all off at boot).
bool ModulePower(const std::wstring& driver);
void SetModulePower(const std::wstring& driver, bool on);

// ---- Keys and user activity ---------------------------------------------------

// Hardware keys (the scanner trigger, virtual key 0x86) go to the window
// system, which turns them into key input and hot keys: to the sink when one
// is set, else through keybd_event.
using KeySink = std::function<void(BYTE virtualKey, bool keyUp)>;
void SetKeySink(KeySink sink);

// The power manager's view of the user: USER_ACTIVITY_ACTIVE_EVENT while
// active, USER_ACTIVITY_INACTIVE_EVENT once the idle time-out has passed
// without input. The window system reports every key and tap.
void ReportUserActivity();
void GoIdle();
// Virtual ms without input until idle (30000 at boot); 0: only GoIdle.
void SetUserIdleTimeout(DWORD milliseconds);
bool UserIdle();

// ---- Scanner ("SCA1:") ----------------------------------------------------------

constexpr BYTE kTriggerKey = 0x86;
// One good read: the barcode (ANSI code page, at most 126 bytes) goes to
// every queue registered with the driver. False when the scanner is off or
// failing, no queue is registered, or the queues are full.
bool ScannerDecode(const std::wstring& barcode);
// A raw data message of at most 128 bytes, for malformed ones.
bool ScannerMessage(const std::vector<BYTE>& message);
void TriggerPress();
void TriggerRelease();
// Trigger pressed, barcode decoded, trigger released; the decode's result.
bool Scan(const std::wstring& barcode);
int ScannerQueueCount();

// ---- Power --------------------------------------------------------------------------

// Each change queues a PBT_POWERINFOCHANGE notice for every registration.
void SetBatteryPercent(BYTE percent);  // 0..100, or BATTERY_PERCENTAGE_UNKNOWN
void SetAcLine(BYTE status);           // AC_LINE_OFFLINE, AC_LINE_ONLINE, AC_LINE_UNKNOWN
// The battery flag reported; nullopt derives it from percent and AC line.
void SetBatteryFlag(std::optional<BYTE> flag);
struct PowerState {
    BYTE acLine = 0;
    BYTE batteryFlag = 0;
    BYTE percent = 0;
};
PowerState Power();

// ---- GSM modem and dial-up ------------------------------------------------------------

// HKLM "PDA" "3GModule": which port the modem answers on (0 "VCA2:", 1 to 4
// "COM3:", 5 "VCU2:").
void SetModemModel(DWORD model);
// The raw CSQ value the modem reports (99: no reading).
void SetGsmCsq(int csq);
// The exact reply to "AT+CSQ", for malformed answers; nullopt: the normal one.
void SetModemCsqReply(std::optional<std::string> reply);
void SetModemSilent(bool silent);
// Everything written to the modem's port so far.
std::string ModemReceived();

struct DialEntry {
    std::wstring name;
    std::wstring phoneNumber = L"*99#";
    std::wstring userName;
    std::wstring password;
};
// The phone book holds "GPRS" at boot.
void SetDialEntry(const DialEntry& entry);
void RemoveDialEntry(const std::wstring& name);
// How the next dials end: error 0 connects, any other fails with that code,
// after `delayMs` virtual ms (0, after 3000 ms at boot). A dial also fails
// with ERROR_PORT_NOT_AVAILABLE while "GPR1:" is off.
void SetDialOutcome(DWORD error, DWORD delayMs);
// Virtual ms a hung-up connection lingers before its handle goes invalid
// (300 at boot); INFINITE: it never goes.
void SetHangUpLinger(DWORD milliseconds);
// The network drops the connection (it goes at once).
void DropDialUp(const std::wstring& entry);
std::vector<std::wstring> ActiveDialUps();
int DialCount();

// ---- WLAN, routes and ping ---------------------------------------------------------------

// HKLM "PDA" "NetworkTypes": the network types the terminal has (1 WLAN,
// 2 GPRS, 3 both; 3 at boot).
void SetAvailableNetworkTypes(DWORD types);
// The wireless interface's name ("WLAN1" at boot); it is listed while
// "HSC1:" is on.
void SetWlanInterface(const std::wstring& name);
// The RSSI in dBm (-60 at boot); nullopt makes the RSSI query fail.
void SetWlanRssi(std::optional<int> dbm);
// An access point in range: the powered WLAN associates and gives a
// default route (true at boot).
void SetWlanInRange(bool inRange);
int WlanRefreshCount();
// Forces the default route on or off; nullopt: it exists while the WLAN is
// associated or a dial-up is connected.
void SetDefaultRoute(std::optional<bool> present);
// Who answers a ping: only loopback targets ever can; FollowRoute answers
// them while a default route exists (the target stands for the back-end).
enum class PingMode { FollowRoute, Always, Never };
void SetPingMode(PingMode mode);
int PingCount();

// ---- Bluetooth ------------------------------------------------------------------------------

struct BluetoothDevice {
    std::wstring name;
    ULONGLONG address = 0;
    std::string pin;
    bool inRange = true;
};
void BtAdd(const BluetoothDevice& device);
void BtRemove(ULONGLONG address);
// "0019A1B2C3D4" or "00:19:A1:B2:C3:D4".
bool ParseBtAddress(const std::wstring& text, ULONGLONG& address);
bool BtPaired(ULONGLONG address);
// Virtual ms an inquiry takes (0 at boot).
void SetBtInquiryTime(DWORD milliseconds);

// ---- GPS ----------------------------------------------------------------------------------------

// NMEA sentences on a serial port ("COM7:" unless named), sent at `baud`
// while "GPS1:" is on: a reader at another rate gets garbled bytes. With
// `loop` the text starts again when it ends.
void GpsFeedText(const std::string& nmea, DWORD baud, bool loop = true, const std::wstring& port = L"COM7:");
bool GpsFeedFile(const std::string& hostPath, DWORD baud, bool loop = true, const std::wstring& port = L"COM7:");
void GpsFeedStop(const std::wstring& port = L"COM7:");
// The fix of the GPS intermediate driver (needs "GPS1:" on).
void SetGpsDriverFix(double latitude, double longitude);
void ClearGpsDriverFix();

// ---- Serial ports ------------------------------------------------------------------------------

// A port the terminal has, with an in-memory peer (listed by device searches).
void AddSerialPort(const std::wstring& name);
// Bytes the peer sends to the terminal; what the terminal wrote (emptied).
void SerialPeerSend(const std::wstring& name, const std::string& bytes);
std::string SerialPeerReceived(const std::wstring& name);
// Connects the port to a host device (a pty, for an outside peer) instead;
// the environment variable TERMINAL_SERIAL_<name without ':'> does the same.
void AttachSerialHost(const std::wstring& name, const std::string& hostPath);
// What the terminal set with SetCommState (0 when never opened).
DWORD SerialBaud(const std::wstring& name);

// ---- Identity, keyboard, backlight, sound, input panel ---------------------------------------------

void SetPlatformType(const std::wstring& type);  // "X3" at boot
void SetDeviceId(const std::string& ansiId);       // what "SMFLASH" reports
int KeyboardMode();                                // 0, 1 or 2
void SetKeyboardMode(int mode);
DWORD Brightness();                                 // last value "BKL1:" got
DWORD WaveVolume();                                 // waveOutSetVolume's last value
DWORD AppliedVolume();                              // taken from the registry by AudioUpdateFromRegistry

struct SoundRecord {
    std::wstring sound;       // file or alias name; empty for a resource or a stop
    UINT resourceId = 0;      // for SND_RESOURCE
    std::wstring module;      // terminal path of the resource's module
    DWORD flags = 0;
    uint64_t atMs = 0;        // virtual time
    bool stop = false;        // a null sound: whatever played was cut off
};
std::vector<SoundRecord> RecordedSounds();
void ClearRecordedSounds();

struct InputMethod {
    std::wstring name;
    CLSID clsid{};
};
// At boot: "硬键盘" {F50603D1-CF2F-41D8-A74B-651226633FF0}, "汉王栀子花输入法"
// {C762BD63-52D5-4768-AD7A-14DB04C98308}, "拼音" (a CLSID of its own); the
// first is current.
void SetInputMethods(const std::vector<InputMethod>& methods);
bool SipShown();
CLSID CurrentInputMethod();
RECT SipRect();

}  // namespace oslayer::devicesim
