// Scanned pieces per waybill: waybill number -> bit block of piece numbers
// (piece n is bit n; bit 0 unused), with waybill and piece counters.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CZrScannedList {
public:
    // 32 bytes (eight words) per 256 piece numbers.
    using LabelBlock = std::vector<uint32_t>;

    CZrScannedList() = default;
    CZrScannedList(const CZrScannedList& other) = default;
    CZrScannedList& operator=(const CZrScannedList& other) = default;
    ~CZrScannedList() = default;

    // True when the piece was not yet in the set. Piece numbers outside
    // 1..9999 are refused.
    bool Append(const char* waybill, const char* label);
    bool Append(const wchar_t* waybill, const wchar_t* label);
    bool AppendSerial(const char* waybill, const char* serial);
    bool AppendSerial(const wchar_t* waybill, const wchar_t* serial);
    int Remove(const char* waybill, const char* label);
    int Remove(const wchar_t* waybill, const wchar_t* label);
    int RemoveSerial(const char* waybill, const char* serial);
    int RemoveSerial(const wchar_t* waybill, const wchar_t* serial);
    void RemoveAll(const char* waybill);
    void RemoveAll(const wchar_t* waybill);

    int IsExist(const char* label) const;
    int IsExist(const wchar_t* label) const;
    // Pieces of that waybill; with null, all pieces.
    int CurrentNumbers(const char* waybill) const;
    int CurrentNumbers(const wchar_t* waybill) const;
    int CurrentVotes() const { return m_votes; }
    int CurrentScannedCount() const { return m_scanned; }
    std::map<std::string, LabelBlock> CurrentMAP() const { return m_map; }
    void Clear();

    // The listed waybills that are not in `waybills`, each with value 0.
    std::map<std::string, int> GetForceScanVector(const std::vector<std::wstring>& waybills) const;

    // Bit n of a block; false when n lies outside it.
    static bool SaveLabel(LabelBlock& block, int n, bool set);
    static bool IsLabelExist(const LabelBlock& block, int n);
    static int GetLabelNum(const LabelBlock& block);
    // The piece number a label carries, 0 when it has none.
    static int GetIntSEQ(const char* label);
    static int GetIntSEQ(const wchar_t* label);

private:
    bool AddPiece(const std::string& waybill, int n);
    void RemovePiece(const std::string& waybill, int n);

    std::map<std::string, LabelBlock> m_map;
    int m_votes = 0;
    int m_scanned = 0;
};
