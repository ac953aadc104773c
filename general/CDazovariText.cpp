// Code-page conversions of CDazovari. Results are new[]'d for the caller.
#include <cstring>

#include <windows.h>

#include "CDazovari.h"

namespace {

// The size comes from the string, so zeros inside it are copied too, though a reader of the
// returned pointer stops at the first one.
char* NewNarrow(const std::string& bytes) {
    char* out = new char[bytes.size() + 1];
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = '\0';
    return out;
}

wchar_t* NewWide(const std::wstring& text) {
    wchar_t* out = new wchar_t[text.size() + 1];
    std::wmemcpy(out, text.data(), text.size());
    out[text.size()] = L'\0';
    return out;
}

bool IsAnsi(int codePage) { return codePage == CP_ACP || codePage == CP_GBK; }

}  // namespace

wchar_t* CDazovari::CharToWChar(const char* text, int codePage) {
    if (!text) return nullptr;
    return NewWide(oslayer::text::ToWide(text, static_cast<UINT>(codePage)));
}

char* CDazovari::WCharToChar(const wchar_t* text) {
    if (!text) return nullptr;
    return NewNarrow(oslayer::text::FromWide(text, CP_ACP));
}

wchar_t* CDazovari::UTF8ToWChar(const char* text) {
    if (!text) return nullptr;
    return NewWide(oslayer::text::ToWide(text, CP_UTF8));
}

// There is no direct step between the two byte encodings, so the text passes through wide
// characters. Those the ANSI code page lacks do not survive the second step.
char* CDazovari::UTF8ToChar(const char* text) {
    if (!text) return nullptr;
    return NewNarrow(oslayer::text::FromWide(oslayer::text::ToWide(text, CP_UTF8), CP_ACP));
}

// Repairs text whose bytes were widened with the wrong code page. With from 65001 and to 936,
// UTF-8 bytes once read as ANSI are recovered, decoded as UTF-8, written as GBK and widened again
// into the right characters.
wchar_t* CDazovari::UTF8Convert(const wchar_t* text, int from, int to) {
    if (!text) return nullptr;
    // This step must give back the original bytes, which works when the text was widened from the
    // ANSI code page in the first place.
    std::string ansi = oslayer::text::FromWide(text, CP_ACP);
    std::wstring read = oslayer::text::ToWide(ansi, static_cast<UINT>(from));
    std::string written = oslayer::text::FromWide(read, static_cast<UINT>(to));
    return NewWide(oslayer::text::ToWide(written, CP_GBK));
}

char* CDazovari::UTF8Convert2(const wchar_t* text, int from, int to) {
    if (!text) return nullptr;
    // From the ANSI code page the detour through its bytes would only lose
    // the characters GBK lacks (file names among them): convert directly.
    if (IsAnsi(from)) return NewNarrow(oslayer::text::FromWide(text, static_cast<UINT>(to)));
    // For other values of from, the ANSI bytes are reinterpreted as in UTF8Convert, but the result
    // stays as bytes and is not widened again.
    std::string ansi = oslayer::text::FromWide(text, CP_ACP);
    std::wstring read = oslayer::text::ToWide(ansi, static_cast<UINT>(from));
    return NewNarrow(oslayer::text::FromWide(read, static_cast<UINT>(to)));
}

std::string CDazovari::WCToString(const std::wstring& text) { return oslayer::text::FromWide(text, CP_ACP); }

// A separate overload because std::wstring cannot be built from a null pointer; here null gives an
// empty string.
std::string CDazovari::WCToString(const wchar_t* text) {
    if (!text) return std::string();
    return oslayer::text::FromWide(text, CP_ACP);
}

std::wstring CDazovari::CToWString(const std::string& text) { return oslayer::text::ToWide(text, CP_GBK); }

// Null gives an empty string, so the result cannot tell a null text from an empty one.
std::wstring CDazovari::CToWString(const char* text) {
    if (!text) return std::wstring();
    return oslayer::text::ToWide(text, CP_GBK);
}
