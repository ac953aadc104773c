// The host link: the request frame, one TCP connection per exchange, the
// reply checks and the copy of the reply's fields.
#pragma once

#include <cstdint>

extern uint8_t sSendBuf[1024];
extern uint16_t usSendPacketLen;
extern uint8_t sRecvBuf[1024];
extern uint16_t usRecvPacketLen;

int GenReqPacket();
int SockStartup();
void SockCleanup();
int SockConnect(const char* host, const char* port);
void SockClose();
int SendPacket(uint8_t* frame, int length);
int RecvPacket(uint8_t* buffer, uint16_t* length, int seconds);
int ProcRspPacket();
void CopyRspFields();
// The frame as the log shows it: card number masked, secrets by length only.
void LogFrame(const char* title, const uint8_t* iso, int length);
