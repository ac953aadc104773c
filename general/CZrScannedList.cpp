/*
 * Keeps a bit block of scanned pieces for each waybill, with two running counters so that totals
 * need no walk over the map. The public overloads turn wide text into narrow, reduce the label or
 * serial to a piece number and end in AddPiece or RemovePiece, which change bits and counters
 * together. Piece number 0 stands for unusable input; the bit helpers refuse it, so a failed parse
 * changes nothing. A waybill stays in the map just as long as it has a piece.
 */
#include "CZrScannedList.h"

#include <bit>
#include <set>

#include "CDazovari.h"
#include "LabelPiece.h"

namespace {

// Eight 32-bit words (32 bytes) per 256 piece numbers.
size_t WordsFor(int n) { return (static_cast<size_t>(n) / 256 + 1) * 8; }

std::string Ansi(const wchar_t* text) { return CDazovari::WCToString(text); }

}  // namespace

// On success GetSEQ hands over an array that must be freed here with delete[]; the number is taken
// out of it first.
int CZrScannedList::GetIntSEQ(const char* label) {
    char* seq = nullptr;
    if (!CDazovari::GetSEQ(label, seq)) return 0;
    int n = general::label::PieceNumber(seq);
    delete[] seq;
    return n;
}

int CZrScannedList::GetIntSEQ(const wchar_t* label) {
    if (!label) return 0;
    return GetIntSEQ(Ansi(label).c_str());
}

// Piece n is bit n % 32 of word n / 32, so piece 33 is bit 1 of word 1. The block is not grown
// here: one of eight words takes pieces up to 255 and refuses 256.
bool CZrScannedList::SaveLabel(LabelBlock& block, int n, bool set) {
    if (n < 1 || static_cast<size_t>(n) >= block.size() * 32) return false;
    uint32_t mask = uint32_t{1} << (n % 32);
    if (set) block[static_cast<size_t>(n) / 32] |= mask;
    else block[static_cast<size_t>(n) / 32] &= ~mask;
    return true;
}

bool CZrScannedList::IsLabelExist(const LabelBlock& block, int n) {
    if (n < 1 || static_cast<size_t>(n) >= block.size() * 32) return false;
    return (block[static_cast<size_t>(n) / 32] >> (n % 32)) & 1;
}

int CZrScannedList::GetLabelNum(const LabelBlock& block) {
    int count = 0;
    // Bit 0 of the first word belongs to no piece, so it is masked out even if a caller's block
    // has it set.
    for (size_t i = 0; i < block.size(); ++i) count += std::popcount(i == 0 ? block[i] & ~uint32_t{1} : block[i]);
    return count;
}

bool CZrScannedList::AddPiece(const std::string& waybill, int n) {
    if (n < 1) return false;
    auto it = m_map.find(waybill);
    if (it == m_map.end()) {
        // Sized by the piece number: 255 gives 8 words, 256 gives 16, because bit 256 is the first
        // bit of word 8.
        LabelBlock block(WordsFor(n), 0);
        SaveLabel(block, n, true);
        m_map.emplace(waybill, std::move(block));
        ++m_votes;
        ++m_scanned;
        return true;
    }
    LabelBlock& block = it->second;
    // Growing keeps the old bits and adds zero words. It must come before SaveLabel, which refuses
    // a number beyond the block.
    if (static_cast<size_t>(n) >= block.size() * 32) block.resize(WordsFor(n), 0);
    if (IsLabelExist(block, n)) return false;
    SaveLabel(block, n, true);
    ++m_scanned;
    return true;
}

void CZrScannedList::RemovePiece(const std::string& waybill, int n) {
    auto it = m_map.find(waybill);
    // Leaving here for an absent piece keeps m_scanned from being lowered twice for the same
    // piece.
    if (it == m_map.end() || !IsLabelExist(it->second, n)) return;
    SaveLabel(it->second, n, false);
    --m_scanned;
    // Dropping the emptied waybill keeps m_votes equal to the size of the map.
    if (GetLabelNum(it->second) == 0) {
        m_map.erase(it);
        --m_votes;
    }
}

bool CZrScannedList::Append(const char* waybill, const char* label) {
    if (!waybill) return false;
    return AddPiece(waybill, GetIntSEQ(label));
}

bool CZrScannedList::Append(const wchar_t* waybill, const wchar_t* label) {
    if (!waybill) return false;
    return AddPiece(Ansi(waybill), GetIntSEQ(label));
}

bool CZrScannedList::AppendSerial(const char* waybill, const char* serial) {
    if (!waybill) return false;
    return AddPiece(waybill, general::label::PieceNumber(serial));
}

bool CZrScannedList::AppendSerial(const wchar_t* waybill, const wchar_t* serial) {
    if (!waybill) return false;
    return AddPiece(Ansi(waybill), general::label::PieceNumber(serial));
}

int CZrScannedList::Remove(const char* waybill, const char* label) {
    if (waybill) RemovePiece(waybill, GetIntSEQ(label));
    return 0;
}

int CZrScannedList::Remove(const wchar_t* waybill, const wchar_t* label) {
    if (waybill) RemovePiece(Ansi(waybill), GetIntSEQ(label));
    return 0;
}

int CZrScannedList::RemoveSerial(const char* waybill, const char* serial) {
    if (waybill) RemovePiece(waybill, general::label::PieceNumber(serial));
    return 0;
}

int CZrScannedList::RemoveSerial(const wchar_t* waybill, const wchar_t* serial) {
    if (waybill) RemovePiece(Ansi(waybill), general::label::PieceNumber(serial));
    return 0;
}

void CZrScannedList::RemoveAll(const char* waybill) {
    if (!waybill) return;
    auto it = m_map.find(waybill);
    if (it == m_map.end()) return;
    // The pieces are counted before the erase, which destroys the block and invalidates the
    // iterator.
    m_scanned -= GetLabelNum(it->second);
    --m_votes;
    m_map.erase(it);
}

void CZrScannedList::RemoveAll(const wchar_t* waybill) {
    if (waybill) RemoveAll(Ansi(waybill).c_str());
}

// The waybill comes from the label itself, so a piece appended under a different waybill text is
// not found.
int CZrScannedList::IsExist(const char* label) const {
    char* waybill = nullptr;
    if (!CDazovari::GetWayBillNo(label, waybill)) return 0;
    auto it = m_map.find(waybill);
    delete[] waybill;
    if (it == m_map.end()) return 0;
    return IsLabelExist(it->second, GetIntSEQ(label)) ? 1 : 0;
}

int CZrScannedList::IsExist(const wchar_t* label) const {
    if (!label) return 0;
    return IsExist(Ansi(label).c_str());
}

int CZrScannedList::CurrentNumbers(const char* waybill) const {
    if (!waybill) return m_scanned;
    auto it = m_map.find(waybill);
    return it == m_map.end() ? 0 : GetLabelNum(it->second);
}

int CZrScannedList::CurrentNumbers(const wchar_t* waybill) const {
    if (!waybill) return m_scanned;
    return CurrentNumbers(Ansi(waybill).c_str());
}

void CZrScannedList::Clear() {
    m_map.clear();
    m_votes = 0;
    m_scanned = 0;
}

std::map<std::string, int> CZrScannedList::GetForceScanVector(const std::vector<std::wstring>& waybills) const {
    std::set<std::string> given;
    // Converted to narrow text so that the names compare with the map's keys.
    for (const std::wstring& w : waybills) given.insert(CDazovari::WCToString(w));
    std::map<std::string, int> missing;
    for (const auto& entry : m_map)
        if (!given.count(entry.first)) missing.emplace(entry.first, 0);
    return missing;
}
