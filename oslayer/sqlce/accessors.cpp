/*
 * Turns arrays of OLE DB bindings into numbered handles and keeps a reference count for each.
 * Create runs the whole array through Check before storing its own copy, so bindings that Find
 * returns later have already passed those tests. The handle map and the counts are shared state
 * under m_lock, and a handle stays valid until Release brings its count to zero. m_allowed, set at
 * construction, ties a table to row data or to parameter data.
 */
#include "sqlce/accessors.h"

#include <cstring>

#include "sqlce/values.h"

namespace oslayer::sqlce {

// The first failed test decides the status. Only row data has an upper ordinal limit here: a
// parameter accessor can be created before any command text is set, so Command::BindParameters
// compares its ordinals with the statement's count.
DBBINDSTATUS AccessorTable::Check(const DBBINDING& b) const {
    if (b.iOrdinal == 0) return DBBINDSTATUS_BADORDINAL;
    if (m_allowed == DBACCESSOR_ROWDATA && b.iOrdinal > m_columns) return DBBINDSTATUS_BADORDINAL;
    if (b.dwPart == 0 || (b.dwPart & ~DWORD(DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS))) return DBBINDSTATUS_BADBINDINFO;
    if (b.wType & (DBTYPE_BYREF | DBTYPE_ARRAY | DBTYPE_VECTOR)) return DBBINDSTATUS_BADBINDINFO;
    if (!IsSupportedBindingType(b.wType)) return DBBINDSTATUS_UNSUPPORTEDCONVERSION;
    if (b.dwMemOwner != DBMEMOWNER_CLIENTOWNED || b.pObject) return DBBINDSTATUS_BADBINDINFO;
    if (m_allowed == DBACCESSOR_ROWDATA && b.eParamIO != DBPARAMIO_NOTPARAM) return DBBINDSTATUS_BADBINDINFO;
    if (m_allowed == DBACCESSOR_PARAMETERDATA && b.eParamIO != DBPARAMIO_INPUT) return DBBINDSTATUS_BADBINDINFO;
    return DBBINDSTATUS_OK;
}

HRESULT AccessorTable::Create(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[], DBLENGTH rowSize,
                              HACCESSOR* handle, DBBINDSTATUS status[]) {
    if (!handle) return E_INVALIDARG;
    *handle = DB_NULL_HACCESSOR;
    if (count > 0 && !bindings) return E_INVALIDARG;
    if (flags & DBACCESSOR_PASSBYREF) return DB_E_BYREFACCESSORNOTSUPPORTED;
    const DBACCESSORFLAGS known = DBACCESSOR_ROWDATA | DBACCESSOR_PARAMETERDATA | DBACCESSOR_OPTIMIZED;
    if ((flags & ~known) || (flags & (DBACCESSOR_ROWDATA | DBACCESSOR_PARAMETERDATA)) != m_allowed)
        return DB_E_BADACCESSORFLAGS;
    if (count == 0) return DB_E_NULLACCESSORNOTSUPPORTED;
    bool bad = false;
    for (DBCOUNTITEM i = 0; i < count; ++i) {
        DBBINDSTATUS s = Check(bindings[i]);
        if (status) status[i] = s;
        bad = bad || s != DBBINDSTATUS_OK;
    }
    if (bad) return DB_E_ERRORSOCCURRED;
    auto accessor = std::make_shared<Accessor>();
    accessor->flags = flags;
    accessor->bindings.assign(bindings, bindings + count);
    // The vector copy is shallow. Clearing these caller-owned pointers keeps Find and GetBindings
    // from handing out addresses that may have died since; pObject is already null after Check.
    for (DBBINDING& b : accessor->bindings) {
        b.pTypeInfo = nullptr;
        b.pBindExt = nullptr;
    }
    accessor->rowSize = rowSize;
    std::lock_guard<std::mutex> lock(m_lock);
    *handle = m_next++;
    m_accessors[*handle] = accessor;
    return S_OK;
}

HRESULT AccessorTable::AddRef(HACCESSOR handle, DBREFCOUNT* refs) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_accessors.find(handle);
    if (it == m_accessors.end()) return DB_E_BADACCESSORHANDLE;
    ++it->second->refs;
    if (refs) *refs = it->second->refs;
    return S_OK;
}

HRESULT AccessorTable::Release(HACCESSOR handle, DBREFCOUNT* refs) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_accessors.find(handle);
    if (it == m_accessors.end()) return DB_E_BADACCESSORHANDLE;
    DBREFCOUNT left = --it->second->refs;
    // Erasing drops only the table's share. An execution that got the accessor from Find keeps it
    // alive until its own shared_ptr goes.
    if (left == 0) m_accessors.erase(it);
    if (refs) *refs = left;
    return S_OK;
}

HRESULT AccessorTable::GetBindings(HACCESSOR handle, DBACCESSORFLAGS* flags, DBCOUNTITEM* count,
                                   DBBINDING** bindings) {
    if (!flags || !count || !bindings) return E_INVALIDARG;
    *count = 0;
    *bindings = nullptr;
    std::shared_ptr<const Accessor> accessor = Find(handle);
    if (!accessor) return DB_E_BADACCESSORHANDLE;
    // Never zero, because Create refuses an empty binding array. The caller owns the block and
    // frees it with CoTaskMemFree.
    size_t bytes = accessor->bindings.size() * sizeof(DBBINDING);
    *bindings = static_cast<DBBINDING*>(CoTaskMemAlloc(bytes));
    if (!*bindings) return E_OUTOFMEMORY;
    std::memcpy(*bindings, accessor->bindings.data(), bytes);
    *count = accessor->bindings.size();
    *flags = accessor->flags;
    return S_OK;
}

std::shared_ptr<const Accessor> AccessorTable::Find(HACCESSOR handle) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_accessors.find(handle);
    if (it == m_accessors.end()) return nullptr;
    return it->second;
}

}  // namespace oslayer::sqlce
