// Card acquisition for the magnetic stripe: prompt, swipe, tracks, card number.
#pragma once

int GetCard(int mode);
int Api_DetectCardEvent(int mode);
int SwipeCardProc(int checkChip);
int GetTrackData(char* track2, char* track3, char* cardNo);
bool isChipCard(const char* track2);
int ExtractTrackPan(char* cardNo, const char* track2, const char* track3);
