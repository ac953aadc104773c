// Processes of the terminal image and libraries over dlopen.
#pragma once

#include <string>
#include <vector>

#include "oslayer/types.h"

struct STARTUPINFO {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
typedef STARTUPINFO* LPSTARTUPINFO;
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_ALL_ACCESS 0x001F0FFFu

// Starts a program of the terminal image by terminal path (`application`,
// or the first token of `commandLine`); the whole command line reaches the
// child as GetCommandLine. The process handle is waitable.
BOOL CreateProcess(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                   LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                   LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFO startupInfo,
                   LPPROCESS_INFORMATION processInformation);
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
[[noreturn]] void ExitProcess(UINT exitCode);
// The command line without the program name, as CE gives it.
LPWSTR GetCommandLine();

// Tool-help snapshot of the processes of this device root.
#define TH32CS_SNAPPROCESS 0x00000002u
struct PROCESSENTRY32 {
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    DWORD th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];
};
typedef PROCESSENTRY32* LPPROCESSENTRY32;
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry);
BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry);
BOOL CloseToolhelp32Snapshot(HANDLE snapshot);

namespace oslayer::process {
// Terminal path of the executable of a running process of this device root
// (what a module snapshot would report for it); empty when there is none.
std::wstring ExecutablePath(DWORD processId);
}  // namespace oslayer::process

// Libraries: a bare name is looked for in the executable's folder, then in
// the program folder; a terminal path is mapped. Libraries are ELF files
// named as on the terminal ("ZRDevice.dll").
HMODULE LoadLibrary(LPCWSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
FARPROC GetProcAddress(HMODULE module, LPCWSTR procName);
BOOL FreeLibrary(HMODULE module);
// NULL gives the executable.
HMODULE GetModuleHandle(LPCWSTR name);

namespace oslayer::process {
struct ProcessEntry {
    DWORD pid;
    std::wstring exeName;   // "Telvane.exe"
    std::wstring exePath;   // terminal path
};
// Running processes of this device root (the layer registers each process).
std::vector<ProcessEntry> List();
std::vector<DWORD> FindByExeName(const std::wstring& exeName);
}  // namespace oslayer::process
