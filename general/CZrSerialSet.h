// The piece numbers of one waybill as a bit block (piece n is bit n - 1),
// with a text form for storage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CZrSerialSet {
public:
    CZrSerialSet();
    CZrSerialSet(const CZrSerialSet& other) = default;
    CZrSerialSet& operator=(const CZrSerialSet& other) = default;
    ~CZrSerialSet() = default;

    // Each adds its piece once; true when it was not there yet. Piece
    // numbers outside 1..9999 are refused.
    bool Append(int n);
    bool AppendFormBarcode(const char* label);
    bool AppendFormBarcode(const wchar_t* label);
    bool AppendFormSeq(const char* seq);
    bool AppendFormSeq(const wchar_t* seq);
    // True when the piece was there and is now removed.
    bool Remove(const char* label);
    bool Remove(const wchar_t* label);
    bool RemoveFormSeq(const char* seq);
    bool RemoveFormSeq(const wchar_t* seq);

    bool IsExist(const char* label) const;
    bool IsExist(const wchar_t* label) const;
    bool IsLabelExist(int n) const;
    // Sets or clears piece n without touching the running count.
    bool SaveLabel(int n, bool set);
    int GetLabelNum() const;
    int CurrentNumbers() const { return GetLabelNum(); }
    int CurrentScannedCount() const { return m_count; }
    int GetMaxLabel() const;
    // The piece number a label carries, 0 when it has none.
    static int GetIntSEQ(const char* label);
    static int GetIntSEQ(const wchar_t* label);
    // The pieces present, ascending.
    std::vector<int> GetIntSEQV() const;
    void Clear();

    // Words of the block as lower-case hex, each followed by '|'.
    std::string GetSerialStr() const;
    int SetSerialStr(const char* text);
    // The pieces present, ascending, each "%4d".
    std::vector<std::string> SerialSplitToVector() const;

private:
    std::vector<uint32_t> m_block;
    int m_count = 0;
};
