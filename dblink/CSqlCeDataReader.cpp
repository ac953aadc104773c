/*
 * Reads a rowset forward, one row at a time, through an accessor that copies each row into a
 * single buffer. SetRowset comes first, then Bind, which lays out the buffer and creates the
 * accessor, then Read for each row; until Bind succeeds, Read returns false. The getters only look
 * into the buffer, at offsets kept in the bindings. At most one row handle is held, and it is
 * released before the next fetch and on Close.
 */
#include "CSqlCeDataReader.h"

#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "oslayer/text.h"
#include "sqlce_error.h"

namespace {
// Rounds up to a multiple of 8: 13 becomes 20 & ~7 = 16, while 16 stays 16.
ULONG Align8(ULONG offset) { return (offset + 7u) & ~7u; }

// Long text and byte columns have no practical declared bound; the row
// buffer is sized from these limits instead (longer values come back cut).
constexpr DBLENGTH kMaxTextChars = 4000;
constexpr DBLENGTH kMaxBytes = 8000;
}  // namespace

// The deleter matches CoTaskMemAlloc, and the last copy that holds the block frees it.
CSqlCeDataReader::Block CSqlCeDataReader::MakeBlock(void* p) { return Block(p, [](void* q) { CoTaskMemFree(q); }); }

CSqlCeDataReader::CSqlCeDataReader(const CSqlCeDataReader& other) { CopyFrom(other); }

CSqlCeDataReader& CSqlCeDataReader::operator=(const CSqlCeDataReader& other) {
    // Without this test, self-assignment would release the references that CopyFrom is about to
    // share.
    if (this != &other) {
        ReleaseRow();
        ReleaseHandles();
        m_rowBuffer.reset();
        m_bindings.reset();
        if (m_pAccessor) m_pAccessor->Release();
        if (m_pRowset) m_pRowset->Release();
        m_pAccessor = nullptr;
        m_pRowset = nullptr;
        CopyFrom(other);
    }
    return *this;
}

// Overwrites the members without releasing them, so the object must hold nothing yet. Row buffer
// and fetch position are shared: a Read through one copy replaces the values the other one
// returns.
void CSqlCeDataReader::CopyFrom(const CSqlCeDataReader& other) {
    m_pRowset = other.m_pRowset;
    m_pAccessor = other.m_pAccessor;
    if (m_pRowset) m_pRowset->AddRef();
    if (m_pAccessor) m_pAccessor->AddRef();
    m_hAccessor = other.m_hAccessor;
    if (m_hAccessor != DB_NULL_HACCESSOR && m_pAccessor) m_pAccessor->AddRefAccessor(m_hAccessor, nullptr);
    m_nColumns = other.m_nColumns;
    m_rowBuffer = other.m_rowBuffer;
    m_cbRowBuffer = other.m_cbRowBuffer;
    m_bindings = other.m_bindings;
    m_hRow = other.m_hRow;
    m_nRowsHeld = other.m_nRowsHeld;
    if (m_nRowsHeld && m_pRowset) m_pRowset->AddRefRows(1, &m_hRow, nullptr, nullptr);
}

CSqlCeDataReader::~CSqlCeDataReader() {
    // ReleaseRow can raise, which a destructor must not pass on; the remaining references are
    // released regardless.
    try {
        ReleaseRow();
    } catch (...) {
    }
    ReleaseHandles();
    m_rowBuffer.reset();
    m_bindings.reset();
    if (m_pAccessor) m_pAccessor->Release();
    if (m_pRowset) m_pRowset->Release();
}

// Close drops the old bindings and buffer as well, so Bind has to run again for the new rowset.
void CSqlCeDataReader::SetRowset(IRowset* rowset) {
    Close();
    m_pRowset = rowset;
}

void CSqlCeDataReader::ReleaseRow() {
    if (!m_nRowsHeld || !m_pRowset) return;
    // Cleared before the call, so a failed release is not tried again by Close or the destructor.
    m_nRowsHeld = 0;
    HRESULT hr = m_pRowset->ReleaseRows(1, &m_hRow, nullptr, nullptr, nullptr);
    if (FAILED(hr)) _com_issue_errorex(hr, m_pRowset, IID_IRowset);
}

void CSqlCeDataReader::ReleaseHandles() {
    // The handle belongs to the accessor object, so this has to run before m_pAccessor is
    // released.
    if (m_hAccessor != DB_NULL_HACCESSOR && m_pAccessor) m_pAccessor->ReleaseAccessor(m_hAccessor, nullptr);
    m_hAccessor = DB_NULL_HACCESSOR;
}

void CSqlCeDataReader::Close() {
    ReleaseRow();
    ReleaseHandles();
    m_cbRowBuffer = 0;
    m_nColumns = 0;
    m_rowBuffer.reset();
    m_bindings.reset();
    if (m_pAccessor) m_pAccessor->Release();
    if (m_pRowset) m_pRowset->Release();
    m_pAccessor = nullptr;
    m_pRowset = nullptr;
}

// Builds one binding per column, creates the accessor from them and allocates the zeroed row
// buffer. Returns false only when there is no rowset; other failures raise.
bool CSqlCeDataReader::Bind() {
    if (!m_pRowset) return false;
    IColumnsInfo* columnsInfo = nullptr;
    HRESULT hr = m_pRowset->QueryInterface(IID_IColumnsInfo, reinterpret_cast<void**>(&columnsInfo));
    if (FAILED(hr)) _com_issue_errorex(hr, m_pRowset, IID_IColumnsInfo);
    DBORDINAL count = 0;
    DBCOLUMNINFO* info = nullptr;
    OLECHAR* strings = nullptr;
    hr = columnsInfo->GetColumnInfo(&count, &info, &strings);
    // The column names lie in this block, so only the numeric fields of info may be used from here
    // on.
    CoTaskMemFree(strings);
    if (FAILED(hr)) {
        CoTaskMemFree(info);
        // The exception is built from the interface, so this comes before its release.
        sqlce_error e(hr, columnsInfo, IID_IColumnsInfo);
        columnsInfo->Release();
        throw e;
    }
    columnsInfo->Release();

    // A rowset without columns still gets one entry, so a null result means that memory ran out.
    auto* bindings = static_cast<DBBINDING*>(CoTaskMemAlloc((count ? count : 1) * sizeof(DBBINDING)));
    if (!bindings) {
        CoTaskMemFree(info);
        throw std::overflow_error("");
    }
    std::memset(bindings, 0, (count ? count : 1) * sizeof(DBBINDING));
    ULONG offset = 0;
    for (DBORDINAL i = 0; i < count; ++i) {
        const DBCOLUMNINFO& c = info[i];
        DBBINDING& b = bindings[i];
        b.iOrdinal = c.iOrdinal;
        b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
        // Each column takes 4 bytes for length, 4 for status, then its value. A 4-byte integer
        // first has its value at 8 and ends at 12, so the next column starts at 16. If that is
        // text of 10 characters, its value is at 24, takes (10 + 1) * 2 = 22 bytes and ends at 46,
        // and the third column starts at 48.
        b.obLength = offset;
        b.obStatus = offset + 4;
        b.obValue = offset + 8;
        b.wType = c.wType;
        b.bPrecision = c.bPrecision;
        b.bScale = c.bScale;
        if (c.wType == DBTYPE_WSTR)
            b.cbMaxLen = static_cast<DBLENGTH>((std::min(c.ulColumnSize, kMaxTextChars) + 1) * sizeof(wchar_t));
        else
            b.cbMaxLen = std::min(c.ulColumnSize, kMaxBytes);
        b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
        offset = Align8(static_cast<ULONG>(b.obValue + b.cbMaxLen));
    }
    CoTaskMemFree(info);
    // The block gets its owner before the calls below, which can raise.
    m_bindings = MakeBlock(bindings);
    m_cbRowBuffer = offset;

    hr = m_pRowset->QueryInterface(IID_IAccessor, reinterpret_cast<void**>(&m_pAccessor));
    if (FAILED(hr)) _com_issue_errorex(hr, m_pRowset, IID_IAccessor);
    hr = m_pAccessor->CreateAccessor(DBACCESSOR_ROWDATA, count, bindings, 0, &m_hAccessor, nullptr);
    if (FAILED(hr)) {
        // Keeps ReleaseHandles from releasing an accessor that was never created.
        m_hAccessor = DB_NULL_HACCESSOR;
        _com_issue_errorex(hr, m_pAccessor, IID_IAccessor);
    }
    // At least 8 bytes even without columns, because Read takes a null buffer to mean that Bind
    // has not run.
    void* buffer = CoTaskMemAlloc(m_cbRowBuffer ? m_cbRowBuffer : 8);
    if (!buffer) throw std::overflow_error("");
    std::memset(buffer, 0, m_cbRowBuffer ? m_cbRowBuffer : 8);
    m_rowBuffer = MakeBlock(buffer);
    // Set last: Binding refuses every index while the count is 0, so a binding it returns implies
    // that the row buffer exists.
    m_nColumns = count;
    return true;
}

bool CSqlCeDataReader::Read() {
    if (!m_pRowset || !m_rowBuffer) return false;
    ReleaseRow();
    DBCOUNTITEM obtained = 0;
    // Passing the address of an existing array makes the provider store the handle in m_hRow
    // instead of allocating an array.
    HROW* rows = &m_hRow;
    HRESULT hr = m_pRowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &obtained, &rows);
    if (FAILED(hr)) _com_issue_errorex(hr, m_pRowset, IID_IRowset);
    if (hr == DB_S_ENDOFROWSET || obtained == 0) return false;
    m_nRowsHeld = 1;
    // Clears the previous row, so a shorter value is not followed by remains of a longer one. This
    // happens only once a row was fetched; after the end the buffer keeps the last row.
    std::memset(m_rowBuffer.get(), 0, m_cbRowBuffer);
    hr = m_pRowset->GetData(m_hRow, m_hAccessor, m_rowBuffer.get());
    if (FAILED(hr)) {
        m_nRowsHeld = 0;
        // Released directly rather than through ReleaseRow, which could raise and hide the GetData
        // error.
        m_pRowset->ReleaseRows(1, &m_hRow, nullptr, nullptr, nullptr);
        _com_issue_errorex(hr, m_pRowset, IID_IRowset);
    }
    return true;
}

// Columns count from 0 in the order GetColumnInfo gave them. Null means no such column, and each
// getter turns that into its default or false.
const DBBINDING* CSqlCeDataReader::Binding(int col) const {
    if (col < 0 || static_cast<DBORDINAL>(col) >= m_nColumns || !m_bindings) return nullptr;
    return static_cast<const DBBINDING*>(m_bindings.get()) + col;
}

const BYTE* CSqlCeDataReader::Value(const DBBINDING& b) const {
    return static_cast<const BYTE*>(m_rowBuffer.get()) + b.obValue;
}

DBSTATUS CSqlCeDataReader::Status(const DBBINDING& b) const {
    DBSTATUS status;
    std::memcpy(&status, static_cast<const BYTE*>(m_rowBuffer.get()) + b.obStatus, sizeof status);
    return status;
}

// Converts nothing: GetInt on a DBTYPE_I2 column gives the fallback. The status is not looked at,
// so only IsDBNull tells a null from a stored zero.
template <class T>
T CSqlCeDataReader::Fixed(int col, DBTYPE type, T fallback) const {
    const DBBINDING* b = Binding(col);
    if (!b || b->wType != type || b->cbMaxLen < sizeof(T)) return fallback;
    T value;
    std::memcpy(&value, Value(*b), sizeof value);
    return value;
}

// A column that does not exist also counts as null.
bool CSqlCeDataReader::IsDBNull(int col) const {
    const DBBINDING* b = Binding(col);
    return !b || Status(*b) == DBSTATUS_S_ISNULL;
}

bool CSqlCeDataReader::GetString(int col, wchar_t* buffer, unsigned capacity) const {
    const DBBINDING* b = Binding(col);
    if (!b || !buffer) return false;
    // Capacity is checked against the column's width, not the value's length: text of 10
    // characters needs 11, even for a value of two. On a mismatch the caller gets an empty string
    // if there is room for one.
    size_t chars = b->cbMaxLen / sizeof(wchar_t);
    if (b->wType != DBTYPE_WSTR || capacity < chars || chars == 0) {
        if (capacity > 0) buffer[0] = L'\0';
        return false;
    }
    std::memcpy(buffer, Value(*b), chars * sizeof(wchar_t));
    buffer[chars - 1] = L'\0';
    return true;
}

unsigned char CSqlCeDataReader::GetByte(int col) const { return Fixed<unsigned char>(col, DBTYPE_UI1, 0); }

int CSqlCeDataReader::GetInt(int col) const { return Fixed<LONG>(col, DBTYPE_I4, 0); }

// VARIANT_BOOL stores true as -1, hence the comparison with 0 rather than 1.
bool CSqlCeDataReader::GetBoolean(int col) const { return Fixed<SHORT>(col, DBTYPE_BOOL, 0) != 0; }

__int64 CSqlCeDataReader::GetInt64(int col) const { return Fixed<__int64>(col, DBTYPE_I8, 0); }

bool CSqlCeDataReader::GetDTM(int col, wchar_t* buffer, unsigned capacity) const {
    const DBBINDING* b = Binding(col);
    // The text has 19 characters, so 20 with its terminator. Unlike GetString, a refusal leaves
    // the buffer untouched.
    if (!b || !buffer || capacity < 20 || b->wType != DBTYPE_DBTIMESTAMP || b->cbMaxLen < sizeof(DBTIMESTAMP))
        return false;
    DBTIMESTAMP ts;
    std::memcpy(&ts, Value(*b), sizeof ts);
    std::swprintf(buffer, capacity, L"%04d-%02d-%02d %02d:%02d:%02d", ts.year, ts.month, ts.day, ts.hour, ts.minute,
                  ts.second);
    return true;
}

bool CSqlCeDataReader::GetGuid(int col, GUID* out) const {
    const DBBINDING* b = Binding(col);
    if (!b || !out || b->wType != DBTYPE_GUID || b->cbMaxLen < sizeof(GUID)) return false;
    std::memcpy(out, Value(*b), sizeof(GUID));
    return true;
}

double CSqlCeDataReader::GetDouble(int col) const {
    const DBBINDING* b = Binding(col);
    if (!b) return 0.0;
    if (b->wType == DBTYPE_R8) return Fixed<double>(col, DBTYPE_R8, 0.0);
    // Currency is a 64-bit integer scaled by 10000: a stored 123400 gives 12.34.
    if (b->wType == DBTYPE_CY) return static_cast<double>(Fixed<__int64>(col, DBTYPE_CY, 0)) / 10000.0;
    return 0.0;
}

bool CSqlCeDataReader::GetColumnType(int col, unsigned* type, unsigned* size) const {
    const DBBINDING* b = Binding(col);
    if (!b) return false;
    if (type) *type = b->wType;
    // Text size is in characters and includes the terminator, which makes it the capacity
    // GetString needs; other types report bytes.
    if (size) *size = b->wType == DBTYPE_WSTR ? b->cbMaxLen / sizeof(wchar_t) : b->cbMaxLen;
    return true;
}
