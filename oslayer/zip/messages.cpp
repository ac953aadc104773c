// Texts of the kit's result codes.
#include <cwchar>

#include "oslayer/zip.h"

namespace {
// Looks up the text of a result code in a fixed table and copies it into the caller's buffer, cut
// to fit and terminated.
struct ZipMessage {
    ZRESULT code;
    const wchar_t* text;
};
constexpr ZipMessage kMessages[] = {
    {ZR_OK, L"Success"},
    {ZR_NOFILE, L"Couldn't open or create the file"},
    {ZR_WRITE, L"A general error writing to the file"},
    {ZR_NOTFOUND, L"Couldn't find that file in the zip"},
    {ZR_CORRUPT, L"The zip file is corrupt or not a zip file"},
    {ZR_READ, L"A general error reading the file"},
    {ZR_PASSWORD, L"The item is encrypted"},
    {ZR_ARGS, L"General mistake with the arguments"},
    {ZR_NOTALLOWED, L"The item's name leaves the folder or names a link"},
    {ZR_FLATE, L"Zip-bug: an internal error during flation"},
};
}  // namespace

// Returns the full length without the terminator, even when the text was cut or buffer is null.
// With len 5, "Success" leaves "Succ" and returns 7. Unlisted codes get the unknown text.
unsigned FormatZipMessage(ZRESULT code, LPWSTR buffer, unsigned len) {
    const wchar_t* text = L"unknown zip result code";
    for (const auto& m : kMessages)
        if (m.code == code) text = m.text;
    size_t n = wcslen(text);
    if (buffer && len > 0) {
        size_t copy = n < len - 1 ? n : len - 1;
        wmemcpy(buffer, text, copy);
        buffer[copy] = L'\0';
    }
    return (unsigned)n;
}
