// Per-task journal of scans and removals, one small file of records per task
// under <app>\Modules\ScanDetail\<subfolder>; replayed to rebuild the set of
// scanned labels after a crash.
#pragma once

#include <string>

class CZrScannedList;
class CZrList;

// One scan handed to a CZrList; the list does not free it.
struct ScanDetailItem {
    std::wstring taskCode;
    std::wstring label;
    std::wstring waybill;
};

class CZrScanDetail {
public:
    explicit CZrScanDetail(const wchar_t* subfolder);
    CZrScanDetail(const CZrScanDetail& other) = default;
    CZrScanDetail& operator=(const CZrScanDetail& other) = default;
    ~CZrScanDetail() = default;

    // 1 when the record was appended; 0 for an empty or unsafe task code, an
    // empty label, a label of 256 bytes or more, or a file that cannot open.
    int InsertScanDataToDetailText(const std::wstring& taskCode, const std::wstring& label, int scanned);
    int DelScanDataFromDetailText(const std::wstring& taskCode);
    int GetScanDataFromDetailText(const std::wstring& taskCode, CZrScannedList* set);
    int SelectScanedDpList(const std::wstring& waybill, const std::wstring& taskCode, CZrList* list);
    int SelectScanedDpList(const std::wstring& taskCode, CZrList* list);

private:
    // 12, 13 or 14 characters: waybill and the last four as serial.
    static bool ParseLabelCode(const std::wstring& label, std::wstring& waybill, std::wstring& serial);
    // Empty for a task code that is empty or could leave the folder.
    std::wstring TaskFile(const std::wstring& taskCode) const;
    template <class Visit>
    bool Replay(const std::wstring& taskCode, Visit visit) const;
    int SelectRecords(const std::wstring* waybill, const std::wstring& taskCode, CZrList* list);

    std::wstring m_strFolder;
};
