// Loading the master key from a key-loading device on serial port COM6.
#pragma once

#include <cstdint>

void SerialKeyDownload();
int HandleKeyLoaderCommand(const uint8_t* frame, int length);
