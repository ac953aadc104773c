// The reversal record dup_file and the 0400 that cancels its request.
#pragma once

#include <cstdint>

int NeedReversal(int transNo);
int SaveReversalData();
int ReadReversalData();
int UpdateReversalReason(int code);
void BuildReversalMsg();
uint8_t ReverseProc(int keepOnFailure);
