// Internal to the stand-in: the database file. A SQLite file carries our
// application id and a table holding the salted password hash; that is what
// marks it as a database of this provider.
#pragma once

#include <sqlite3.h>

#include <string>

#include "sqlce/errors.h"

namespace oslayer::sqlce {

inline constexpr const char kMetaTable[] = "__sqlce_meta";

// Settings every connection of the provider gets as soon as it is open: the
// two-argument fts3_tokenizer (which takes a raw pointer from SQL) is off.
void SecureConnection(sqlite3* db);

// A new, empty database file; refused when the file exists.
Failure CreateDatabaseFile(const std::string& hostPath, const std::wstring& password);

// Opens a database file of ours read-write after checking the password;
// with `checkIntegrity` a damaged file gives E_FAIL.
Failure OpenDatabaseFile(const std::string& hostPath, const std::wstring& password, bool checkIntegrity,
                         sqlite3** out);

// Checks marker and password on an open file.
Failure CheckMarkerAndPassword(sqlite3* db, const std::wstring& password);

// Writes the marker with a fresh salt and the hash of `password`.
Failure WriteMarker(sqlite3* db, const std::wstring& password);

// A name for a temporary file in the folder of `target`.
std::string TemporaryPathBeside(const std::string& target);
// Moves `from` to `to` only when `to` does not exist.
Failure RenameNoReplace(const std::string& from, const std::string& to);
bool FileExists(const std::string& hostPath);
// Removes a SQLite file with its journal.
void RemoveDatabaseFile(const std::string& hostPath);

}  // namespace oslayer::sqlce
