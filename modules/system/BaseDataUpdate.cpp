/*
 * Applies a folder of downloaded text files to the base-data database. FindFile sorts the file
 * names into delete lists and data files, runs the delete lists first unless the reply asks for a
 * full update, then imports the data files one by one. The reply held by SystemState steers this:
 * its update type and table versions decide between a full and an incremental import, and a failed
 * import writes the old version back into it. SetWorkFolder has to come first, because the paths
 * are built from m_workFolder.
 */
#include "BaseDataUpdate.h"

#include <windows.h>

#include <cwctype>

#include "CModuleDA.h"
#include "FolderUtils.h"
#include "SystemLog.h"
#include "SystemSchemas.h"
#include "SystemState.h"
#include "oslayer/text.h"

namespace {

// The importer's statements, all on the base-data database.
class ImportDA : public CModuleDA {
public:
    ImportDA() {
        InitModuleDA(CModuleDA::m_BaseDataDB);
        m_pszFuncName = L"BaseDataUpdate";
    }
};

// Reads the raw bytes without converting them. An empty file succeeds with out empty and no read
// at all; a read that brings fewer bytes than the size announced is a failure.
bool ReadWhole(const std::wstring& path, std::string& out) {
    HANDLE file = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    out.assign(size, '\0');
    DWORD read = 0;
    bool ok = size == 0 || (ReadFile(file, out.data(), size, &read, nullptr) && read == size);
    CloseHandle(file);
    return ok;
}

// Lines as the device wrote them: LF ends a line, a CR before it is not
// part of the id, and a line is cut at 8500 bytes.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The test is <= so that the text after the last LF is taken too, even when it is empty:
    // "a\r\nb\n" gives "a", "b" and "". For the same reason an empty text gives one empty line,
    // not none.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 8500) line.resize(8500);
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Gives the whole text when c does not occur: "T_A.txt" cut at a dot gives "T_A", and "T_A" stays
// "T_A".
std::wstring Before(const std::wstring& text, wchar_t c) {
    size_t at = text.find(c);
    return at == std::wstring::npos ? text : text.substr(0, at);
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

// The first dot decides, matching the way the table name is cut off later. "T_A.TXT" passes,
// "T_A.1.txt" does not because its extension is read as "1.txt".
bool BaseDataUpdate::IsTxtFile(const std::wstring& name) {
    size_t dot = name.find(L'.');
    if (dot == std::wstring::npos) return false;
    return SameIgnoringCase(name.substr(dot + 1), L"txt");
}

int BaseDataUpdate::SetWorkFolder(const std::wstring& folder) {
    if (folder.empty()) return -1;
    m_workFolder = folder;
    return 0;
}

void BaseDataUpdate::DeleteFilesInFolder() {
    std::vector<std::wstring> names;
    ListFiles(m_workFolder, names);
    for (const std::wstring& name : names) DeleteFile(JoinPath(m_workFolder, name).c_str());
}

int BaseDataUpdate::FindFile() {
    // Two lists, because the directory order is arbitrary and the deletes have to run before the
    // new rows come in.
    std::vector<std::wstring> deletes, data;
    WIN32_FIND_DATA entry{};
    HANDLE find = FindFirstFile(JoinPath(m_workFolder, L"*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return -1;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsTxtFile(entry.cFileName)) continue;
        std::wstring name = entry.cFileName;
        systemlog::Data(L"BaseDataUpdate::FindFile = ", L"%s", name.c_str());
        SystemState::BaseDataItemText(name);
        (name.rfind(L"__", 0) == 0 ? deletes : data).push_back(name);
    } while (FindNextFile(find, &entry));
    FindClose(find);

    // The folder fails when any one of its files fails, so no version is
    // recorded for a table that did not come in.
    int result = 1;
    // In a full update the delete lists are left unread, and ImportDataFile then treats every
    // table as a full one.
    if (SystemState::GetBaseDataReply().updType != L"All") {
        for (const std::wstring& name : deletes) {
            int r = ProcessDeleteList(name);
            // ProcessDeleteList reports success as 0, so any other value is a failure here. Only
            // the first one is kept and the remaining files still run: -3 from a delete list
            // followed by 0 from an import ends as -3.
            if (r != 0 && result == 1) result = r < 0 ? r : -2;
        }
    }
    for (const std::wstring& name : data) {
        int r = ImportDataFile(name);
        // Unlike the delete lists, an import succeeds with 1, so 0 counts as a failure.
        if (r < 1 && result == 1) result = r;
    }
    return result;
}

// Also true when the count could not be read. The table name goes into the SQL text as it stands,
// so the caller must have checked it with IsBaseDataTable.
bool BaseDataUpdate::IsTableEmpty(const std::wstring& table) {
    ImportDA da;
    CDataReader* reader = nullptr;
    int count = 0;
    bool have = false;
    if (da.ExecReader(L"select count(*) from " + table, &reader)) {
        while (reader->Read()) {
            if (reader->IsDBNull(0)) continue;
            count = reader->GetInt(0);
            have = true;
            break;
        }
    }
    systemlog::Debug(L"CHECT TABLE IS NULL", L"%s Count:%d", table.c_str(), count);
    return !have || count == 0;
}

int BaseDataUpdate::ProcessDeleteList(const std::wstring& name) {
    // Drops the two leading underscores that FindFile sorted by: "__T_A.txt" gives "T_A".
    std::wstring table = Before(name.substr(2), L'.');
    // Must stay ahead of the statements below, which take the table name straight into their SQL
    // text.
    if (!IsBaseDataTable(table)) {
        systemlog::Info(L"无效记录删除", L"未知的表:%s", table.c_str());
        return -3;
    }
    std::string text;
    if (!ReadWhole(JoinPath(m_workFolder, name), text)) return -1;
    SystemState::BaseDataItemText(table);
    // Lines would turn an empty text into one empty id, so an empty file is caught here and yields
    // no ids.
    std::vector<std::string> lines = text.empty() ? std::vector<std::string>() : Lines(text);
    ImportDA da;

    // This table is not deleted from by id. A first line of exactly "ALL" clears it; with any
    // other content its rows stay, and both cases count as done.
    if (SameIgnoringCase(table, L"T_PDA_BLACKCUSTOMER")) {
        if (!lines.empty() && lines[0] == "ALL") da.Execute(L"DELETE FROM " + table);
        systemlog::Info(L"无效记录删除:", L"table= %s ,Delete:Suc= %d ", table.c_str(), static_cast<int>(lines.size()));
        return 0;
    }
    if (IsTableEmpty(table)) {
        systemlog::Info(L"无效记录删除:", L"table= %s ,Delete:Suc= %d ", table.c_str(), 0);
        return 0;
    }

    const std::wstring prefix = L"DELETE FROM " + table + L" WHERE ID IN (";
    std::wstring sql = prefix;
    // inBatch counts the ids in the statement being built, batches the statements in the open
    // transaction. lastShown starts at -1 so that a progress of 0% is still logged.
    int inBatch = 0, batches = 0, lastShown = -1;
    unsigned long long bytes = 0;
    const unsigned long long size = text.size();
    // Undoes the open transaction only; earlier ones stay committed. With 500 ids per statement
    // and 1000 statements per transaction, a failure near id 600,000 leaves the first 500,000
    // processed. An exception from the rollback itself is swallowed so that the caller still gets
    // -2.
    auto fail = [&](const std::wstring& statement) {
        try {
            da.RollbackTransaction();
        } catch (...) {
        }
        systemlog::Info(L"无效记录删除", L"表%s执行%s失败", table.c_str(), statement.c_str());
        return -2;
    };
    // Closes the IN list and executes it. The statement is counted before its outcome is known,
    // and resetting sql and inBatch is left to the loop.
    auto run = [&]() -> bool {
        sql += L")";
        ++batches;
        bool ok = da.Execute(sql);
        if (ok) {
            int p = size ? static_cast<int>(bytes * 100 / size) : 100;
            // Logs only when the whole percentage has risen, so a long list does not write a line
            // for each statement.
            if (p > lastShown) {
                lastShown = p;
                systemlog::Data(L"无效记录删除:", L"%s\r\n删除...%d%%(%u/%u)kb", table.c_str(), p,
                                static_cast<unsigned>(bytes / 1024), static_cast<unsigned>(size / 1024));
            }
        }
        return ok;
    };
    try {
        for (const std::string& line : lines) {
            // Both counters are zero only before the first id and right after a commit, so a
            // transaction opens when there is an id to put into it.
            if (batches == 0 && inBatch == 0) da.BeginTransaction();
            std::wstring id = oslayer::text::ToWide(line, CP_ACP);
            bytes += line.size() + 1;
            sql += (inBatch ? L"," : L"") + SqlQuoEsc(id);
            if (++inBatch == kIdsPerStatement) {
                if (!run()) return fail(sql);
                sql = prefix;
                inBatch = 0;
            }
            // Setting batches back to zero while inBatch is zero as well is what makes the next id
            // open a new transaction.
            if (batches == kStatementsPerTransaction) {
                da.CommitTransaction();
                batches = 0;
            }
        }
        // Sends the ids left over from the last full statement: 1200 ids make two statements of
        // 500 and this one of 200. It also raises batches, so the commit below covers it.
        if (inBatch > 0 && !run()) return fail(sql);
        // Skipped when the loop has just committed, as after exactly 500,000 ids, since no
        // transaction is open then.
        if (batches > 0) da.CommitTransaction();
    } catch (...) {
        return fail(sql);
    }
    systemlog::Info(L"无效记录删除:", L"table= %s ,Delete:Suc= %d ", table.c_str(), static_cast<int>(lines.size()));
    return 0;
}

// Returns 1 when the rows went in or the version is unchanged, 0 for an unknown table or a failed
// delete or insert, and -1 when the file cannot be opened.
int BaseDataUpdate::ImportDataFile(const std::wstring& name) {
    std::wstring table = Before(name, L'.');
    std::wstring path = JoinPath(m_workFolder, name);
    if (!IsBaseDataTable(table)) {
        systemlog::Info(L"数据更新", L"未知的表:%s", table.c_str());
        return 0;
    }
    // Only tests whether the file opens. The result is acted on after the version check, so an
    // unchanged table returns 1 even if its file is unreadable.
    HANDLE probe = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    bool opened = probe != INVALID_HANDLE_VALUE;
    if (opened) {
        CloseHandle(probe);
        SystemState::BaseDataItemText(table);
    }
    SystemState::BaseDataStepText(L"开始更新数据...");

    // A reference on purpose: the version put back at the end has to reach the shared reply.
    BaseDataReply& reply = SystemState::GetBaseDataReply();
    bool full = true;
    if (reply.updType == L"All") {
        systemlog::Debug(L"数据更新", L"全表更新");
    } else {
        systemlog::Debug(L"数据更新", L"增量更新");
        auto it = reply.tableVersions.versions.find(table);
        if (it == reply.tableVersions.versions.end()) {
            systemlog::Debug(L"数据更新", L"%s无版本号", table.c_str());
        } else {
            const TableVersion& v = it->second;
            systemlog::Debug(L"数据更新", L"%s前一版本号：%s", table.c_str(), v.localVersion.c_str());
            // An empty, zero or non-numeric local version keeps the full update. Local "0" and new
            // "15" is full, "12" and "15" is incremental, "12" and "12" returns at once.
            if (!v.localVersion.empty() && wcstoll(v.localVersion.c_str(), nullptr, 10) != 0) {
                if (SameIgnoringCase(v.localVersion, v.newVersion)) {
                    systemlog::Debug(L"数据更新", L"%s版本号无变化(Cur:%s,New:%s),无需更新", table.c_str(),
                                     v.localVersion.c_str(), v.newVersion.c_str());
                    return 1;
                }
                full = false;
            }
        }
    }
    if (!opened) return -1;
    ImportDA da;
    int n = da.DelTableData(table.c_str(), path.c_str(), full);
    systemlog::Info(full ? L"全表更新" : L"增量更新", L"table= %s , Del Data:num= %d ", table.c_str(), n);
    int result = 0;
    // Zero removed rows is a normal result; only a negative number stops the insert. The insert
    // follows the same rule, so a file that adds no rows still succeeds.
    if (n >= 0) {
        int m = da.ImportTableData(table.c_str(), path.c_str());
        systemlog::Info(full ? L"全表更新" : L"增量更新",
                        full ? L"table= %s , Insert:num= %d " : L"table= %s , Insert:Suc= %d", table.c_str(), m);
        result = m >= 0 ? 1 : 0;
    }
    if (result < 1) {
        // Whatever else is recorded, this table keeps the version it had.
        auto it = reply.tableVersions.versions.find(table);
        // Looked up with find so that a table without a version entry does not gain one.
        if (it != reply.tableVersions.versions.end()) it->second.newVersion = it->second.localVersion;
    }
    return result;
}
