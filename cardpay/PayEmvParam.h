// The EMV set-up the card routines share: the kernel's parameter block, the
// terminal information record TermInfo.dat, tag 9C, the transaction title,
// the kernel's data files and the blacklist lookup.
#pragma once

#include <cstdint>

#include "oslayer/emvkernel.h"

extern EMV_PARAM stEmvParam;
// TermInfo.dat (44 bytes), all zero when it can be neither read nor created.
extern uint8_t glTermInfo[44];

void LoadTermInfo();
void ClearEmvFiles();
void SetAidPinCapability();
void DispTransTitle();
void SetTransTypeTag();
int CheckBlackList();
void TrimRight(char* text, char c);
int CheckTrack2Pan(const char* track2, const char* cardNo);
// The EMV part of the start of a run: callbacks, kernel, terminal information.
void EmvStartUp();
