// GUID text in the registry's form and random GUIDs.
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "oslayer/com.h"

namespace {

// Converts GUIDs to braced uppercase hex text and back, and makes random ones. Writing goes
// through StringFromGUID2, which the allocating variants call with a buffer of the exact size.
// Reading goes through ParseGuid, which accepts either letter case but only the full form with
// braces and hyphens.
constexpr wchar_t kHex[] = L"0123456789ABCDEF";
constexpr int kGuidTextLength = 38;  // without the terminator

// Fills the field from its last digit backwards, with leading zeros, and returns the position
// after it: 0x1F in 4 digits gives 001F.
wchar_t* PutHex(wchar_t* out, unsigned long long value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kHex[value & 0xF];
        value >>= 4;
    }
    return out + digits;
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

// On false, value holds only the digits read so far.
bool ReadHex(const wchar_t* text, int digits, unsigned long long& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int v = HexValue(text[i]);
        if (v < 0) return false;
        value = (value << 4) | static_cast<unsigned>(v);
    }
    return true;
}

bool ParseGuid(LPCOLESTR text, GUID& guid) {
    // The length is settled first, so the fixed positions used below all lie inside the text.
    if (!text || std::wcslen(text) != kGuidTextLength) return false;
    if (text[0] != L'{' || text[9] != L'-' || text[14] != L'-' || text[19] != L'-' || text[24] != L'-' ||
        text[37] != L'}')
        return false;
    unsigned long long v = 0;
    GUID g{};
    if (!ReadHex(text + 1, 8, v)) return false;
    g.Data1 = static_cast<DWORD>(v);
    if (!ReadHex(text + 10, 4, v)) return false;
    g.Data2 = static_cast<WORD>(v);
    if (!ReadHex(text + 15, 4, v)) return false;
    g.Data3 = static_cast<WORD>(v);
    // The step from 22 to 25 skips the hyphen at 24.
    const int offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text + offsets[i], 2, v)) return false;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    // Assigned only once every field has parsed, so a failure leaves the caller's GUID as it was.
    guid = g;
    return true;
}

// The caller frees the text with CoTaskMemFree.
HRESULT GuidToTaskMemory(REFGUID guid, LPOLESTR* text) {
    if (!text) return E_INVALIDARG;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidTextLength + 1) * sizeof(OLECHAR)));
    if (!*text) return E_OUTOFMEMORY;
    StringFromGUID2(guid, *text, kGuidTextLength + 1);
    return S_OK;
}

}  // namespace

// Returns 39, the terminator included, or 0 with nothing written if the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax) {
    if (!buffer || cchMax < kGuidTextLength + 1) return 0;
    wchar_t* p = buffer;
    *p++ = L'{';
    p = PutHex(p, guid.Data1, 8);
    *p++ = L'-';
    p = PutHex(p, guid.Data2, 4);
    *p++ = L'-';
    p = PutHex(p, guid.Data3, 4);
    *p++ = L'-';
    p = PutHex(p, guid.Data4[0], 2);
    p = PutHex(p, guid.Data4[1], 2);
    *p++ = L'-';
    for (int i = 2; i < 8; ++i) p = PutHex(p, guid.Data4[i], 2);
    *p++ = L'}';
    *p = L'\0';
    return kGuidTextLength + 1;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) { return GuidToTaskMemory(clsid, text); }

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return GuidToTaskMemory(iid, text); }

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (!clsid) return E_INVALIDARG;
    return ParseGuid(text, *clsid) ? NOERROR : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid) {
    if (!iid) return E_INVALIDARG;
    // Same parser as CLSIDFromString, but bad text has a different error code here.
    return ParseGuid(text, *iid) ? S_OK : E_INVALIDARG;
}

HRESULT CoCreateGuid(GUID* guid) {
    if (!guid) return E_INVALIDARG;
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        // May deliver fewer bytes than asked or be interrupted by a signal, hence the loop.
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return E_FAIL;
        got += static_cast<size_t>(n);
    }
    std::memcpy(guid, bytes, sizeof bytes);
    // Marks version 4, random: 0xABCD becomes 0x4BCD.
    guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);
    // The top two bits become 10, the standard variant: 0xFF becomes 0xBF.
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}
