// Version records of the terminal's programs and libraries. The build puts a
// record into an ELF section of each deliverable; these calls read it from
// the file without loading it.
#pragma once

#include "oslayer/types.h"

#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu
#define VOS__WINDOWS32 0x00000004u
#define VFT_UNKNOWN 0x00000000u
#define VFT_APP 0x00000001u
#define VFT_DLL 0x00000002u

typedef UINT* PUINT;

typedef struct tagVS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

// Size of the block GetFileVersionInfo fills for the file, 0 when it has no
// record or it is unreadable (ERROR_RESOURCE_TYPE_NOT_FOUND) or missing
// (ERROR_FILE_NOT_FOUND). `handle` (may be NULL) is set to 0. A terminal path
// of the image reaches the build's image when the device root lacks the file,
// as LoadLibrary does; a bare file name is looked for in the program folder.
DWORD GetFileVersionInfoSize(LPCWSTR terminalPath, LPDWORD handle);
// Fills `data` (aligned as for a DWORD) with the file's version block. FALSE
// with ERROR_INSUFFICIENT_BUFFER when `len` is smaller than the block; then
// nothing is written. `handle` is ignored.
BOOL GetFileVersionInfo(LPCWSTR terminalPath, DWORD handle, DWORD len, LPVOID data);
// Looks a value up in a block from GetFileVersionInfo; `buffer` gets a pointer
// into the block and `len` (may be NULL) its size:
//   "\"                          VS_FIXEDFILEINFO, len in bytes
//   "\VarFileInfo\Translation"   {WORD language, WORD codePage} pairs, len in bytes
//   "\StringFileInfo\%04x%04x\<Name>"  wide text, len in characters with the NUL
// Names are matched without regard to case. FALSE with
// ERROR_RESOURCE_TYPE_NOT_FOUND when there is no such value,
// ERROR_INVALID_PARAMETER for a null or misaligned argument, ERROR_INVALID_DATA
// when `block` is not a version block.
BOOL VerQueryValue(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT len);
