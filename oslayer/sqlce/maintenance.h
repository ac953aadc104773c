// Internal to the stand-in: compacting and repairing a database file into a
// new file. The source is only read; the destination appears only complete.
#pragma once

#include <string>

#include "sqlce/errors.h"

namespace oslayer::sqlce {

Failure CompactDatabaseFile(const std::string& source, const std::wstring& sourcePassword,
                            const std::string& destination, const std::wstring& destinationPassword);

// Copies every table row that can still be read, then the indexes, views and
// triggers that can be rebuilt.
Failure RepairDatabaseFile(const std::string& source, const std::wstring& sourcePassword,
                           const std::string& destination, const std::wstring& destinationPassword);

}  // namespace oslayer::sqlce
