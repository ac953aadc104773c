// Internal to the stand-in: the accessors of a command (parameter data) or a
// rowset (row data), with their reference counts.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "oslayer/oledb.h"

namespace oslayer::sqlce {

struct Accessor {
    DBACCESSORFLAGS flags = 0;
    std::vector<DBBINDING> bindings;
    DBLENGTH rowSize = 0;
    DBREFCOUNT refs = 1;
};

class AccessorTable {
public:
    // `allowed` is DBACCESSOR_PARAMETERDATA or DBACCESSOR_ROWDATA; row
    // ordinals must lie in 1..columnCount.
    AccessorTable(DBACCESSORFLAGS allowed, DBORDINAL columnCount) : m_allowed(allowed), m_columns(columnCount) {}

    HRESULT Create(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[], DBLENGTH rowSize,
                   HACCESSOR* handle, DBBINDSTATUS status[]);
    HRESULT AddRef(HACCESSOR handle, DBREFCOUNT* refs);
    HRESULT Release(HACCESSOR handle, DBREFCOUNT* refs);
    HRESULT GetBindings(HACCESSOR handle, DBACCESSORFLAGS* flags, DBCOUNTITEM* count, DBBINDING** bindings);
    // A copy, so a concurrent ReleaseAccessor cannot pull it away.
    std::shared_ptr<const Accessor> Find(HACCESSOR handle);

private:
    DBBINDSTATUS Check(const DBBINDING& binding) const;

    std::mutex m_lock;
    DBACCESSORFLAGS m_allowed;
    DBORDINAL m_columns;
    HACCESSOR m_next = 1;
    std::map<HACCESSOR, std::shared_ptr<Accessor>> m_accessors;
};

}  // namespace oslayer::sqlce
