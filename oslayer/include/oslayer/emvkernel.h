// EmvKernel, the payment terminal's EMV kernel: the card dialogue of a chip
// transaction runs inside it, asking the program through one callback table.
// Every function returns 0 for success, negative for failure. The kernel
// keeps its parameter block, AIDs and CA keys in the working folder
// ("Emv_TermP.dat", "Emv_AppLst.dat", "Emv_Capk.dat", "Emv_Logs.dat").
#pragma once

#include <cstdint>

#include "oslayer/cardreaders.h"

// Results the callers tell apart.
#define EMV_ERR_NOCARD (-1)      // no answer from the card
#define EMV_ERR_APPBLOCK (-2)    // application blocked
#define EMV_ERR_NOAPP (-3)       // no supported application
#define EMV_ERR_CANCEL (-4)      // operator cancelled
#define EMV_ERR_TIMEOUT (-5)
#define EMV_ERR_DATA (-9)        // malformed card answer
#define EMV_ERR_RESET (-19)      // card reset failed
#define EMV_ERR_CARDBLOCK (-21)  // card blocked
#define EMV_ERR_TRYOTHER (-28)   // contactless: use another interface
#define EMV_ERR_DECLINED (-29)   // the card declined
#define EMV_ERR_ONLINEDECL (-30) // declined after going online

#pragma pack(push, 1)

// Terminal parameter block.
struct EMV_PARAM {
    char MerchName[40];
    uint8_t reserved40[0x11a - 40];
    uint8_t Capability[3];        // 9F33
    uint8_t ExCapability[5];      // 9F40
    uint8_t TerminalType;         // 9F35
    uint8_t reserved0x123;
    uint8_t TransCurrCode[2];     // 5F2A
    uint8_t ReferCurrCode[2];
    uint8_t CountryCode[2];       // 9F1A
    uint8_t reserved0x12a[6];
    uint8_t ucReaderMode;         // 2 before every card
    uint8_t ForceOnline;
    uint8_t bReadPinTryCount;     // read 9F17 before an offline PIN
    uint8_t ucKernelFlag;
    uint8_t reserved0x134[4];
    uint8_t ucCheckLimit;         // cleared for sale and balance inquiry
    uint8_t reserved0x139[7];
};

// One AID of the kernel's list; also one candidate of application selection.
struct EMV_APPLIST {
    char AppName[33];             // candidates: the label, first 16 characters
    uint8_t AID[16];
    uint8_t reserved49;
    uint8_t AidLen;
    uint8_t SelFlag;              // 1 partial selection allowed
    uint8_t Priority;
    uint8_t TargetPer;
    uint8_t MaxTargetPer;
    uint8_t FloorLimitCheck;
    uint8_t RandTransSel;
    uint8_t VelocityCheck;
    uint8_t reserved58[2];
    uint32_t FloorLimit;
    uint32_t Threshold;
    uint8_t TACDenial[5];
    uint8_t reserved73;
    uint8_t TACOnline[5];
    uint8_t reserved79;
    uint8_t TACDefault[5];
    uint8_t reserved85[8];
    uint8_t dDOLLen;
    uint8_t dDOL[255];
    uint8_t reserved349[605 - 349];
    uint8_t Version[2];
    uint8_t reserved607[13];
    uint32_t ECTTLVal;            // e-cash terminal transaction limit
    uint8_t reserved624[4];
    uint32_t CLFloorLimit;
    uint32_t CLTransLimit;
    uint32_t CVMLimit;
    uint8_t reserved640[4];
};

struct EMV_CAPK {
    uint8_t RID[5];
    uint8_t KeyID;
    uint8_t HashInd;
    uint8_t ArithInd;
    uint8_t ModulLen;
    uint8_t Modul[248];
    uint8_t ExponentLen;
    uint8_t Exponent[3];
    uint8_t ExpDate[3];
    uint8_t CheckSum[20];
};

#pragma pack(pop)

// The program's callbacks, slot by slot.
struct EMV_CALLBACKS {
    int (*GetDateTime)(unsigned char* bcd6);
    int (*GetTagValue)(unsigned int tag, unsigned char* value, int* length);
    void (*GetTermOption)(int index, unsigned char* value);
    int (*GetAmount)(unsigned long* amount, unsigned long* otherAmount);
    int (*SelectApp)(int retry, const unsigned char* candidates, int count);
    void (*Empty)();
    int (*CheckHolderId)();
    int (*GetHolderPwd)(int tries, int left, int flag);
    int (*ShowPinOk)();
    int (*Referral)();
    int (*OnlineProc)(char* rspCode, char* authCode, int* authCodeLen, unsigned char* issuerAuth,
                      int* issuerAuthLen, unsigned char* script, int* scriptLen);
    int (*DispText)(int column, int line, int attribute, const char* text, const char* altText);
    void* reserved12;
    void* reserved13;
    void* reserved14;
    int (*OfflinePlainPin)();
    int (*OfflineEncPin)(int value, int tryResult);
    int (*CardReset)(int reader, int value, unsigned char* atr);
    int (*CardClose)(int reader);
    int (*CardCommand)(int reader, APDU_SEND* command, APDU_RESP* response);
};

int EmvLib_Init(const EMV_CALLBACKS* callbacks);
int EmvLib_GetParam(EMV_PARAM* param);
int EmvLib_SetParam(const EMV_PARAM* param);
int EmvLib_TransInit();
int EmvLib_qPBOCPreProcess();
int EmvLib_AppSel(int reader, unsigned long traceNo);
int EmvLib_AppSelForLog(int reader);
int EmvLib_GetPath();
int EmvLib_ReadAppData();
int EmvLib_CardAuth();
int EmvLib_ProcTrans();
int EmvLib_ProcCLTrans();
int EmvLib_CoreGetAmt();
int EmvLib_GetTLV(unsigned int tag, unsigned char* value, int* length);
int EmvLib_SetTLV(unsigned int tag, const unsigned char* value, int length);
int EmvLib_GetBalance(unsigned char* bcd6);
int EmvLib_GetScriptResult(unsigned char* result, int* length);
int EmvLib_CupMobile_ReadCard(int reader, unsigned char* record157);
int EmvLib_GetApp(int index, EMV_APPLIST* app);
int EmvLib_AddApp(const EMV_APPLIST* app);
int EmvLib_DelApp(const unsigned char* aid, int aidLen);
int EmvLib_GetCapk(int index, EMV_CAPK* capk);
int EmvLib_AddCapk(const EMV_CAPK* capk);
int EmvLib_DelCapk(unsigned char keyIndex, const unsigned char* rid);
int EmvLib_ClearTransLog();
