// The older members of CDazovari; the rest is General's.
#include "CDazovari.h"

#include <cstring>
#include <cwchar>

#include "CZrMcConfig.h"

namespace {

size_t Length(const char* s) { return std::strlen(s); }
size_t Length(const wchar_t* s) { return std::wcslen(s); }

// Waybill length and sequence start by the code's length; 0: no known form.
struct CodeForm {
    size_t waybill = 0;
    size_t seqStart = 0;
};

// The sequence begins right after the waybill number. The shortest codes, 12 and 13 characters,
// leave exactly four characters for it.
CodeForm FormOf(size_t length) {
    switch (length) {
    case 12: case 16: case 22: return {8, 8};
    case 13: case 17: case 23: return {9, 9};
    default: return {};
    }
}

// The caller owns the terminated copy and frees it with delete[]. The source must hold at least
// count characters.
template <class Ch>
Ch* NewPiece(const Ch* from, size_t count) {
    Ch* out = new Ch[count + 1];
    for (size_t i = 0; i < count; ++i) out[i] = from[i];
    out[count] = Ch(0);
    return out;
}

template <class Ch>
int Piece(const Ch* code, Ch*& out, bool seq) {
    // Cleared before the checks, so a null code or an unknown length returns 0 with a null
    // pointer. "123456780001" has 12 characters and gives "12345678" or "0001".
    out = nullptr;
    if (!code) return 0;
    CodeForm form = FormOf(Length(code));
    if (!form.waybill) return 0;
    out = seq ? NewPiece(code + form.seqStart, 4) : NewPiece(code, form.waybill);
    return 1;
}

}  // namespace

int CDazovari::GetWayBillNo(const char* code, char*& waybill) { return Piece(code, waybill, false); }
int CDazovari::GetWayBillNo(const wchar_t* code, wchar_t*& waybill) { return Piece(code, waybill, false); }
int CDazovari::GetSEQ(const char* code, char*& seq) { return Piece(code, seq, true); }
int CDazovari::GetSEQ(const wchar_t* code, wchar_t*& seq) { return Piece(code, seq, true); }

std::string CDazovari::VectorUniteToString(const std::vector<std::string>& items, const std::string& separator) {
    std::string joined;
    for (const std::string& item : items) {
        // Empty items at the front add no separator, but later ones do: "a", "", "b" with a comma
        // gives "a,,b".
        if (!joined.empty()) joined += separator;
        joined += item;
    }
    return joined;
}

int CDazovari::isScanKey(int keyCode) {
    for (const std::wstring& number : WStringSplitToVector(CZrMcConfig::GetStrValue(STR_DEVICE_SCANKEY), L",")) {
        wchar_t* end = nullptr;
        long value = std::wcstol(number.c_str(), &end, 10);
        // An entry without digits leaves end at its start and is skipped; otherwise its value 0
        // would match key code 0.
        if (end != number.c_str() && value == keyCode) return 1;
    }
    return 0;
}
