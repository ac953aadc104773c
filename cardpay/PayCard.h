// Taking the card of a transaction: swipe, inserted chip, tap, phone or
// keyed number, with the chip-card rule and its fallback.
#pragma once

int GetCard(int mode);
int Api_DetectCardEvent(int mode);
int SwipeCardProc(int checkChip);
int GetTrackData(char* track2, char* track3, char* cardNo);
bool isChipCard(const char* track2);
int ExtractTrackPan(char* cardNo, const char* track2, const char* track3);
int DispCardNumber(const char* cardNo);
int InputCardNo(char* cardNo);
int InputExpDate(char* expiry);
void WaitIccRemoved();
void RemoveIccCard();
void RemovePiccCard();
void ShowIccProcessing();
