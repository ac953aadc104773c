// Terminal paths: backslashes, rooted at '\', case-insensitive, mapped under
// the device root (TERMINAL_ROOT, default: the terminal image of the build).
#pragma once

#include <string>

#include "oslayer/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif

typedef void* LPOVERLAPPED;

HANDLE CreateFile(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES sa, DWORD creation,
                  DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE h);
DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh);
BOOL FlushFileBuffers(HANDLE h);
BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
BOOL SetFileTime(HANDLE h, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
    DWORD dwOID;
};
BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION* info);

// Creation time is the birth time where the host file system keeps one,
// else the modification time.
DWORD GetFileAttributes(LPCWSTR path);
BOOL SetFileAttributes(LPCWSTR path, DWORD attributes);

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[MAX_PATH];
};
typedef WIN32_FIND_DATA* LPWIN32_FIND_DATA;
// Patterns with '*' and '?' in the last component, matched case-insensitively.
HANDLE FindFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATA data);
BOOL FindNextFile(HANDLE h, LPWIN32_FIND_DATA data);
BOOL FindClose(HANDLE h);

BOOL CopyFile(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
BOOL MoveFile(LPCWSTR existing, LPCWSTR target);
BOOL MoveFileEx(LPCWSTR existing, LPCWSTR target, DWORD flags);
BOOL DeleteFile(LPCWSTR path);
BOOL CreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES sa);
BOOL RemoveDirectory(LPCWSTR path);

// Terminal path of the running executable (hModule NULL) or of a loaded library.
DWORD GetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size);

namespace oslayer::files {
// Host folder of the device root (no trailing slash).
std::string DeviceRoot();
// Host path for a terminal path; existing components are matched without
// regard to case, missing ones keep the given spelling. ".\X" is "\X".
std::string HostPath(const std::wstring& terminalPath);
// Terminal path for a host path under the device root; empty if outside.
std::wstring TerminalPath(const std::string& hostPath);
// Program folder of the terminal image, as a terminal path ("\ZRPda").
std::wstring ProgramFolder();
// Overrides what GetModuleFileName(NULL) reports (tests run from outside the
// image; by default they appear as "\ZRPda\<exe name>").
void SetModulePath(const std::wstring& terminalPath);
}  // namespace oslayer::files
