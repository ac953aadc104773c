// What protects a message: the MAC, online PIN entry and track encryption,
// all in the secure module; and the loading of the working keys.
#pragma once

#include <cstdint>

#define DOUBLE_PIN_KEY_ID 3
#define PIN_KEY_ID 3
#define DOUBLE_TDK_KEY_ID 4
#define DOUBLE_MAC_KEY_ID 5
#define TEST_KEY_ID 18

int CalMAC(uint8_t* data, int length, char* out9);
int IsPinRequired(int transNo);
int ExtractPAN(const char* pan, char* out17);
int EnterPIN(uint8_t flags);
int TrackEncrypt();
int LogonDivKey(int mode, const uint8_t* block);
void ShowKeyLoadError(int result);
