/*
 * Holds the pieces of one waybill in a bit block that grows on demand and can be written as text.
 * The append and remove variants reduce their input to a piece number, test the bit and then
 * change bit and m_count together. SaveLabel alone changes just the bit, while GetLabelNum counts
 * the bits afresh.
 */
#include "CZrSerialSet.h"

#include <bit>
#include <cstdio>

#include "CDazovari.h"
#include "CZrScannedList.h"
#include "LabelPiece.h"

namespace {

constexpr size_t kInitialWords = 8;  // 32 bytes

size_t WordsFor(int n) { return (static_cast<size_t>(n) / 256 + 1) * 8; }

std::string Ansi(const wchar_t* text) { return CDazovari::WCToString(text); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

CZrSerialSet::CZrSerialSet() : m_block(kInitialWords, 0) {}

int CZrSerialSet::GetIntSEQ(const char* label) { return CZrScannedList::GetIntSEQ(label); }
int CZrSerialSet::GetIntSEQ(const wchar_t* label) { return CZrScannedList::GetIntSEQ(label); }

// Piece n is bit n - 1 here, so piece 33 is bit 0 of word 1. A CZrScannedList block is shifted by
// one bit against this and cannot be exchanged with it.
bool CZrSerialSet::SaveLabel(int n, bool set) {
    if (n < 1 || n > general::label::kMaxPiece) return false;
    if (static_cast<size_t>(n) >= m_block.size() * 32) {
        // Growing is left to setting; a piece beyond the block has no bit to clear.
        if (!set) return false;
        m_block.resize(WordsFor(n), 0);
    }
    size_t bit = static_cast<size_t>(n) - 1;
    uint32_t mask = uint32_t{1} << (bit % 32);
    if (set) m_block[bit / 32] |= mask;
    else m_block[bit / 32] &= ~mask;
    return true;
}

bool CZrSerialSet::IsLabelExist(int n) const {
    if (n < 1 || static_cast<size_t>(n) > m_block.size() * 32) return false;
    size_t bit = static_cast<size_t>(n) - 1;
    return (m_block[bit / 32] >> (bit % 32)) & 1;
}

bool CZrSerialSet::Append(int n) {
    // Range and duplicates are tested before SaveLabel, so m_count rises just for a newly set bit.
    if (n < 1 || n > general::label::kMaxPiece || IsLabelExist(n)) return false;
    SaveLabel(n, true);
    ++m_count;
    return true;
}

bool CZrSerialSet::AppendFormBarcode(const char* label) { return Append(GetIntSEQ(label)); }
bool CZrSerialSet::AppendFormBarcode(const wchar_t* label) { return Append(GetIntSEQ(label)); }
bool CZrSerialSet::AppendFormSeq(const char* seq) { return Append(general::label::PieceNumber(seq)); }
bool CZrSerialSet::AppendFormSeq(const wchar_t* seq) { return Append(general::label::PieceNumber(seq)); }

bool CZrSerialSet::Remove(const char* label) {
    int n = GetIntSEQ(label);
    if (!IsLabelExist(n)) return false;
    SaveLabel(n, false);
    --m_count;
    // With the last piece gone the block becomes empty, so GetSerialStr gives an empty text
    // instead of a row of zeros. The next Append grows it again.
    if (GetLabelNum() == 0) m_block.clear();
    return true;
}

bool CZrSerialSet::Remove(const wchar_t* label) {
    if (!label) return false;
    return Remove(Ansi(label).c_str());
}

bool CZrSerialSet::RemoveFormSeq(const char* seq) {
    int n = general::label::PieceNumber(seq);
    if (!IsLabelExist(n)) return false;
    SaveLabel(n, false);
    --m_count;
    if (GetLabelNum() == 0) m_block.clear();
    return true;
}

bool CZrSerialSet::RemoveFormSeq(const wchar_t* seq) {
    if (!seq) return false;
    return RemoveFormSeq(Ansi(seq).c_str());
}

bool CZrSerialSet::IsExist(const char* label) const { return IsLabelExist(GetIntSEQ(label)); }
bool CZrSerialSet::IsExist(const wchar_t* label) const { return IsLabelExist(GetIntSEQ(label)); }

int CZrSerialSet::GetLabelNum() const {
    int count = 0;
    for (uint32_t word : m_block) count += std::popcount(word);
    return count;
}

int CZrSerialSet::GetMaxLabel() const {
    // Searches from the highest word down; the first word with a bit decides. Word 1 holding 5 has
    // 29 leading zeros, so its top bit is 2 and the piece is 32 + 2 + 1 = 35.
    for (size_t w = m_block.size(); w-- > 0;)
        if (m_block[w]) return static_cast<int>(w * 32 + (31 - static_cast<unsigned>(std::countl_zero(m_block[w])))) + 1;
    return 0;
}

std::vector<int> CZrSerialSet::GetIntSEQV() const {
    std::vector<int> pieces;
    for (size_t w = 0; w < m_block.size(); ++w)
        for (int b = 0; b < 32; ++b)
            if ((m_block[w] >> b) & 1) pieces.push_back(static_cast<int>(w * 32) + b + 1);
    return pieces;
}

void CZrSerialSet::Clear() {
    m_block.clear();
    m_block.shrink_to_fit();
    m_count = 0;
}

std::string CZrSerialSet::GetSerialStr() const {
    std::string text;
    char word[16];
    for (uint32_t w : m_block) {
        // Words are not padded: pieces 1 and 3 in a new set give "5|0|0|0|0|0|0|0|".
        std::snprintf(word, sizeof word, "%x|", static_cast<unsigned>(w));
        text += word;
    }
    return text;
}

// Reads the form GetSerialStr writes into a separate block and then swaps it in, replacing the
// former pieces. Null counts as empty text.
int CZrSerialSet::SetSerialStr(const char* text) {
    std::vector<uint32_t> block;
    for (const std::string& piece : CDazovari::StringSplitToVector(text ? text : "", "|")) {
        uint32_t value = 0;
        for (char c : piece) {
            int d = HexValue(c);
            // The first character that is not a hex digit ends the word: "1f" gives 31, and a
            // piece without digits gives 0 but still takes its place, so later words keep their
            // positions.
            if (d < 0) break;
            value = value << 4 | static_cast<uint32_t>(d);
        }
        block.push_back(value);
    }
    m_block.swap(block);
    return 1;
}

std::vector<std::string> CZrSerialSet::SerialSplitToVector() const {
    std::vector<std::string> texts;
    char number[16];
    for (int n : GetIntSEQV()) {
        // Padded with blanks, so piece 7 becomes three blanks and a 7; PieceNumber skips leading
        // blanks and can read it back.
        std::snprintf(number, sizeof number, "%4d", n);
        texts.push_back(number);
    }
    return texts;
}
