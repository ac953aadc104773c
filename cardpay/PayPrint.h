// Receipts and reports on the built-in printer: a line buffer printed as one
// page in "宋体" 24, the logo page, the paper check and the printer-error
// screen, the receipt of the current record in up to three copies, the
// reprints, the detail list and the totals.
#pragma once

#include <string>
#include <vector>

#include "PayGlobals.h"
#include "oslayer/printer.h"

// The lines of the page being composed (ANSI code page).
extern std::vector<std::string> PrintLineBuffer;

int Prn_Init();
// Formats into 512 bytes and keeps every piece that ends in a line feed as
// a line. Outside texts (names, host texts) go in as "%s" arguments only.
int Prn_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int Prn_Start();
int Prn_Logo();
int PrintData(int withLogo);
void ShowPrintError(int code);
const char* PrintErrorText(int code);

// 0, 1 (receipts off), -1 (fault report printed) or the printer result;
// mode 0 receipt, 1 reprint, 2 fault report.
int PrtTicket(int mode);
void GetBankName(const char* code, char* name);
char GetEntryLetter();
void MaskPan(const char* pan, char* out);
void MaskPhone(const char* text, char* out);

int ReprintLastTicket();
int ReprintLast();
int ReprintByTrace();
int PrintDetails(int mode);
int PrintBatchTotals();
int PrtTotal(int atSettlement, long batchNo);
