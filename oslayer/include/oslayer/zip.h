// The archive kit ("Zip Utils"): reading and writing ZIP archives over
// minizip, plus UnzipToFolder, the one extraction routine of every package.
//
// Item names are GBK unless the item carries the UTF-8 flag. Extraction never
// leaves the base folder: names that are absolute, carry a drive letter or
// hold a ".." component are refused, and link items are never created. An
// item is written to a temporary file and renamed into place only after its
// CRC and size matched, so a damaged item never replaces a file.
#pragma once

#include <string>
#include <vector>

#include "oslayer/types.h"

struct HZIP__;
typedef HZIP__* HZIP;
typedef DWORD ZRESULT;

#define ZR_OK 0x00000000u
#define ZR_NOFILE 0x00000200u      // a file could not be opened or created
#define ZR_WRITE 0x00000400u       // writing a file failed
#define ZR_NOTFOUND 0x00000500u    // no item with that index
#define ZR_CORRUPT 0x00000700u     // damaged archive: bad header, size or CRC
#define ZR_READ 0x00000800u        // reading the archive failed
#define ZR_PASSWORD 0x00001000u    // encrypted item (not supported)
#define ZR_ARGS 0x00010000u        // bad arguments or handle
#define ZR_NOTALLOWED 0x00090000u  // the item name leaves the folder, or is a link
#define ZR_FLATE 0x05000000u       // the compressed data could not be inflated

struct ZIPENTRY {
    int index;            // with ZipGetItem(-1): the number of items
    WCHAR name[MAX_PATH]; // stored path, '/' separators as in the archive
    DWORD attr;           // FILE_ATTRIBUTE_DIRECTORY, _READONLY, _HIDDEN, _ARCHIVE
    FILETIME mtime;       // local time of the item
    LONGLONG comp_size;
    LONGLONG unc_size;
};

// Reading. `password` must be empty or null: encrypted items are refused.
HZIP ZipOpen(LPCWSTR archive, const char* password);
// Folder that extracted names are relative to (default: the root "\").
ZRESULT ZipSetBaseDir(HZIP hz, LPCWSTR folder);
// index -1 fills only ze->index with the item count.
ZRESULT ZipGetItem(HZIP hz, int index, ZIPENTRY* ze);
// Extracts item `index` as `name` below the base folder (a name ending in '/'
// or '\' or a folder item makes the folder).
ZRESULT ZipExtractItem(HZIP hz, int index, LPCWSTR name);

// Reads every item through to its end and checks its CRC and size, and
// that its name stays below a folder and it is no link, writing nothing.
// ZR_OK when all are sound; else the first fault, its index in *failed.
ZRESULT ZipCheckItems(HZIP hz, int* failed = nullptr);

// Writing. Names are stored with '/' separators, UTF-8 flagged when not ASCII.
// The archive is written beside its name and put in place by the close.
HZIP CreateZip(LPCWSTR archive, const char* password);
ZRESULT ZipAdd(HZIP hz, LPCWSTR nameInZip, LPCWSTR sourceFile);

// Closes either kind of handle; a created archive is complete only after it.
ZRESULT ZipClose(HZIP hz);
ZRESULT CloseZip(HZIP hz);

// Text of a result code; returns the length of the whole text, copies at
// most len-1 characters, terminated.
unsigned FormatZipMessage(ZRESULT code, LPWSTR buffer, unsigned len);

// Called after each extracted item; non-zero stops the extraction.
typedef int (*UnzipProgress)(void* arg1, void* arg2, int index, int count);

// Extracts every item of `archive` below `folder` (created when missing), in
// archive order. A given prefix goes in front of every name, a given list
// receives every name. Returns 1 when every item was extracted, 0 at the
// first item that failed (inflate and CRC errors included) or when the
// callback asked to stop; items before it stay extracted. A prefix is the
// caller's: a relative folder below `folder` (absolute names are refused).
int UnzipToFolder(LPCWSTR archive, LPCWSTR folder, UnzipProgress callback = nullptr, void* arg1 = nullptr,
                  void* arg2 = nullptr, std::vector<std::wstring>* names = nullptr, LPCWSTR prefix = nullptr);
// Checks a whole package (ZipCheckItems) before anything is unpacked or
// replaced: 1 when every item is sound.
int CheckZipArchive(LPCWSTR archive);
