/*
 * Keeps an append-only journal file for each task and rebuilds scan state from it.
 * InsertScanDataToDetailText adds one record, made of a length byte, the label in narrow
 * characters and a flag byte. Replay reads the records back in file order, splits each label and
 * hands it to a visitor. GetScanDataFromDetailText and SelectRecords supply the visitors, so a
 * later removal cancels an earlier scan of the same label. Paths come from TaskFile, and its empty
 * result stops the operation.
 */
#include "CZrScanDetail.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CDazovari.h"
#include "CZrList.h"
#include "CZrScannedList.h"
#include "oslayer/files.h"
#include "oslayer/kernel.h"

namespace {

constexpr size_t kMaxLabelBytes = 255;

// A task code names a file inside the folder and nothing else.
bool SafeTaskCode(const std::wstring& code) {
    // A colon is refused as well because taskA:b would name an NTFS stream of taskA.
    return !code.empty() && code.find_first_of(L"\\/:") == std::wstring::npos && code.find(L"..") == std::wstring::npos;
}

// False means the file could not be opened; an empty journal gives true with no bytes added.
bool ReadAll(const std::wstring& path, std::string& bytes) {
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(h);
    return true;
}

}  // namespace

CZrScanDetail::CZrScanDetail(const wchar_t* subfolder) {
    std::wstring base = std::wstring(CDazovari::GetAppPath()) + L"\\Modules\\ScanDetail";
    m_strFolder = base + L"\\" + (subfolder ? subfolder : L"");
    // CreateDirectory makes one level at a time, so the parent comes first. The result is ignored
    // because the call also fails when the folder is already there.
    CreateDirectory(base.c_str(), nullptr);
    CreateDirectory(m_strFolder.c_str(), nullptr);
}

std::wstring CZrScanDetail::TaskFile(const std::wstring& taskCode) const {
    if (!SafeTaskCode(taskCode)) return std::wstring();
    return m_strFolder + L"\\task" + taskCode;
}

// The head grows with the length while the serial stays at four: 123456789012 gives 12345678 and
// 9012, and 14 characters give a waybill of 10. On false the outputs are left untouched.
bool CZrScanDetail::ParseLabelCode(const std::wstring& label, std::wstring& waybill, std::wstring& serial) {
    size_t head;
    switch (label.size()) {
    case 12: head = 8; break;
    case 13: head = 9; break;
    case 14: head = 10; break;
    default: return false;
    }
    waybill = label.substr(0, head);
    serial = label.substr(label.size() - 4);
    return true;
}

int CZrScanDetail::InsertScanDataToDetailText(const std::wstring& taskCode, const std::wstring& label, int scanned) {
    std::wstring file = TaskFile(taskCode);
    if (file.empty() || label.empty()) return 0;
    std::string ansi = CDazovari::WCToString(label);
    // The length is one byte: a longer label would wrap and break the journal.
    if (ansi.empty() || ansi.size() > kMaxLabelBytes) return 0;
    // A 12-byte label becomes 14 bytes: the number 12, the label, then 1 for a scan or 0 for a
    // removal. Replay relies on this layout.
    std::string record;
    record.push_back(static_cast<char>(ansi.size()));
    record += ansi;
    record.push_back(scanned ? 1 : 0);
    HANDLE h = CreateFile(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD written = 0;
    // The file opens with its pointer at the start, so without this move a new record would
    // overwrite the first ones.
    bool ok = SetFilePointer(h, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
              WriteFile(h, record.data(), static_cast<DWORD>(record.size()), &written, nullptr) &&
              written == record.size();
    CloseHandle(h);
    return ok ? 1 : 0;
}

int CZrScanDetail::DelScanDataFromDetailText(const std::wstring& taskCode) {
    std::wstring file = TaskFile(taskCode);
    if (file.empty()) return 0;
    return DeleteFile(file.c_str()) ? 1 : 0;
}

template <class Visit>
bool CZrScanDetail::Replay(const std::wstring& taskCode, Visit visit) const {
    std::wstring file = TaskFile(taskCode);
    std::string bytes;
    if (file.empty() || !ReadAll(file, bytes)) return false;
    size_t pos = 0;
    // A record cut short by a crash ends the replay; the ones before count.
    while (pos < bytes.size()) {
        size_t n = static_cast<unsigned char>(bytes[pos]);
        // With n = 12 at pos 0 the record needs 14 bytes, so a file of 13 stops here.
        if (pos + 1 + n + 1 > bytes.size()) break;
        std::wstring label = CDazovari::CToWString(bytes.substr(pos + 1, n));
        char flag = bytes[pos + 1 + n];
        pos += n + 2;
        std::wstring waybill, serial;
        // A label of another length still reaches the visitor, with waybill and serial empty.
        ParseLabelCode(label, waybill, serial);
        visit(label, waybill, serial, flag == 1);
    }
    return true;
}

int CZrScanDetail::GetScanDataFromDetailText(const std::wstring& taskCode, CZrScannedList* set) {
    if (!set) return 0;
    bool read = Replay(taskCode, [&](const std::wstring&, const std::wstring& waybill, const std::wstring& serial,
                                     bool scanned) {
        if (scanned)
            set->AppendSerial(waybill.c_str(), serial.c_str());
        else
            set->RemoveSerial(waybill.c_str(), serial.c_str());
    });
    return read ? 1 : 0;
}

// A null filter takes every waybill. Values already in the list under these labels must be
// ScanDetailItem pointers, because they are cast without a check. Items still listed afterwards
// are left for the caller to free.
int CZrScanDetail::SelectRecords(const std::wstring* waybillFilter, const std::wstring& taskCode, CZrList* list) {
    if (!list) return 0;
    // Items made by this replay and taken out again are ours to free.
    std::set<ScanDetailItem*> made;
    bool read = Replay(taskCode, [&](const std::wstring& label, const std::wstring& waybill, const std::wstring&,
                                     bool scanned) {
        if (waybillFilter && waybill != *waybillFilter) return;
        auto* present = static_cast<ScanDetailItem*>(list->GetValue(label.c_str()));
        if (scanned) {
            if (present) return;
            auto item = std::make_unique<ScanDetailItem>(ScanDetailItem{taskCode, label, waybill});
            list->Insert(label.c_str(), item.get(), 0);
            made.insert(item.release());
        } else if (present) {
            list->Remove(label.c_str());
            // An item that was in the list before this call is taken out but not deleted, since
            // this replay did not create it.
            if (made.erase(present)) delete present;
        }
    });
    return read ? 1 : 0;
}

int CZrScanDetail::SelectScanedDpList(const std::wstring& waybill, const std::wstring& taskCode, CZrList* list) {
    return SelectRecords(&waybill, taskCode, list);
}

int CZrScanDetail::SelectScanedDpList(const std::wstring& taskCode, CZrList* list) {
    return SelectRecords(nullptr, taskCode, list);
}
