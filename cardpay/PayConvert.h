// Conversions between digit texts, packed BCD and amounts; date checks; the
// device clock in text form; code-page conversions. No state.
#pragma once

#include <windows.h>

#include <cstdint>

void BcdToAscii(char* out, const uint8_t* in, int n);
void BcdToAsciiZ(char* out, const uint8_t* in, int n);
void BcdToAsciiRight(char* out, const uint8_t* in, int n);
void AsciiToBcd(uint8_t* out, const char* in, int n);
unsigned long BcdToLong(const uint8_t* in, int n);
int LongToBcd(uint8_t* out, unsigned long value, int n);
void PutU16BE(uint8_t* out, unsigned value);
int BcdAdd(uint8_t* accumulator, const uint8_t* addend, int n);

int LongToDec(long value, char* out);
long DigitsToLong(const char* text, int maximum);
int AmountToText(char* out, long value);
int InsertDecimalPoint(char* text);
int BcdAmountToText(const uint8_t* amount, char* out);
int IsAllZero(const uint8_t* buffer, int n);

int CheckDate(const char* yyyymmdd);
int CheckTime(const char* hhmmss);
int CheckExpiry(const char* yymm);
void GetDateTime(char* date, char* time);

int GetConfigText(const char* key, char* out);
int SetConfigChar(const char* key, char c);

void UpperCardOrg();
// Capacities in characters of `out`, terminator included.
int AnsiToWide(const char* in, wchar_t* out, int capacity = 1024);
int WideToAnsi(const wchar_t* in, char* out, int capacity = 1024);
int WideStringToAnsi(BSTR in, char* out, int capacity = 1024);

// Bytes of `text` that can be taken within `limit` without splitting a GBK
// double-byte character (a lone lead byte at the end is dropped).
int GbkSafeLength(const char* text, int limit);
