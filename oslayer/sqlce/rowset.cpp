// Rowsets: the rows of a query, fetched forward one batch at a time.
#include <algorithm>
#include <cstring>
#include <cwctype>

#include "sqlce/hooks.h"
#include "sqlce/provider.h"

namespace oslayer::sqlce {

// The held table and the accessors take their sizes from the members, since the parameters have
// been moved from by then; m_rows and m_columns must therefore be declared ahead of m_held and
// m_accessors. m_held starts with a zero reference count for each row.
Rowset::Rowset(Command* command, std::vector<ResultColumn> columns, std::vector<Row> rows)
    : m_command(com::ComPtr<Command>::AddRefed(command)),
      m_columns(std::move(columns)),
      m_rows(std::move(rows)),
      m_held(m_rows.size(), 0),
      m_accessors(DBACCESSOR_ROWDATA, m_columns.size()) {}

HRESULT Rowset::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown gives the same pointer as IRowset on every call, which COM needs so that callers
    // can tell whether two interfaces belong to one object.
    if (riid == IID_IUnknown || riid == IID_IRowset) return Hand(static_cast<IRowset*>(this), ppv);
    if (riid == IID_IAccessor) return Hand(static_cast<IAccessor*>(this), ppv);
    if (riid == IID_IColumnsInfo) return Hand(static_cast<IColumnsInfo*>(this), ppv);
    if (riid == IID_ISupportErrorInfo) return Hand(static_cast<ISupportErrorInfo*>(this), ppv);
    return E_NOINTERFACE;
}

HRESULT Rowset::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IID_IRowset || riid == IID_IAccessor || riid == IID_IColumnsInfo ? S_OK : S_FALSE;
}

// Hands out the next rows as handles, each with one reference that must be given back through
// ReleaseRows before another fetch. A handle is the row's index in m_rows plus one, so 0 is never
// a row. The values stay in m_rows until GetData copies them out.
HRESULT Rowset::GetNextRows(HCHAPTER hReserved, DBROWOFFSET lRowsOffset, DBROWCOUNT cRows,
                            DBCOUNTITEM* pcRowsObtained, HROW** prghRows) {
    ClearFailure();
    if (!pcRowsObtained || !prghRows) return E_INVALIDARG;
    *pcRowsObtained = 0;
    if (hReserved != DB_NULL_HCHAPTER) return PostFailure(DB_E_BADCHAPTER, L"The rowset has no chapters.", IID_IRowset);
    HRESULT injected = TakeInjectedFailure(Hook::Fetch);
    if (FAILED(injected)) return PostFailure(injected, L"injected failure", IID_IRowset);
    if (lRowsOffset < 0)
        return PostFailure(DB_E_CANTSCROLLBACKWARDS, L"The rowset reads forward only.", IID_IRowset);
    if (cRows < 0) return PostFailure(DB_E_CANTFETCHBACKWARDS, L"The rowset reads forward only.", IID_IRowset);
    std::lock_guard<std::mutex> lock(m_lock);
    // Asking for no rows succeeds before the position moves, so an offset given with it has no
    // effect and held rows are no obstacle.
    if (cRows == 0) return S_OK;
    if (m_heldCount > 0)
        return PostFailure(DB_E_ROWSNOTRELEASED, L"The rows fetched before must be released first.", IID_IRowset);
    // The skip stops at the end: with 10 rows, m_next at 8 and an offset of 5, m_next becomes 10,
    // count is 0 and the end is reported.
    m_next = std::min(m_rows.size(), m_next + static_cast<size_t>(lRowsOffset));
    size_t count = std::min(m_rows.size() - m_next, static_cast<size_t>(cRows));
    if (count == 0) return DB_S_ENDOFROWSET;
    // A null array is allocated here for the caller to free with CoTaskMemFree; an array passed in
    // must have room for cRows handles.
    if (!*prghRows) {
        *prghRows = static_cast<HROW*>(CoTaskMemAlloc(count * sizeof(HROW)));
        if (!*prghRows) return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < count; ++i) {
        (*prghRows)[i] = static_cast<HROW>(m_next + 1);
        // Plain assignment is enough, because m_heldCount was 0 and so no row had a reference
        // left.
        m_held[m_next] = 1;
        ++m_next;
    }
    m_heldCount += count;
    *pcRowsObtained = count;
    // A short batch still delivers its rows: asking for 5 with 3 left gives 3 handles together
    // with DB_S_ENDOFROWSET.
    return count < static_cast<size_t>(cRows) ? DB_S_ENDOFROWSET : S_OK;
}

// Changes the counts for AddRefRows and ReleaseRows under one lock for the whole array. A bad
// handle does not stop the loop: it is marked in rgRowStatus, if given, and the others are still
// changed. m_heldCount counts rows with a nonzero entry in m_held, not references.
HRESULT Rowset::ChangeRowRefs(DBCOUNTITEM cRows, const HROW rghRows[], DBREFCOUNT rgRefCounts[],
                              DBROWSTATUS rgRowStatus[], bool add) {
    if (cRows > 0 && !rghRows) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    DBCOUNTITEM bad = 0;
    for (DBCOUNTITEM i = 0; i < cRows; ++i) {
        HROW h = rghRows[i];
        // The range test has to come first, as it guards the index into m_held. A row whose count
        // has fallen to 0 is invalid for adding too, so a released row comes back only through a
        // new fetch.
        bool valid = h >= 1 && h <= m_rows.size() && m_held[h - 1] > 0;
        DBREFCOUNT refs = 0;
        if (valid) {
            if (add) {
                refs = ++m_held[h - 1];
            } else {
                refs = --m_held[h - 1];
                // The row leaves the held total with its last reference. Releasing handles {1, 1}
                // when row 1 has one reference succeeds for the first entry and marks the second
                // invalid, so the call returns DB_S_ERRORSOCCURRED.
                if (refs == 0) --m_heldCount;
            }
        } else {
            ++bad;
        }
        if (rgRefCounts) rgRefCounts[i] = refs;
        if (rgRowStatus) rgRowStatus[i] = valid ? DBROWSTATUS_S_OK : DBROWSTATUS_E_INVALID;
    }
    if (bad == 0) return S_OK;
    return bad == cRows ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

HRESULT Rowset::AddRefRows(DBCOUNTITEM cRows, const HROW rghRows[], DBREFCOUNT rgRefCounts[],
                           DBROWSTATUS rgRowStatus[]) {
    return ChangeRowRefs(cRows, rghRows, rgRefCounts, rgRowStatus, true);
}

HRESULT Rowset::ReleaseRows(DBCOUNTITEM cRows, const HROW rghRows[], DBROWOPTIONS[], DBREFCOUNT rgRefCounts[],
                            DBROWSTATUS rgRowStatus[]) {
    return ChangeRowRefs(cRows, rghRows, rgRefCounts, rgRowStatus, false);
}

HRESULT Rowset::RestartPosition(HCHAPTER hReserved) {
    if (hReserved != DB_NULL_HCHAPTER) return DB_E_BADCHAPTER;
    std::lock_guard<std::mutex> lock(m_lock);
    // Handles are reused after a restart, so rows still held would clash with the references
    // GetNextRows sets. The query is not run again; the same m_rows are read from the start.
    if (m_heldCount > 0) return DB_E_ROWSNOTRELEASED;
    m_next = 0;
    return S_OK;
}

HRESULT Rowset::GetData(HROW hRow, HACCESSOR hAccessor, void* pData) {
    ClearFailure();
    // The shared pointer keeps the bindings alive through this call even if the accessor is
    // released meanwhile.
    std::shared_ptr<const Accessor> accessor = m_accessors.Find(hAccessor);
    if (!accessor) return PostFailure(DB_E_BADACCESSORHANDLE, L"The row accessor is not valid.", IID_IRowset);
    if (!pData) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    if (hRow < 1 || hRow > m_rows.size() || m_held[hRow - 1] == 0)
        return PostFailure(DB_E_BADROWHANDLE, L"The row is not held.", IID_IRowset);
    const Row& row = m_rows[hRow - 1];
    size_t errors = 0, warnings = 0;
    for (const DBBINDING& b : accessor->bindings) {
        // Ordinals count from 1, so ordinal 3 reads row[2]; a binding's ordinal must lie between 1
        // and the number of columns.
        size_t column = b.iOrdinal - 1;
        DBSTATUS status = WriteValue(row[column], m_columns[column].type, b, static_cast<BYTE*>(pData));
        if (status == DBSTATUS_S_TRUNCATED) ++warnings;
        else if (status != DBSTATUS_S_OK && status != DBSTATUS_S_ISNULL) ++errors;
    }
    if (errors == 0 && warnings == 0) return S_OK;
    // The call fails only when every binding failed. With 3 bindings, 3 errors fail it, while 2
    // errors and 1 truncation give DB_S_ERRORSOCCURRED. An accessor without bindings has already
    // returned S_OK above.
    if (errors == accessor->bindings.size()) {
        return PostFailure(DB_E_ERRORSOCCURRED, L"No column of the row could be converted.", IID_IRowset);
    }
    return DB_S_ERRORSOCCURRED;
}

HRESULT Rowset::AddRefAccessor(HACCESSOR h, DBREFCOUNT* refs) { return m_accessors.AddRef(h, refs); }

HRESULT Rowset::CreateAccessor(DBACCESSORFLAGS flags, DBCOUNTITEM count, const DBBINDING bindings[],
                               DBLENGTH rowSize, HACCESSOR* handle, DBBINDSTATUS status[]) {
    ClearFailure();
    HRESULT hr = m_accessors.Create(flags, count, bindings, rowSize, handle, status);
    if (FAILED(hr)) return PostFailure(hr, L"The row accessor cannot be created.", IID_IAccessor);
    return hr;
}

HRESULT Rowset::GetBindings(HACCESSOR h, DBACCESSORFLAGS* flags, DBCOUNTITEM* count, DBBINDING** bindings) {
    return m_accessors.GetBindings(h, flags, count, bindings);
}

HRESULT Rowset::ReleaseAccessor(HACCESSOR h, DBREFCOUNT* refs) { return m_accessors.Release(h, refs); }

HRESULT Rowset::GetColumnInfo(DBORDINAL* pcColumns, DBCOLUMNINFO** prgInfo, OLECHAR** ppStringsBuffer) {
    ClearFailure();
    if (!pcColumns || !prgInfo || !ppStringsBuffer) return E_INVALIDARG;
    *pcColumns = 0;
    *prgInfo = nullptr;
    *ppStringsBuffer = nullptr;
    size_t chars = 0;
    // The names share one buffer, each with its terminator: "uuid" and "headinf" need 5 + 8 = 13
    // characters.
    for (const ResultColumn& c : m_columns) chars += c.name.size() + 1;
    auto* info = static_cast<DBCOLUMNINFO*>(CoTaskMemAlloc(m_columns.size() * sizeof(DBCOLUMNINFO)));
    auto* names = static_cast<OLECHAR*>(CoTaskMemAlloc(chars * sizeof(OLECHAR)));
    if (!info || !names) {
        // Either allocation may be the one that failed; CoTaskMemFree accepts null, so both are
        // passed.
        CoTaskMemFree(info);
        CoTaskMemFree(names);
        return E_OUTOFMEMORY;
    }
    OLECHAR* p = names;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const ResultColumn& c = m_columns[i];
        std::memcpy(p, c.name.c_str(), (c.name.size() + 1) * sizeof(OLECHAR));
        DBCOLUMNINFO& d = info[i];
        // The memory comes uninitialized, so the fields not set below must be cleared first.
        d = DBCOLUMNINFO{};
        d.pwszName = p;
        d.iOrdinal = i + 1;
        d.dwFlags = c.flags;
        d.ulColumnSize = c.type.size;
        d.wType = c.type.type;
        d.bPrecision = c.type.precision;
        d.bScale = c.type.scale;
        d.columnid.eKind = DBKIND_NAME;
        // Both name pointers lead into the shared buffer, so the caller must keep that buffer for
        // as long as it uses the column infos, and frees the two blocks separately.
        d.columnid.uName.pwszName = p;
        p += c.name.size() + 1;
    }
    *pcColumns = m_columns.size();
    *prgInfo = info;
    *ppStringsBuffer = names;
    return S_OK;
}

HRESULT Rowset::MapColumnIDs(DBORDINAL cColumnIDs, const DBID rgColumnIDs[], DBORDINAL rgColumns[]) {
    if (cColumnIDs > 0 && (!rgColumnIDs || !rgColumns)) return E_INVALIDARG;
    DBORDINAL bad = 0;
    for (DBORDINAL i = 0; i < cColumnIDs; ++i) {
        const DBID& id = rgColumnIDs[i];
        // This value marks a column as not found and is counted below; it cannot be a real
        // ordinal, since those run from 1 to the number of columns.
        rgColumns[i] = ~DBORDINAL(0);
        bool named = id.eKind == DBKIND_NAME || id.eKind == DBKIND_GUID_NAME || id.eKind == DBKIND_PGUID_NAME;
        if (named && id.uName.pwszName) {
            for (size_t c = 0; c < m_columns.size(); ++c) {
                const std::wstring& name = m_columns[c].name;
                const wchar_t* given = id.uName.pwszName;
                // Equal lengths are required first, which keeps std::equal from reading past the
                // end of the given name. Case is ignored, so "UUID" finds "uuid", and the first
                // matching column wins.
                if (name.size() == std::wcslen(given) &&
                    std::equal(name.begin(), name.end(), given,
                               [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); })) {
                    rgColumns[i] = c + 1;
                    break;
                }
            }
        }
        if (rgColumns[i] == ~DBORDINAL(0)) ++bad;
    }
    if (bad == 0) return S_OK;
    return bad == cColumnIDs ? DB_E_ERRORSOCCURRED : DB_S_ERRORSOCCURRED;
}

}  // namespace oslayer::sqlce
