/*
 * Rebuilds a database file into a new one, with VACUUM INTO when compacting and by copying the
 * schema and the readable rows when repairing. Both routes fill a temporary file beside the
 * destination, put the destination's password on it through WriteMarker and pass it to Publish.
 * Publish checks integrity, closes the connection and renames, in that order. A failure in one of
 * these steps, or one handed in from before, removes the temporary file, so the destination name
 * is taken only by a finished build.
 */
#include "sqlce/maintenance.h"

#include <cstring>
#include <limits>
#include <vector>

#include "sqlce/store.h"

namespace oslayer::sqlce {
namespace {

struct Db {
    sqlite3* handle = nullptr;
    // Closing a null handle does nothing, so this also suits a Db that was not opened or that
    // Publish has already closed.
    ~Db() { sqlite3_close_v2(handle); }
};

struct Stmt {
    sqlite3_stmt* handle = nullptr;
    ~Stmt() { sqlite3_finalize(handle); }
};

// Makes a name usable as an SQL identifier by doubling the quotes inside it: a"b becomes "a""b".
std::string Quote(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

Failure Unrepairable(const std::wstring& why) { return Failure{E_FAIL, L"The database cannot be repaired: " + why, 0}; }

Failure OpenDestination(const std::string& path, Db& db) {
    // SQLite usually sets the handle even when opening fails, and the caller's Db then closes it.
    if (sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return Failure{HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), L"The destination folder cannot be written.", 0};
    SecureConnection(db.handle);
    return {};
}

Failure CheckIntegrity(sqlite3* db) {
    Stmt s;
    // The argument 1 stops the check at the first problem. A sound database gives the one row
    // "ok"; other text describes damage.
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &s.handle, nullptr) != SQLITE_OK ||
        sqlite3_step(s.handle) != SQLITE_ROW)
        return SqliteFailure(db, sqlite3_errcode(db));
    const unsigned char* verdict = sqlite3_column_text(s.handle, 0);
    if (!verdict || std::strcmp(reinterpret_cast<const char*>(verdict), "ok") != 0)
        return Failure{E_FAIL, L"The new database file does not pass its integrity check.", 0};
    return {};
}

// Moves a finished temporary file into place, or removes it.
Failure Publish(Db& db, const std::string& temporary, const std::string& destination, Failure f) {
    if (!f.failed()) f = CheckIntegrity(db.handle);
    // Unlike sqlite3_close_v2, this call fails while statements are still open instead of putting
    // the close off, so success means the file is released before it is renamed.
    if (sqlite3_close(db.handle) != SQLITE_OK && !f.failed())
        f = Failure{E_FAIL, L"The new database file could not be closed.", 0};
    // Keeps the Db destructor from closing the handle a second time.
    db.handle = nullptr;
    if (!f.failed()) f = RenameNoReplace(temporary, destination);
    if (f.failed()) RemoveDatabaseFile(temporary);
    return f;
}

struct SchemaEntry {
    std::string type, name, sql;
};

// Rows are read in rowid order; after a damaged page the scan starts again
// behind the last good row, and gives up on the table when that fails too.
void CopyRows(sqlite3* in, sqlite3* out, const std::string& table) {
    std::string quoted = Quote(table);
    Stmt select;
    // A table without a rowid makes this prepare fail. The plain SELECT below then reads it in a
    // single pass, as there is no key to resume from.
    bool byRowid = sqlite3_prepare_v2(in, ("SELECT rowid, * FROM " + quoted + " WHERE rowid > ? ORDER BY rowid").c_str(),
                                      -1, &select.handle, nullptr) == SQLITE_OK;
    if (!byRowid && sqlite3_prepare_v2(in, ("SELECT * FROM " + quoted).c_str(), -1, &select.handle, nullptr) != SQLITE_OK)
        return;
    int columns = sqlite3_column_count(select.handle);
    std::string names, marks;
    for (int i = 0; i < columns; ++i) {
        if (i) {
            names += ", ";
            marks += ", ";
        }
        // Column 0 is the rowid, written under that name so that copied rows keep their numbers.
        names += byRowid && i == 0 ? std::string("rowid") : Quote(sqlite3_column_name(select.handle, i));
        marks += "?";
    }
    Stmt insert;
    if (sqlite3_prepare_v2(out, ("INSERT INTO " + quoted + " (" + names + ") VALUES (" + marks + ")").c_str(), -1,
                           &insert.handle, nullptr) != SQLITE_OK)
        return;
    // SQLite allows negative rowids, so the scan starts from the lowest integer and not from 0.
    int64_t last = std::numeric_limits<int64_t>::min();
    bool retried = false;
    while (true) {
        if (byRowid) sqlite3_bind_int64(select.handle, 1, last);
        bool progress = false;
        int rc;
        while ((rc = sqlite3_step(select.handle)) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) sqlite3_bind_value(insert.handle, i + 1, sqlite3_column_value(select.handle, i));
            // The result is not checked: a row the new table rejects is dropped and the copy goes
            // on.
            sqlite3_step(insert.handle);
            sqlite3_reset(insert.handle);
            if (byRowid) last = sqlite3_column_int64(select.handle, 0);
            progress = true;
        }
        sqlite3_reset(select.handle);
        // The test for the largest integer keeps ++last below from overflowing.
        if (rc == SQLITE_DONE || !byRowid || last == std::numeric_limits<int64_t>::max()) return;
        // Say reading fails after row 41. The next pass asks for rowid > 41; if it yields nothing,
        // last becomes 42 and one more pass asks for rowid > 42. If that is empty too, the table
        // is given up, while one good row resets retried.
        if (!progress && retried) return;
        retried = !progress;
        if (progress) continue;
        ++last;
    }
}

}  // namespace

Failure CompactDatabaseFile(const std::string& source, const std::wstring& sourcePassword,
                            const std::string& destination, const std::wstring& destinationPassword) {
    Db in;
    Failure f = OpenDatabaseFile(source, sourcePassword, true, &in.handle);
    if (f.failed()) return f;
    std::string temporary = TemporaryPathBeside(destination);
    {
        Stmt vacuum;
        int rc = sqlite3_prepare_v2(in.handle, "VACUUM INTO ?", -1, &vacuum.handle, nullptr);
        if (rc == SQLITE_OK) {
            // SQLITE_STATIC makes no copy, which works because temporary outlives the statement.
            sqlite3_bind_text(vacuum.handle, 1, temporary.c_str(), -1, SQLITE_STATIC);
            rc = sqlite3_step(vacuum.handle);
        }
        if (rc != SQLITE_OK && rc != SQLITE_DONE) {
            f = SqliteFailure(in.handle, rc);
            RemoveDatabaseFile(temporary);
            return f;
        }
    }
    Db out;
    f = OpenDestination(temporary, out);
    // Comes after the vacuum, since SQLite has to create the target file itself and refuses one
    // that already has content.
    if (!f.failed()) f = WriteMarker(out.handle, destinationPassword);
    return Publish(out, temporary, destination, f);
}

Failure RepairDatabaseFile(const std::string& source, const std::wstring& sourcePassword,
                           const std::string& destination, const std::wstring& destinationPassword) {
    if (!FileExists(source))
        return Failure{HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"The database file cannot be found.", 0};
    Db in;
    if (sqlite3_open_v2(source.c_str(), &in.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return Unrepairable(L"the file cannot be opened.");
    SecureConnection(in.handle);
    Failure f = CheckMarkerAndPassword(in.handle, sourcePassword);
    // A wrong password keeps its own HRESULT so the caller can tell it from damage; other failures
    // here become E_FAIL.
    if (f.failed()) return f.hr == DB_SEC_E_AUTH_FAILED ? f : Unrepairable(f.text);

    std::vector<SchemaEntry> schema;
    {
        Stmt s;
        int rc = sqlite3_prepare_v2(in.handle,
                                    "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                                    "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END",
                                    -1, &s.handle, nullptr);
        // rc is set back to SQLITE_OK after each row, so the loop ends with SQLITE_DONE or with
        // the error that stopped it. A partly read schema is refused below.
        while (rc == SQLITE_OK && (rc = sqlite3_step(s.handle)) == SQLITE_ROW) {
            auto text = [&](int i) {
                const unsigned char* t = sqlite3_column_text(s.handle, i);
                return std::string(t ? reinterpret_cast<const char*>(t) : "");
            };
            schema.push_back({text(0), text(1), text(2)});
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_DONE) return Unrepairable(L"its list of tables is unreadable.");
    }

    std::string temporary = TemporaryPathBeside(destination);
    Db out;
    f = OpenDestination(temporary, out);
    if (!f.failed()) f = WriteMarker(out.handle, destinationPassword);
    if (f.failed()) return Publish(out, temporary, destination, f);
    // One transaction spans the whole copy, so rows are not committed one by one.
    sqlite3_exec(out.handle, "BEGIN", nullptr, nullptr, nullptr);
    bool sequences = false;
    for (const SchemaEntry& e : schema) {
        if (e.type != "table") continue;
        // Names starting with sqlite_ are reserved and cannot be created by hand. The source's
        // kMetaTable is left behind as well, so its content does not reach the new file.
        if (e.name.rfind("sqlite_", 0) == 0 || e.name == kMetaTable) {
            sequences = sequences || e.name == "sqlite_sequence";
            continue;
        }
        if (sqlite3_exec(out.handle, e.sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
            CopyRows(in.handle, out.handle, e.name);
    }
    if (sequences) {
        // Inserting into AUTOINCREMENT tables has already filled this table. Clearing it first
        // avoids duplicate entries, and copying the source's counters keeps numbers of deleted
        // rows from being handed out again.
        sqlite3_exec(out.handle, "DELETE FROM sqlite_sequence", nullptr, nullptr, nullptr);
        CopyRows(in.handle, out.handle, "sqlite_sequence");
    }
    // An index that the recovered rows no longer satisfy is left out.
    for (const SchemaEntry& e : schema)
        if (e.type != "table") sqlite3_exec(out.handle, e.sql.c_str(), nullptr, nullptr, nullptr);
    if (sqlite3_exec(out.handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        f = SqliteFailure(out.handle, sqlite3_errcode(out.handle));
    return Publish(out, temporary, destination, f);
}

}  // namespace oslayer::sqlce
