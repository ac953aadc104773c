/*
 * Formats trace text and appends it to one of two files in the current folder. Log puts the local
 * time before a printf-style message, DumpWrite turns a block into hex, and both pass the finished
 * text to Append, which opens, writes and closes the file each time, so no handle is kept between
 * calls.
 */
#include "CvlTrace.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace cvl {
namespace {

constexpr const wchar_t* kDebugLog = L".\\CvlSDKDebugLog.txt";
constexpr const wchar_t* kWriteDump = L".\\CvlWriteData.bin";

void Append(const wchar_t* path, const std::string& bytes) {
    HANDLE f = CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    // OPEN_ALWAYS keeps existing contents but starts at offset 0; without this move new text would
    // overwrite the oldest.
    SetFilePointer(f, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
}

}  // namespace

void Log(const char* format, ...) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char stamp[64];
    snprintf(stamp, sizeof stamp, "%4d-%02d-%02d %2d:%2d:%2d.%06d  :  ", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond, t.wMilliseconds);
    char message[2048];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 2047 characters.
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Append(kDebugLog, std::string(stamp) + message + "\n");
}

void DumpWrite(std::string_view block) {
    std::string text = "\n\n";
    char b[8];
    for (size_t i = 0; i < block.size(); ++i) {
        snprintf(b, sizeof b, "%2x ", static_cast<unsigned char>(block[i]));
        text += b;
        if (i % 7 == 0) text += "\n";
    }
    Append(kWriteDump, text);
}

}  // namespace cvl
