// Table and column names that come from downloaded files are checked against
// the database's schema before they reach a statement.
#include <cwctype>

#include "CDatabaseException.h"
#include "CModuleDA.h"
#include "SqlLog.h"
#include "oslayer/text.h"

namespace {

// Counted in wchar_t units: a name of 128 characters still passes, one of 129 is refused.
constexpr size_t kMaxIdentifier = 128;

// Accepts only ASCII letters, digits and underscore, with no digit in front. iswalpha and iswalnum
// depend on the locale, so the separate test against 0x80 keeps accented or Chinese letters out.
// "T_A1" passes; "1A", "a b" and an empty name fail.
bool IsIdentifier(const std::wstring& name) {
    if (name.empty() || name.size() > kMaxIdentifier) return false;
    if (!(std::iswalpha(name[0]) && name[0] < 0x80) && name[0] != L'_') return false;
    for (wchar_t c : name)
        if (c >= 0x80 || !(std::iswalnum(c) || c == L'_')) return false;
    return true;
}

bool TableExists(CDbLink& db, const std::wstring& table) {
    CDbConnection* conn = db.GetConnection();
    // The two engines keep their catalogue in different places, so the connection type picks the
    // query. The name travels as a parameter in both.
    bool sqlite = _wcsicmp(conn->GetType().c_str(), L"SQLITE") == 0;
    CDbCommand* command = db.NewCommand(
        sqlite ? L"SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE"
               : L"SELECT COUNT(table_name) FROM information_schema.tables WHERE table_name = ?");
    command->SetParam(0u, table.c_str());
    CDataReader* reader = command->ExecuteReader();
    return reader->Read() && reader->GetInt(0) > 0;
}

// Both names have passed IsIdentifier, so the probe cannot do anything else.
bool ColumnExists(CDbLink& db, const std::wstring& table, const std::wstring& column) {
    try {
        // WHERE 1=0 fetches no row; the engine still has to resolve both names, and an unknown one
        // raises the exception caught below.
        db.NewCommand((L"SELECT " + column + L" FROM " + table + L" WHERE 1=0").c_str())->ExecuteReader();
        return true;
    } catch (const CDatabaseException&) {
        return false;
    }
}

}  // namespace

bool CModuleDA::CheckIdentifiers(const Lease& db, const wchar_t* module, const std::wstring& table,
                                 const std::wstring* columns, size_t count) {
    try {
        if (!db || !db->GetConnection()) throw CDatabaseException(L"null database connection");
        // The lock is recursive because ImportTableData, DelTableData and DeleteKeys already hold
        // it when they call here.
        std::lock_guard<std::recursive_mutex> guard(db->GetCore()->lock);
        // The order matters: ColumnExists pastes the table name into its SQL, so the table has to
        // pass both tests before a column is probed.
        if (!IsIdentifier(table) || !TableExists(*db.db, table)) {
            dblink::LogError(module, (L"unknown table: " + table).c_str());
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            if (!IsIdentifier(columns[i]) || !ColumnExists(*db.db, table, columns[i])) {
                dblink::LogError(module, (L"unknown column: " + table + L"." + columns[i]).c_str());
                return false;
            }
        }
        return true;
    } catch (const CDatabaseException& e) {
        dblink::LogError(module, e.GetMessage());
    } catch (...) {
        dblink::LogError(module, L"catch(...)");
    }
    return false;
}
