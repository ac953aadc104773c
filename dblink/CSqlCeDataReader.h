// Rows of a business-database rowset, one at a time, in one row buffer laid
// out from the column sizes (length, status, value per column, 8-aligned).
// Getters need the column's exact OLE DB type and give defaults otherwise.
#pragma once

#include <memory>

#include "oslayer/oledb.h"

class CSqlCeDataReader {
public:
    CSqlCeDataReader() = default;
    // Copies share the rowset and the blocks; the accessor and a held row
    // get a reference of their own, so each copy releases its own.
    CSqlCeDataReader(const CSqlCeDataReader& other);
    CSqlCeDataReader& operator=(const CSqlCeDataReader& other);
    ~CSqlCeDataReader();

    // Takes over the caller's reference.
    void SetRowset(IRowset* rowset);
    // Raises _com_error, sqlce_error or std::overflow_error.
    bool Bind();
    // False at the end of the rowset; provider failures raise _com_error.
    bool Read();
    void Close();

    bool IsDBNull(int col) const;
    // Needs capacity of at least the column's size in characters.
    bool GetString(int col, wchar_t* buffer, unsigned capacity) const;
    unsigned char GetByte(int col) const;
    int GetInt(int col) const;
    bool GetBoolean(int col) const;
    __int64 GetInt64(int col) const;
    bool GetDTM(int col, wchar_t* buffer, unsigned capacity) const;
    bool GetGuid(int col, GUID* out) const;
    double GetDouble(int col) const;
    bool GetColumnType(int col, unsigned* type, unsigned* size) const;
    int GetColumnCount() const { return static_cast<int>(m_nColumns); }

private:
    // A block of COM task memory shared between copies.
    using Block = std::shared_ptr<void>;
    static Block MakeBlock(void* p);

    void ReleaseRow();
    void ReleaseHandles();
    void CopyFrom(const CSqlCeDataReader& other);
    const DBBINDING* Binding(int col) const;
    const BYTE* Value(const DBBINDING& b) const;
    DBSTATUS Status(const DBBINDING& b) const;
    template <class T>
    T Fixed(int col, DBTYPE type, T fallback) const;

    IRowset* m_pRowset = nullptr;
    IAccessor* m_pAccessor = nullptr;
    HACCESSOR m_hAccessor = DB_NULL_HACCESSOR;
    DBORDINAL m_nColumns = 0;
    Block m_rowBuffer;
    ULONG m_cbRowBuffer = 0;
    HROW m_hRow = DB_NULL_HROW;
    int m_nRowsHeld = 0;
    Block m_bindings;
};
