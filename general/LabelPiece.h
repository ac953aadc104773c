// Piece numbers as labels and scan records carry them. Internal to General.
#pragma once

#include <cwchar>

namespace general::label {

// Every label form carries its sequence in four digits.
inline constexpr int kMaxPiece = 9999;

// Leading blanks, then the leading digits; 0 when there are none or the
// number lies outside 1..kMaxPiece (0 and overflowing numbers are refused).
template <class Ch>
int PieceNumber(const Ch* text) {
    if (!text) return 0;
    while (*text == Ch(' ')) ++text;
    long value = 0;
    bool digits = false;
    for (; *text >= Ch('0') && *text <= Ch('9'); ++text) {
        digits = true;
        value = value * 10 + (*text - Ch('0'));
        if (value > kMaxPiece) return 0;
    }
    return digits ? static_cast<int>(value) : 0;
}

}  // namespace general::label
