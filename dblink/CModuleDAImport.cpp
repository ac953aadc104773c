// Base-data files into tables: every row inserted, or keys deleted, in one
// transaction with one prepared statement; rolled back on a database error.
#include <algorithm>
#include <vector>

#include "CDatabaseException.h"
#include "CLogger.h"
#include "CModuleDA.h"
#include "CSqliteConnection.h"
#include "LineReader.h"
#include "LogGates.h"
#include "SqlLog.h"
#include "Utf8.h"
#include "oslayer/text.h"

namespace {

// Both limits count bytes of the line as read, before conversion to wide text.
constexpr size_t kMaxFieldBytes = 8500;
constexpr size_t kMaxKeyBytes = 128;

struct Tags {
    const wchar_t* progress;
    const wchar_t* failure;
};
constexpr Tags kImportTags{L"全表更新:", L"全表更新"};
constexpr Tags kDeleteTags{L"增量数据删除:", L"增量数据删除"};
constexpr Tags kInvalidTags{L"无效记录删除:", L"无效记录删除"};

// A zero byte inside a line reads as a blank.
void Blank(std::string& line) {
    for (char& c : line)
        if (c == '\0') c = ' ';
}

// Strips blanks, tabs and carriage returns at both ends, so a trailing \r does not become part of
// the last column name. A text of nothing else becomes empty.
std::wstring Trim(const std::wstring& s) {
    size_t a = s.find_first_not_of(L" \t\r");
    if (a == std::wstring::npos) return std::wstring();
    size_t b = s.find_last_not_of(L" \t\r");
    return s.substr(a, b - a + 1);
}

// Writes progress lines for one file. It keeps the table name as a bare pointer, so the caller's
// string must outlive it.
class Progress {
public:
    Progress(const wchar_t* table, const Tags& tags, unsigned long long total)
        : m_table(table), m_tags(tags), m_total(total) {}
    // Only every 100 rows, and only when the percentage rose.
    void Before(int executed, unsigned long long read) {
        // `executed` is the count before the current row is added, so the first possible report
        // comes with row 101. The test for a zero total also protects the division below.
        if (executed <= 0 || executed % 100 != 0 || m_total == 0) return;
        // Multiplied first, since read / m_total alone would be 0 until the end: 512000 of 2048000
        // bytes gives 25.
        int percent = static_cast<int>(read * 100 / m_total);
        if (percent <= m_last) return;
        m_last = percent;
        CLogger::GetLogFile()->Write(L"DATA ", m_tags.progress, L"%s\r\n导入...%d %%(%u/%u)kb", m_table, percent,
                                     static_cast<unsigned>(read / 1024), static_cast<unsigned>(m_total / 1024));
    }

private:
    const wchar_t* m_table;
    Tags m_tags;
    unsigned long long m_total;
    int m_last = 0;
};

// A failure inside the transaction: what ran before it is rolled back.
struct RowFailure {
    std::wstring message;
};

// A CSqliteConnection reports a failed commit through a flag, which has to be asked for after
// Commit. For another connection class the cast gives null and the answer is false.
bool CommitFailed(CDbConnection* conn) {
    auto* sqlite = dynamic_cast<CSqliteConnection*>(conn);
    return sqlite && sqlite->CommitFailed();
}

// After a failed row or commit: says how far the table got, closes the
// statement and rolls the whole file back, so nothing is half-imported.
int AbandonRows(CDbConnection* conn, CDbCommand* command, const Tags& tags, const std::wstring& tableName,
                int executed) {
    // The command is null when the failure came before the statement was created; then there is
    // nothing to close, but the transaction still has to be rolled back.
    if (command) {
        if (general::log::InfoOn()) CLogger::GetLogFile()->Write(L"INFO ", tags.failure, L"表%s执行(%d)失败", tableName.c_str(), executed);
        try {
            command->Close();
        } catch (...) {
        }
    }
    // Errors from closing or rolling back are swallowed so that the caller still gets -2 and the
    // failure already logged.
    try {
        conn->Rollback();
    } catch (...) {
    }
    return -2;
}

}  // namespace

// Returns the number of rows inserted; -1 if the file cannot be opened, 0 if there is no usable
// connection, no data row or no transaction, and -2 if a name is refused or the rows were rolled
// back.
int CModuleDA::ImportTableData(const wchar_t* table, const wchar_t* path) {
    std::wstring tableName = table ? table : L"";
    dblink::LineReader file;
    if (!file.Open(path)) return -1;
    std::string header, second, line;
    size_t headerBytes = 0, secondBytes = 0, lineBytes = 0;
    file.Next(header, headerBytes);
    Blank(header);

    // Column n is field n; the first is always ID, deptId is DEPTSTANDCODE.
    std::vector<std::wstring> columns;
    {
        // Splits the header at each bar. "id|name|deptId" gives ID, name and DEPTSTANDCODE; an
        // empty header still gives the single column ID.
        std::wstring names = dblink::FromUtf8(header);
        size_t start = 0;
        for (;;) {
            size_t bar = names.find(L'|', start);
            std::wstring name = Trim(names.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
            if (columns.empty())
                name = L"ID";
            else if (_wcsicmp(name.c_str(), L"deptId") == 0)
                name = L"DEPTSTANDCODE";
            columns.push_back(name);
            if (bar == std::wstring::npos) break;
            start = bar + 1;
        }
    }
    // For the three columns ID, name and DEPTSTANDCODE the text ends in VALUES(?,?,?). It is only
    // composed here and does not run before CheckIdentifiers has accepted the table and every
    // column after the fixed ID.
    std::wstring sql = L"INSERT INTO " + tableName + L"(";
    std::wstring marks;
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? L"," : L"") + columns[i];
        marks += i ? L",?" : L"?";
    }
    sql += L") VALUES(" + marks + L")";

    Lease db = Acquire();
    if (!db) return 0;
    // Held until the method returns, so a thread that takes the same lock cannot slip its own
    // statements into this transaction.
    std::lock_guard<std::recursive_mutex> guard(db->GetCore()->lock);
    if (!IsOpen(db)) return 0;
    // Names from the file never reach SQL unless the schema has them.
    if (!CheckIdentifiers(db, m_pszFuncName, tableName, columns.data() + 1, columns.size() - 1)) return -2;

    // The second line is read and dropped; only its size is used, to leave it out of the progress
    // total.
    file.Next(second, secondBytes);
    CDbConnection* conn = db->GetConnection();
    if (!conn) return 0;
    // The min keeps the unsigned subtraction from wrapping below zero. A file of 1000 bytes with
    // 40 and 60 bytes in its first two lines leaves 900.
    unsigned long long total = file.Size() - std::min<unsigned long long>(file.Size(), headerBytes + secondBytes);
    // The first data row is looked for before the transaction starts, so a file without rows
    // returns 0 and leaves nothing to roll back.
    bool more = file.Next(line, lineBytes);
    while (more && line.empty()) more = file.Next(line, lineBytes);
    if (!more) return 0;
    if (!conn->BeginTransaction()) return 0;

    int executed = 0;
    bool inRows = false;
    CDbCommand* command = nullptr;
    try {
        command = db->NewCommand(sql.c_str());
        // Set once the command exists; the failure path closes the command only then.
        inRows = true;
        Progress progress(tableName.c_str(), kImportTags, total);
        // Reused for every row. The loop below assigns or clears each entry, so no value carries
        // over from the row before.
        std::vector<std::wstring> fields(columns.size());
        unsigned long long read = 0;
        do {
            // In a do-while, continue jumps to the condition, so the next line is still fetched.
            if (line.empty()) continue;
            Blank(line);
            read += lineBytes;
            size_t start = 0;
            // Cuts the line into exactly one value per column. With three columns "7|Ann" gives
            // "7", "Ann" and an empty text; fields beyond the last column are ignored.
            for (size_t i = 0; i < fields.size(); ++i) {
                // npos marks a line that has run out of fields.
                if (start == std::string::npos) {
                    fields[i].clear();
                    continue;
                }
                size_t bar = line.find('|', start);
                size_t length = (bar == std::string::npos ? line.size() : bar) - start;
                // One oversized field gives up the whole file, not just its row: the exception
                // leads to the rollback.
                if (length > kMaxFieldBytes) throw RowFailure{L"field longer than 8500 bytes"};
                dblink::AssignWide(fields[i], std::string_view(line).substr(start, length));
                start = bar == std::string::npos ? std::string::npos : bar + 1;
            }
            // The business-database engine runs a prepared statement once.
            if (!command->GetStatement()) command->SetSql(sql.c_str());
            // A missing field is passed as an empty text, not as a null pointer.
            for (size_t i = 0; i < fields.size(); ++i) command->SetParam(static_cast<unsigned>(i), fields[i].c_str());
            command->Execute();
            progress.Before(executed, read);
            ++executed;
        } while (file.Next(line, lineBytes));
        command->Close();
        conn->Commit();
        // Turned into an exception so that a failed commit takes the same log and rollback path as
        // a failed row.
        if (CommitFailed(conn)) throw RowFailure{L"commit failed"};
        return executed;
    } catch (const CDatabaseException& e) {
        dblink::LogSqlFailure(m_pszFuncName, sql, e.GetMessage());
    } catch (const RowFailure& e) {
        dblink::LogSqlFailure(m_pszFuncName, sql, e.message.c_str());
    } catch (...) {
        dblink::LogSqlFailure(m_pszFuncName, sql, L"catch(...)");
    }
    return AbandonRows(conn, inRows ? command : nullptr, kImportTags, tableName, executed);
}

// With `full` set, empties the table and does not open the file. Otherwise it deletes the keys
// listed in the data file, provided the table has rows. The full delete returns 1 or 0, the other
// way the result of DeleteKeys.
int CModuleDA::DelTableData(const wchar_t* table, const wchar_t* path, bool full) {
    std::wstring tableName = table ? table : L"";
    Lease db = Acquire();
    if (!db) return 0;
    std::lock_guard<std::recursive_mutex> guard(db->GetCore()->lock);
    if (!IsOpen(db)) return 0;
    // This check also covers the DeleteKeys call below, which skips its own check for data files.
    if (!CheckIdentifiers(db, m_pszFuncName, tableName, nullptr, 0)) return -2;
    std::wstring sql = L"DELETE FROM " + tableName;
    if (full) return Execute(sql) ? 1 : 0;

    CDataReader* reader = nullptr;
    if (!ExecReader(L"select count(*) from " + tableName, &reader)) return 0;
    int rows = 0;
    while (reader->Read()) {
        if (!reader->IsDBNull(0)) {
            rows = reader->GetInt(0);
            break;
        }
    }
    // An empty table has no keys to delete, so the file is not read at all.
    if (rows <= 0) return 0;
    // DeleteKeys takes the same lock again, which works because it is recursive.
    return DeleteKeys(table, path, true);
}

// T_PDA_BLACKCUSTOMER is emptied if its file has a line reading exactly ALL, and left alone
// otherwise. Other tables lose the keys listed in the file.
int CModuleDA::DelInvalidTableData(const wchar_t* table, const wchar_t* path) {
    std::wstring tableName = table ? table : L"";
    if (tableName == L"T_PDA_BLACKCUSTOMER") {
        dblink::LineReader file;
        if (!file.Open(path)) return -1;
        std::string line;
        size_t bytes = 0;
        while (file.Next(line, bytes)) {
            // Single keys are never deleted from this table: all or nothing.
            if (line == "ALL") return Execute(L"DELETE FROM " + tableName) ? 1 : 0;
        }
        return 0;
    }
    return DeleteKeys(table, path, false);
}

// Deletes the keys of a data file (first field of line 3 on) or of an
// invalid-keys file (each whole line).
int CModuleDA::DeleteKeys(const wchar_t* table, const wchar_t* path, bool dataFile) {
    std::wstring tableName = table ? table : L"";
    const Tags& tags = dataFile ? kDeleteTags : kInvalidTags;
    dblink::LineReader file;
    if (!file.Open(path)) return -1;
    Lease db = Acquire();
    if (!db) return 0;
    std::lock_guard<std::recursive_mutex> guard(db->GetCore()->lock);
    if (!IsOpen(db)) return 0;
    // For a data file the table name was already checked by DelTableData; a new caller passing
    // dataFile as true has to do the same.
    if (!dataFile && !CheckIdentifiers(db, m_pszFuncName, tableName, nullptr, 0)) return -2;
    std::string line;
    size_t bytes = 0, skipped = 0;
    unsigned long long total = file.Size();
    if (dataFile) {
        // Skips the two header lines and takes their bytes out of the progress total.
        for (int i = 0; i < 2; ++i) {
            file.Next(line, bytes);
            skipped += bytes;
        }
        total -= std::min<unsigned long long>(total, skipped);
    }
    bool more = file.Next(line, bytes);
    // Only a data file returns early when no line is left. An empty invalid-keys file runs through
    // a transaction without statements and also returns 0.
    if (dataFile) {
        while (more && line.empty()) more = file.Next(line, bytes);
        if (!more) return 0;
    }
    CDbConnection* conn = db->GetConnection();
    if (!conn || !conn->BeginTransaction()) return 0;

    std::wstring sql = L"DELETE FROM " + tableName + L" WHERE ID=?";
    int executed = 0;
    bool inRows = false;
    CDbCommand* command = nullptr;
    try {
        command = db->NewCommand(sql.c_str());
        inRows = true;
        Progress progress(tableName.c_str(), tags, total);
        std::wstring key;
        unsigned long long read = 0;
        // The first line was already read above, so the loop fetches the next one only at the end
        // of each pass.
        for (; more; more = file.Next(line, bytes)) {
            if (line.empty()) continue;
            Blank(line);
            read += bytes;
            // Without a bar, find returns npos, the largest size_t, and min falls back to the line
            // length. "15|x" gives 2, "15" also gives 2.
            size_t length = dataFile ? std::min(line.find('|'), line.size()) : line.size();
            if (length > kMaxKeyBytes) throw RowFailure{L"key longer than 128 bytes"};
            dblink::AssignWide(key, std::string_view(line).substr(0, length));
            if (!command->GetStatement()) command->SetSql(sql.c_str());
            command->SetParam(0u, key.c_str());
            command->Execute();
            progress.Before(executed, read);
            // Counts executed statements, not deleted rows: a key that matches nothing is counted
            // too.
            ++executed;
        }
        command->Close();
        conn->Commit();
        if (CommitFailed(conn)) throw RowFailure{L"commit failed"};
        return executed;
    } catch (const CDatabaseException& e) {
        dblink::LogSqlFailure(m_pszFuncName, sql, e.GetMessage());
    } catch (const RowFailure& e) {
        dblink::LogSqlFailure(m_pszFuncName, sql, e.message.c_str());
    } catch (...) {
        dblink::LogSqlFailure(m_pszFuncName, sql, L"catch(...)");
    }
    return AbandonRows(conn, inRows ? command : nullptr, tags, tableName, executed);
}
