// Resources per module: string tables, bitmaps, icons, WAVE data and dialog
// templates that each library (or the executable) registers when it loads,
// found again by its HINSTANCE / HMODULE; FormatMessage over them.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "oslayer/gdi.h"
#include "oslayer/message.h"
#include "oslayer/types.h"

struct DLGTEMPLATE;

struct HRSRC__;
typedef HRSRC__* HRSRC;
typedef HANDLE HGLOBAL;

#define MAKEINTRESOURCE(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// Resource types.
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
// Sounds are of the named type "WAVE" (PlaySound with SND_RESOURCE).
#define RT_WAVE L"WAVE"

// Loads string `id` of the module. With a buffer size of 0 the buffer gets a
// pointer to the read-only text (not terminated) and the result is its
// length. 0 when there is no such string.
int LoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

HRSRC FindResource(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The registered bytes themselves (read-only, valid while the module is).
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);

// Bitmaps are BMP bytes; each load makes a new bitmap the caller deletes.
HBITMAP LoadBitmap(HINSTANCE instance, LPCWSTR name);

// Icons: an image and a mask (white = transparent); resources hold ICO file
// bytes (RT_GROUP_ICON or RT_ICON). A null instance gives the system icons.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
HICON LoadIcon(HINSTANCE instance, LPCWSTR name);

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
typedef ICONINFO* PICONINFO;
// The icon keeps copies of both bitmaps.
HICON CreateIconIndirect(PICONINFO info);
// The caller deletes the two bitmaps it gets.
BOOL GetIconInfo(HICON icon, PICONINFO info);
// Icons from LoadIcon are shared and never destroyed.
BOOL DestroyIcon(HICON icon);
#define DI_MASK 0x0001u
#define DI_IMAGE 0x0002u
#define DI_NORMAL 0x0003u
#define DI_DEFAULTSIZE 0x0008u
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
// A size of 0 draws the icon's own size.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker, UINT flags);

#ifndef IMAGE_BITMAP
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#endif
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000u
#define LR_MONOCHROME 0x0001u
#define LR_LOADFROMFILE 0x0010u
#define LR_DEFAULTSIZE 0x0040u
#define LR_SHARED 0x8000u
// Bitmaps and icons from the module's resources, or with LR_LOADFROMFILE
// from a terminal path (.bmp, .ico). A size other than 0 scales bitmaps.
HANDLE LoadImage(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);

// FormatMessage: %1 ... %99 inserts, optionally with a printf format between
// exclamation marks (%1!d!, %2!s!); %n line break, %% %, %0 ends the text,
// %space %. %! for those characters.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
// FROM_HMODULE reads message `messageId` of the module's message table (see
// AddMessages; a null module is the executable); there is no system message
// table (FROM_SYSTEM alone fails with ERROR_MR_MID_NOT_FOUND). A width in
// the low byte joins the text's own lines and wraps at that many characters
// (MAX_WIDTH_MASK: no wrapping). With ALLOCATE_BUFFER `buffer` is really a
// LPWSTR* that gets a LocalAlloc block. With ARGUMENT_ARRAY `args` is really
// a DWORD_PTR array. Widths and precisions from the arguments ('*') are not
// supported. Returns the length written, 0 on failure
// (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER, ERROR_MR_MID_NOT_FOUND).
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                    va_list* args);

namespace oslayer::resource {

// One row of a string table.
struct StringEntry {
    UINT id;
    LPCWSTR text;
};
// One row of a message table (FormatMessage FROM_HMODULE).
struct MessageEntry {
    DWORD id;
    LPCWSTR text;
};
// One binary resource: BMP bytes, ICO bytes, WAVE bytes, RCDATA, or (for
// RT_DIALOG) a DLGTEMPLATE with its size. Type and name are strings or
// MAKEINTRESOURCE numbers; both compare without regard to case.
struct DataEntry {
    LPCWSTR type;
    LPCWSTR name;
    const void* data;
    size_t size;
};

// The module that holds `address` (a function or object of the calling
// library): its module handle, GetModuleHandle(NULL) for the executable.
// Not for static initialisers (use ModuleResources there).
HMODULE ModuleOfAddress(const void* address);

// The tables are not copied: they are static data of the registering module
// and stay valid while it is loaded. Later rows win over earlier ones.
void AddStrings(HMODULE module, const StringEntry* rows, size_t count);
void AddMessages(HMODULE module, const MessageEntry* rows, size_t count);
void AddData(HMODULE module, const DataEntry* rows, size_t count);
// Forgets everything the module registered (when it unloads).
void RemoveModule(HMODULE module);

// Registers a module's tables while a static object of it lives: declare one
// at namespace scope in the library, e.g.
//   static const oslayer::resource::ModuleResources kResources(&kResources, kStrings, kData);
class ModuleResources {
public:
    template <size_t NS, size_t ND>
    ModuleResources(const void* anchor, const StringEntry (&strings)[NS], const DataEntry (&data)[ND])
        : ModuleResources(anchor, strings, NS, data, ND) {}
    template <size_t NS>
    ModuleResources(const void* anchor, const StringEntry (&strings)[NS]) : ModuleResources(anchor, strings, NS, nullptr, 0) {}
    template <size_t ND>
    ModuleResources(const void* anchor, const DataEntry (&data)[ND]) : ModuleResources(anchor, nullptr, 0, data, ND) {}
    ModuleResources(const void* anchor, const StringEntry* strings, size_t stringCount, const DataEntry* data,
                    size_t dataCount);
    ~ModuleResources();
    ModuleResources(const ModuleResources&) = delete;
    ModuleResources& operator=(const ModuleResources&) = delete;
    // The module's handle (ModuleOfAddress of the anchor); not for static
    // initialisers.
    HMODULE Module() const { return ModuleOfAddress(anchor_); }

private:
    const void* anchor_ = nullptr;
    std::string key_;
};

}  // namespace oslayer::resource
