/*
 * Creates, opens and checks database files, which are SQLite files marked by an application id and
 * a table with a salted password hash. Creation writes the marker into a temporary file beside the
 * target and renames it into place, so the target name never shows a half-written file. Opening
 * checks the marker and the password, then optionally the file's integrity, before the connection
 * is handed out. Steps report through a Failure value, and a path that fails closes its connection
 * first.
 */
#include "sqlce/store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "oslayer/digest.h"
#include "sqlce/utf.h"

namespace oslayer::sqlce {
namespace {

using digest::Bytes;
using digest::ConstantTimeEqual;
using digest::FromHex;
using digest::Pbkdf2Sha256;
using digest::RandomBytes;
using digest::ToHex;

// SQLite reports this id as decimal text, so the check compares it with "1397834565".
constexpr int kApplicationId = 0x53514345;  // "SQCE"
constexpr const char kFormat[] = "oslayer-sqlce 1";
// New files get this count. It is stored in each file and read back when the password is checked,
// so changing it leaves existing files usable.
constexpr uint32_t kIterations = 4096;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

Failure Damaged(const std::wstring& text) { return Failure{E_FAIL, text, 0}; }

// Runs one statement that returns at most one text value.
int QueryText(sqlite3* db, const char* sql, const char* key, std::string& out, bool& found) {
    // The statement is prepared and finalized within this call, so the key only has to live until
    // it returns and SQLITE_STATIC needs no copy.
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) return rc;
    if (key) sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
    // A result without rows is no error: found stays false and out keeps its old value. A NULL
    // value counts as found and gives an empty string.
    found = false;
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        found = true;
        const unsigned char* text = sqlite3_column_text(statement, 0);
        out = text ? reinterpret_cast<const char*>(text) : "";
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return rc;
}

Failure ReadMeta(sqlite3* db, const char* key, std::string& value) {
    std::string sql = std::string("SELECT value FROM ") + kMetaTable + " WHERE name = ?";
    bool found = false;
    int rc = QueryText(db, sql.c_str(), key, value, found);
    if (rc != SQLITE_OK) return SqliteFailure(db, rc);
    if (!found) return Damaged(L"The database file is damaged: its description is incomplete.");
    return {};
}

// Gives the hash as hex text, the form kept in the table. The same password, salt and iteration
// count must always give the same text, since the check recomputes it.
std::string HashPassword(const std::wstring& password, const Bytes& salt, uint32_t iterations) {
    return ToHex(Pbkdf2Sha256(WideToUtf8(password), salt, iterations, kHashBytes));
}

}  // namespace

bool FileExists(const std::string& hostPath) {
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void RemoveDatabaseFile(const std::string& hostPath) {
    ::unlink(hostPath.c_str());
    ::unlink((hostPath + "-journal").c_str());
}

// The name stays in the target's folder because a rename cannot cross file systems. The process id
// and the random part keep concurrent creators apart.
std::string TemporaryPathBeside(const std::string& target) {
    Bytes random = RandomBytes(6);
    return target + ".tmp-" + std::to_string(::getpid()) + "-" + ToHex(random);
}

Failure RenameNoReplace(const std::string& from, const std::string& to) {
    // The kernel tests for the target and moves the file in one step, so a file that appears after
    // an earlier FileExists check is not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno == EEXIST)
        return Failure{HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), L"The destination database file already exists.", 0};
    return Failure{HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), L"The database file could not be moved into place.", 0};
}

Failure WriteMarker(sqlite3* db, const std::wstring& password) {
    Bytes salt = RandomBytes(kSaltBytes);
    if (salt.empty()) return Failure{E_FAIL, L"No random salt could be made for the password.", 0};
    std::string hash = HashPassword(password, salt, kIterations);
    // Deleting the old rows lets this run on a file that already has a marker, as when a new
    // password is set; without it the inserts would hit the primary key.
    std::string script = "PRAGMA application_id = " + std::to_string(kApplicationId) + ";" +
                         "CREATE TABLE IF NOT EXISTS " + kMetaTable +
                         " (name TEXT PRIMARY KEY, value TEXT NOT NULL);" + "DELETE FROM " + kMetaTable + ";";
    int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return SqliteFailure(db, rc);
    std::string insert = std::string("INSERT INTO ") + kMetaTable + " (name, value) VALUES (?, ?)";
    const std::pair<const char*, std::string> rows[] = {
        {"format", kFormat},
        {"kdf", "pbkdf2-hmac-sha256"},
        {"iterations", std::to_string(kIterations)},
        {"salt", ToHex(salt)},
        {"hash", hash},
    };
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr);
    if (rc != SQLITE_OK) return SqliteFailure(db, rc);
    for (const auto& [name, value] : rows) {
        sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
        // The length is passed, and SQLite makes its own copy of the value.
        sqlite3_bind_text(statement, 2, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(statement);
        // The reset readies the statement for the next row; rc still holds the result of the step.
        sqlite3_reset(statement);
        if (rc != SQLITE_DONE) {
            // The failure is built before the statement is finalized, as later calls on the
            // connection can replace its error.
            Failure f = SqliteFailure(db, rc);
            sqlite3_finalize(statement);
            return f;
        }
    }
    sqlite3_finalize(statement);
    return {};
}

Failure CheckMarkerAndPassword(sqlite3* db, const std::wstring& password) {
    std::string id;
    bool found = false;
    int rc = QueryText(db, "PRAGMA application_id", nullptr, id, found);
    if (rc != SQLITE_OK) return SqliteFailure(db, rc);
    // An ordinary SQLite file has the id 0 unless some program set one, so it is turned away here
    // before its tables are read.
    if (!found || id != std::to_string(kApplicationId))
        return Damaged(L"The file is not a database of this provider.");
    std::string format, iterations, salt, hash;
    for (auto [key, value] : {std::pair<const char*, std::string*>{"format", &format},
                              {"iterations", &iterations}, {"salt", &salt}, {"hash", &hash}}) {
        Failure f = ReadMeta(db, key, *value);
        if (f.failed()) return f;
    }
    if (format != kFormat) return Damaged(L"The database file has a format this provider does not know.");
    Bytes saltBytes = FromHex(salt);
    Bytes stored = FromHex(hash);
    // Text that is no number gives 0 and is refused below. The upper bound keeps a damaged count
    // from making the check run for a very long time; the 4096 written by WriteMarker passes.
    unsigned long rounds = std::strtoul(iterations.c_str(), nullptr, 10);
    if (saltBytes.empty() || stored.size() != kHashBytes || rounds == 0 || rounds > 10000000)
        return Damaged(L"The database file is damaged: its password record is unreadable.");
    Bytes given = FromHex(HashPassword(password, saltBytes, static_cast<uint32_t>(rounds)));
    // The comparison takes the same time wherever the bytes differ, so timing does not show how
    // much of the hash matched.
    if (!ConstantTimeEqual(given, stored))
        return Failure{DB_SEC_E_AUTH_FAILED, L"The password is not valid for this database.", 0};
    return {};
}

void SecureConnection(sqlite3* db) {
    // With extended codes SQLite tells kinds of one error apart, such as a broken unique key and a
    // missing NOT NULL value.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
}

Failure CreateDatabaseFile(const std::string& hostPath, const std::wstring& password) {
    // This early test spares the work of building a file; the rename below is what settles whether
    // the name is free.
    if (FileExists(hostPath))
        return Failure{HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), L"The database file already exists.", 0};
    std::string temporary = TemporaryPathBeside(hostPath);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and it has to be closed; closing
        // null does nothing.
        sqlite3_close(db);
        RemoveDatabaseFile(temporary);
        return Failure{HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), L"The folder of the database file cannot be written.",
                       static_cast<DWORD>(rc)};
    }
    SecureConnection(db);
    Failure f = WriteMarker(db, password);
    // The first failure is kept, so a close error is reported only if the marker was written.
    // Closing must come before the rename, so that the file is complete when it gets its final
    // name.
    if (sqlite3_close(db) != SQLITE_OK && !f.failed()) f = Failure{E_FAIL, L"The database file could not be closed.", 0};
    if (!f.failed()) f = RenameNoReplace(temporary, hostPath);
    // After a successful rename the temporary name is gone, so there is something to remove only
    // on failure.
    if (f.failed()) RemoveDatabaseFile(temporary);
    return f;
}

Failure OpenDatabaseFile(const std::string& hostPath, const std::wstring& password, bool checkIntegrity,
                         sqlite3** out) {
    *out = nullptr;
    if (!FileExists(hostPath))
        return Failure{HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L"The database file cannot be found.", 0};
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a file deleted since the check above is not made anew. SQLite
    // reads the file lazily, so content that is no database shows up only in the marker check.
    int rc = sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        Failure f = SqliteFailure(db, rc);
        sqlite3_close(db);
        return f;
    }
    SecureConnection(db);
    Failure f = CheckMarkerAndPassword(db, password);
    if (!f.failed() && checkIntegrity) {
        std::string verdict;
        bool found = false;
        // The check stops at the first problem and gives the single row "ok" for a sound file. It
        // runs after the password check, so a wrong password does not cost a scan of the file.
        rc = QueryText(db, "PRAGMA quick_check(1)", nullptr, verdict, found);
        if (rc != SQLITE_OK) f = SqliteFailure(db, rc);
        else if (verdict != "ok") f = Damaged(L"The database file is damaged: " + Utf8ToWide(verdict));
    }
    if (f.failed()) {
        sqlite3_close(db);
        return f;
    }
    *out = db;
    return {};
}

}  // namespace oslayer::sqlce
