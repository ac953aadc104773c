// Inside the device simulation: the control codes each area serves, called
// by DeviceIoControl with the driver already checked as usable.
#pragma once

#include <memory>

#include "devices/sim.h"

namespace oslayer::devices {

class SerialPort;

struct ControlCall {
    DWORD code;
    void* in;
    DWORD inSize;
    void* out;
    DWORD outSize;
    DWORD* returned;
};

BOOL ScannerControl(const ControlCall& call);                       // scanner.cpp, "SCA1:"
BOOL BacklightControl(const ControlCall& call);                     // system.cpp, "BKL1:"
BOOL DeviceIdControl(const ControlCall& call);                      // system.cpp, "SMFLASH"
BOOL NdisControl(const ControlCall& call);                          // network.cpp, "UIO1:"
BOOL BluetoothPortControl(SerialPort& port, const ControlCall& call);  // bluetooth.cpp, "BSPn:"

// RegisterDevice for "btd.dll" (bluetooth.cpp).
HANDLE RegisterBluetoothPort(const std::wstring& name, const void* params);
// A Bluetooth port was deregistered (bluetooth.cpp).
void BluetoothPortGone(const std::wstring& name);

// Small helpers for the control calls.
bool InputDword(const ControlCall& call, DWORD& value);
bool OutputDword(const ControlCall& call, DWORD value);

}  // namespace oslayer::devices
