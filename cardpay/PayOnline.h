// One exchange with the host, and the online procedure of a transaction.
#pragma once

#include <cstdint>

extern uint8_t bCommFail;

int SendRecvPacket();
int CommProc();
int Connect();
int NeedTraceStep(int transNo);
void IncTraceNo();
// The step after the reply: approval, record and result file (sale, void).
int AfterTranProc();
