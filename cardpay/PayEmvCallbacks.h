// What the EMV kernel asks of the program: date, amount, choices, PIN
// entry, the online exchange with the host and the card readers.
#pragma once

#include <cstdint>

#include "oslayer/emvkernel.h"

extern EMV_CALLBACKS glEmvCallbacks;
// Set once the online callback ran for this card; its cryptogram (9F26).
extern uint8_t glWentOnline;
extern uint8_t glOnlineCrypt[8];
// The host answered "00" to the online request.
extern uint8_t glHostApproved;
// The operator confirmed the amount on the PIN screen (once per run).
extern uint8_t glAmountConfirmed;
extern unsigned long glEmvAmount;
// Issuer data of the last reply: tag 91 and the scripts 71/72 as TLV.
extern uint8_t glIssuerAuthData[16];
extern int glIssuerAuthLen;
extern uint8_t glIssuerScript[512];
extern int glIssuerScriptLen;

void InitEmvCallbacks();
int ShowPinPrompt(int kind, int retry, int left);
int GetPinTryCount();

int cEmvLib_GetDateTime(unsigned char* bcd6);
int cEmvLib_GetTagValue(unsigned int tag, unsigned char* value, int* length);
void cEmvLib_GetTermOption(int index, unsigned char* value);
int cEmvLib_GetAmount(unsigned long* amount, unsigned long* otherAmount);
int cEmvLib_SelectApp(int retry, const unsigned char* candidates, int count);
int cEmvLib_CheckHolderId();
int cEmvLib_GetHolderPwd(int tries, int left, int flag);
int cEmvLib_ShowPinOk();
int cEmvLib_Referral();
int cEmvLib_OnlineProc(char* rspCode, char* authCode, int* authCodeLen, unsigned char* issuerAuth,
                       int* issuerAuthLen, unsigned char* script, int* scriptLen);
int cEmvLib_DispText(int column, int line, int attribute, const char* text, const char* altText);
int cEmvLib_OfflinePlainPin();
int cEmvLib_OfflineEncPin(int value, int tryResult);
int cEmvLib_CardReset(int reader, int value, unsigned char* atr);
int cEmvLib_CardClose(int reader);
int cEmvLib_CardCommand(int reader, APDU_SEND* command, APDU_RESP* response);
