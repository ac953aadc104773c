// What the file area asks of the devices: CreateFile, ReadFile, WriteFile
// and FindClose reach the device manager for names and handles that are
// devices rather than files.
#pragma once

#include "oslayer/types.h"

namespace oslayer::devices {

// "<three letters><digit>:" ("COM7:", "SCA1:") and the storage device
// "SMFLASH", with or without a leading backslash.
bool IsDeviceName(const wchar_t* path);
// INVALID_HANDLE_VALUE with the last error set when it cannot be opened.
HANDLE OpenDevice(const wchar_t* name, DWORD access, DWORD shareMode);

// False when `h` is no device handle (the caller goes on); otherwise the
// call's result is in `result`.
bool ReadDevice(HANDLE h, void* buffer, DWORD toRead, DWORD* read, BOOL& result);
bool WriteDevice(HANDLE h, const void* buffer, DWORD toWrite, DWORD* written, BOOL& result);
bool CloseDeviceSearch(HANDLE h, BOOL& result);

}  // namespace oslayer::devices
