// GPRS dial-up over RAS, shared by the dial-up exports and network opening.
// Dialling and hanging up hold the dial-up lock.
#pragma once

#include "oslayer/types.h"

namespace zrdevice {

// The phone-book entry of the GPRS connection.
inline constexpr const wchar_t* kGprsEntry = L"GPRS";
// How long a GPRS dial may take.
inline constexpr DWORD kDialLimitSeconds = 90;

// True when a connection of exactly that entry name is active.
bool DialUpActive(const wchar_t* entry);
// Dials the entry and waits at most `limitSeconds` (10 at least); true once
// it is connected, also when it already was.
bool Dial(const wchar_t* entry, DWORD limitSeconds);
// Hangs the entry's connection up and waits, within a bound, until it is gone.
void HangUp(const wchar_t* entry);

}  // namespace zrdevice
