// The program's edges: command line, result file Poslog.txt, the device
// operation log ForKLNW.log and the trace files removed at the end.
#pragma once

#include <windows.h>

#include <string>

// Parses the command line (ANSI bytes); null when it is good, else the
// message the start shows. Fills glInvokeType, szInvokeAmount and
// szInvokeWaybill as far as it got.
const wchar_t* ParseInvocation(const char* text);
// The same from the wide command line, with its length rules.
const wchar_t* ParseWideInvocation(const wchar_t* commandLine);

// Host path of Poslog.txt beside the executable.
std::string ResultFilePath();
// Empties Poslog.txt (mode 0600), so a stale result is never read as this run's.
void ClearTxnResult();
void WriteTxnResult(const char* text);
void WriteDeviceOpLog(const char* format, ...);
void PurgeDeviceOpLog(int days);
void DeleteTraceFiles();

// The worker entries of the command-line types.
DWORD WINAPI SaleThreadProc(LPVOID dialog);
DWORD WINAPI AdvSettingThreadProc(LPVOID dialog);
DWORD WINAPI VoidThreadProc(LPVOID dialog);
DWORD WINAPI BalanceThreadProc(LPVOID dialog);
DWORD WINAPI SettingThreadProc(LPVOID dialog);
DWORD WINAPI QueryThreadProc(LPVOID dialog);
DWORD WINAPI SettleThreadProc(LPVOID dialog);
DWORD WINAPI LogonThreadProc(LPVOID dialog);
DWORD WINAPI ReprintThreadProc(LPVOID dialog);
DWORD WINAPI EcQuickPayThreadProc(LPVOID dialog);
// Worker entry of a type, null outside 1 to 10.
LPTHREAD_START_ROUTINE WorkerOfType(int type);

