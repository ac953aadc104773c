// Screens in terminal terms: lines, titles, menus, questions, notices and
// the small input screens of the transactions.
#pragma once

void ScreenFont(int big);
void ScreenGotoLine(int x, int line);
void ScreenClearLines(int first, int last);
void ScreenPrintAt(int x, int line, int attribute, const char* format, ...);
void ScreenShowLine(const char* text, int line, int alignment, int invert);
// A card number on `line` (and the next): the small font when the big one
// cannot hold it.
void ScreenShowCardNo(const char* card, int line, int alignment);
void ShowTitle(const char* text);
void ScreenShowN(const char* text, int n);
void BeepTimes(int n);
void ErrorBeep();
void Beep6();
void SuccessBeep();

int SelectMenu(const char* const* items, int count, int titleFlag, int lowKey, int highKey, int timeoutSeconds);
int ConfirmChoice(const char* title, int condition, const char* textIfTrue, const char* textIfFalse,
                  const char* option1, const char* option2, int timeoutSeconds);
int SelectOneOfTwo(const char* title, const char* option1, const char* option2);
int SelectZeroOne(const char* title, const char* question, const char* option0, const char* option1);
int BeepUntilKey(int timeoutSeconds);
int ShowNoticeCentred(const char* text, int waitSeconds);
int ShowNotice(const char* text, int waitSeconds);
int SysError(const char* message);
int InputLine(char* buffer, int mode, int minLength, int maxLength);

int EnterOrigRefNo();
int EnterOrigVoucherNo();
int EnterOrigDate();
int EnterAuthCode();
int EnterAmount(int maxLength, int kind);

void GetTxnName(int transNo, char* out);
