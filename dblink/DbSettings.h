// Settings of DbLink.
#pragma once

#include <string>

namespace dblink {
// The password of the two databases: TERMINAL_DB_PASSWORD when set, else
// "zq", with which existing business databases are protected. Kept out of
// every file, so no setting file ever holds it in the clear.
std::wstring DatabasePassword();
}  // namespace dblink
