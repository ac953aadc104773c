// A small OLE DB consumer for the tests: it reaches the provider the way the
// database access of the system does (property sets, sessions, parameter and
// row accessors laid out as status/length/value slots, error records).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "oslayer/com.h"
#include "oslayer/oledb.h"
#include "oslayer/sqlce.h"

namespace sqlcetest {

// Owning interface pointer.
template <class T>
class Ptr {
public:
    Ptr() = default;
    // A copy shares the object and takes a reference of its own.
    Ptr(const Ptr& o) : m_p(o.m_p) {
        if (m_p) m_p->AddRef();
    }
    // The by-value parameter already owns a reference. After the swap it carries the old pointer
    // and releases it on return, which also makes self-assignment harmless.
    Ptr& operator=(Ptr o) {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~Ptr() { Reset(); }
    // The member is cleared before Release runs, so a later Reset or the destructor finds null and
    // doesn't release twice.
    void Reset() {
        if (m_p) std::exchange(m_p, nullptr)->Release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For calls that return an interface through a pointer argument. The held reference is dropped
    // first, even if the call then fails, and the new one arrives already counted, so there is no
    // AddRef.
    T** out() {
        Reset();
        return &m_p;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    // The cast isn't checked: the IID passed in the same call must be the one of T, or the pointer
    // is used as the wrong interface.
    IUnknown** outUnknown() { return reinterpret_cast<IUnknown**>(out()); }
    template <class U>
    Ptr<U> As(REFIID iid) const {
        // Stays null when this pointer is null or the object lacks the interface, so callers can
        // test the result. The iid has to belong to U.
        Ptr<U> other;
        if (m_p) m_p->QueryInterface(iid, other.outVoid());
        return other;
    }

private:
    T* m_p = nullptr;
};

// COM for the test's thread.
class ComScope {
public:
    // S_FALSE, returned when COM is already initialized on the thread, counts as success and still
    // needs its CoUninitialize. Declare a ComScope before any interface pointers so that it is
    // destroyed after them.
    ComScope() { EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    ~ComScope() { CoUninitialize(); }
};

// The default of the create and open helpers, so tests that don't care about passwords agree on
// one.
inline const wchar_t* kPassword = L"zq";

// The length is passed explicitly, so no terminator is searched for. The caller frees the result
// with SysFreeString.
inline BSTR Bstr(const std::wstring& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

// Path A.sdf and password zq give: Data Source='A.sdf'; SSCE:Database Password='zq'; The values
// are put between single quotes unchanged, so they must not contain one themselves.
inline std::wstring ConnectionText(const std::wstring& path, const std::wstring& password, bool exclusive = false) {
    std::wstring text = L"Data Source='" + path + L"'; SSCE:Database Password='" + password + L"'";
    text += exclusive ? L" ;ssce: mode=Exclusive;" : L";";
    return text;
}

inline Ptr<ISSCEEngine> Engine() {
    Ptr<ISSCEEngine> engine;
    // A failed creation is recorded as a test failure and leaves the returned pointer null.
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SSCEEngine, nullptr, CLSCTX_INPROC_SERVER, IID_ISSCEEngine,
                                     engine.outVoid()));
    return engine;
}

inline HRESULT CreateDatabase(const std::wstring& path, const std::wstring& password = kPassword) {
    Ptr<ISSCEEngine> engine = Engine();
    BSTR text = Bstr(ConnectionText(path, password));
    // The result is returned unchecked, since some tests expect the creation to be refused.
    HRESULT hr = engine->CreateDatabase(text);
    SysFreeString(text);
    return hr;
}

// The first error description the thread's error object holds, walked
// through ISupportErrorInfo and IErrorRecords.
inline std::wstring ErrorText(IUnknown* failing, REFIID iid) {
    Ptr<ISupportErrorInfo> support;
    // The bracketed texts name the step at which the walk stopped, so a failed comparison shows
    // why no description was found.
    if (!failing || FAILED(failing->QueryInterface(IID_ISupportErrorInfo, support.outVoid()))) return L"<no support>";
    if (support->InterfaceSupportsErrorInfo(iid) != S_OK) return L"<not supported>";
    Ptr<IErrorInfo> info;
    // Compared with S_OK because S_FALSE, a success code, means there is no error object. The call
    // also takes the object off the thread, so a second ErrorText finds nothing until another
    // error is set.
    if (GetErrorInfo(0, info.out()) != S_OK) return L"<no error info>";
    Ptr<IErrorRecords> records = info.As<IErrorRecords>(IID_IErrorRecords);
    if (!records) return L"<no records>";
    ULONG count = 0;
    records->GetRecordCount(&count);
    for (ULONG i = 0; i < count; ++i) {
        Ptr<IErrorInfo> record;
        if (FAILED(records->GetErrorInfo(i, 0, record.out()))) continue;
        BSTR description = nullptr;
        record->GetDescription(&description);
        // A null description becomes an empty string, and the loop goes on to the next record.
        // SysFreeString accepts null.
        std::wstring text(description ? description : L"");
        SysFreeString(description);
        if (!text.empty()) return text;
    }
    // Empty means that records were present but none gave a description.
    return L"";
}

// Opens a data source with the two property sets in one call.
inline HRESULT OpenDataSource(const std::wstring& path, const std::wstring& password, Ptr<IDBInitialize>& out) {
    HRESULT hr = CoCreateInstance(CLSID_SQLSERVERCE, nullptr, CLSCTX_INPROC_SERVER, IID_IDBInitialize, out.outVoid());
    if (FAILED(hr)) return hr;
    // The properties have to be in place before Initialize, which uses them to open the file.
    Ptr<IDBProperties> properties = out.As<IDBProperties>(IID_IDBProperties);
    DBPROP init[1] = {};
    init[0].dwPropertyID = DBPROP_INIT_DATASOURCE;
    init[0].dwOptions = DBPROPOPTIONS_REQUIRED;
    init[0].colid = DB_NULLID;
    init[0].vValue.vt = VT_BSTR;
    init[0].vValue.bstrVal = Bstr(path);
    DBPROP ssce[2] = {};
    ssce[0].dwPropertyID = DBPROP_SSCE_DBPASSWORD;
    ssce[0].dwOptions = DBPROPOPTIONS_REQUIRED;
    ssce[0].vValue.vt = VT_BSTR;
    ssce[0].vValue.bstrVal = Bstr(password);
    ssce[1].dwPropertyID = DBPROP_SSCE_LOCK_TIMEOUT;
    ssce[1].dwOptions = DBPROPOPTIONS_REQUIRED;
    ssce[1].vValue.vt = VT_I4;
    ssce[1].vValue.lVal = 10;
    // Each set gives its array, the number of entries and the property set's GUID. A new property
    // needs a larger array and a matching count here.
    DBPROPSET sets[2] = {{init, 1, DBPROPSET_DBINIT}, {ssce, 2, DBPROPSET_SSCE_DBINIT}};
    hr = properties->SetProperties(2, sets);
    // Frees the two strings before the result is checked, so a failure doesn't leak them. The
    // timeout is a plain integer and needs no clearing.
    VariantClear(&init[0].vValue);
    VariantClear(&ssce[0].vValue);
    if (FAILED(hr)) return hr;
    // If this fails, out still holds the data source object, only not initialized.
    return out->Initialize();
}

// One parameter of a statement, recorded like the system's parameter store.
struct Param {
    DBTYPE type;
    // Bytes reserved for the value in the parameter buffer; for text this includes the terminator.
    DBLENGTH size;
    std::vector<BYTE> value;  // empty: NULL
};

// Copies the raw bytes without conversion, so T must have the size that type implies, such as
// int32_t for DBTYPE_I4.
template <class T>
Param Scalar(DBTYPE type, T v) {
    Param p{type, sizeof v, std::vector<BYTE>(sizeof v)};
    std::memcpy(p.value.data(), &v, sizeof v);
    return p;
}
inline Param Text(const wchar_t* s) {
    if (!s) return Param{DBTYPE_WSTR, sizeof(wchar_t), {}};
    size_t bytes = std::wcslen(s) * sizeof(wchar_t);
    // The value holds the characters alone while the size leaves room for a terminator: "ab"
    // stores two characters and reserves three. An empty string stores no bytes, which Run sends
    // as NULL, just like a null pointer.
    Param p{DBTYPE_WSTR, static_cast<DBLENGTH>(bytes + sizeof(wchar_t)), std::vector<BYTE>(bytes)};
    std::memcpy(p.value.data(), s, bytes);
    return p;
}
// Even a NULL needs a type and size, because Run reserves its slot from them.
inline Param Null(DBTYPE type, DBLENGTH size) { return Param{type, size, {}}; }

// A rowset read into text form, with its column information.
struct Result {
    // Stands until Query stores the outcome of the statement or of reading its rows.
    HRESULT hr = E_FAIL;
    std::wstring error;
    std::vector<DBCOLUMNINFO> columns;  // names cleared
    std::vector<std::wstring> names;
    std::vector<std::vector<BYTE>> rows;  // the row buffer per row
    // One per column, in the order of columns; the accessors below use the offsets to find a field
    // in a row's bytes.
    std::vector<DBBINDING> bindings;
    // Holds the result for the last row read only; each row overwrites it.
    HRESULT lastGetData = S_OK;

    // Row and column count from 0 and aren't checked. memcpy is used so that the read needs no
    // alignment.
    DBSTATUS Status(size_t row, size_t col) const {
        DBSTATUS s;
        std::memcpy(&s, rows[row].data() + bindings[col].obStatus, sizeof s);
        return s;
    }
    DBLENGTH Length(size_t row, size_t col) const {
        DBLENGTH l;
        std::memcpy(&l, rows[row].data() + bindings[col].obLength, sizeof l);
        return l;
    }
    // Takes the bytes as they are: T must match the column's wType in size and meaning. Check
    // Status first where NULL is possible, since the value then says nothing.
    template <class T>
    T Get(size_t row, size_t col) const {
        T v;
        std::memcpy(&v, rows[row].data() + bindings[col].obValue, sizeof v);
        return v;
    }
    std::wstring String(size_t row, size_t col) const {
        const wchar_t* p = reinterpret_cast<const wchar_t*>(rows[row].data() + bindings[col].obValue);
        // Stops at the terminator or at the bound width, whichever comes first, so text that fills
        // its slot doesn't read into the next column.
        return std::wstring(p, wcsnlen(p, bindings[col].cbMaxLen / sizeof(wchar_t)));
    }
};

class Client {
public:
    HRESULT Open(const std::wstring& path, const std::wstring& password = kPassword) {
        HRESULT hr = OpenDataSource(path, password, m_source);
        if (FAILED(hr)) return hr;
        Ptr<IDBCreateSession> factory = m_source.As<IDBCreateSession>(IID_IDBCreateSession);
        hr = factory->CreateSession(nullptr, IID_IDBCreateCommand, m_session.outUnknown());
        return hr;
    }
    IDBInitialize* source() const { return m_source.get(); }
    IDBCreateCommand* session() const { return m_session.get(); }
    // Another interface of the same session object, so a transaction started on it covers the
    // commands that Exec and Query create.
    Ptr<ITransactionLocal> Transactions() const { return m_session.As<ITransactionLocal>(IID_ITransactionLocal); }
    // The session goes before the data source it was created from.
    void Close() {
        m_session.Reset();
        m_source.Reset();
    }

    Ptr<ICommandText> Command(const std::wstring& sql) {
        Ptr<ICommandText> command;
        EXPECT_EQ(S_OK, m_session->CreateCommand(nullptr, IID_ICommandText, command.outUnknown()));
        EXPECT_EQ(S_OK, command->SetCommandText(DBGUID_DEFAULT, sql.c_str()));
        return command;
    }

    // Runs a statement; with params bound through one accessor whose slots
    // are status, length, value, each entry 8-aligned.
    HRESULT Exec(const std::wstring& sql, const std::vector<Param>& params = {}, DBROWCOUNT* affected = nullptr,
                 std::wstring* error = nullptr) {
        Ptr<ICommandText> command = Command(sql);
        // IID_NULL asks for no rowset; affected receives the row count if the caller wants it.
        return Run(command, params, IID_NULL, nullptr, affected, error);
    }

    Result Query(const std::wstring& sql, const std::vector<Param>& params = {}) {
        Result r;
        Ptr<ICommandText> command = Command(sql);
        Ptr<IRowset> rowset;
        r.hr = Run(command, params, IID_IRowset, rowset.outUnknown(), nullptr, &r.error);
        // A statement can succeed without producing a rowset; the result then keeps the success
        // code and has no rows or columns.
        if (FAILED(r.hr) || !rowset) return r;
        r.hr = Read(rowset.get(), r);
        return r;
    }

    static HRESULT Run(const Ptr<ICommandText>& command, const std::vector<Param>& params, REFIID riid,
                       IUnknown** rowset, DBROWCOUNT* affected, std::wstring* error) {
        // Accessor, buffer and dbParams live outside the block below because Execute still reads
        // through them.
        Ptr<IAccessor> accessor;
        HACCESSOR handle = DB_NULL_HACCESSOR;
        std::vector<BYTE> buffer;
        DBPARAMS dbParams{};
        if (!params.empty()) {
            std::vector<DBBINDING> bindings(params.size());
            DBBYTEOFFSET offset = 0;
            // The first pass only fixes the offsets, so the buffer can be allocated once at its
            // final size; the second pass fills it.
            for (size_t i = 0; i < params.size(); ++i) {
                DBBINDING& b = bindings[i];
                b = DBBINDING{};
                // Parameter ordinals count from 1.
                b.iOrdinal = i + 1;
                b.obStatus = offset;
                b.obLength = offset + 4;
                b.obValue = offset + 8;
                b.cbMaxLen = params[i].size;
                b.wType = params[i].type;
                b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
                b.eParamIO = DBPARAMIO_INPUT;
                b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
                offset = b.obValue + b.cbMaxLen;
                // Rounds up to the next multiple of 8. For a 4-byte integer the value takes bytes
                // 8 to 11, the offset becomes 12, and the next entry starts at 16.
                if (offset % 8) offset += 8 - offset % 8;
            }
            // The zero fill also supplies the terminator after each text value, which is copied
            // without one.
            buffer.assign(offset, 0);
            for (size_t i = 0; i < params.size(); ++i) {
                const DBBINDING& b = bindings[i];
                DBSTATUS status = params[i].value.empty() ? DBSTATUS_S_ISNULL : DBSTATUS_S_OK;
                // Text length is the byte count without the terminator, although cbMaxLen includes
                // it; other types give their full size.
                DBLENGTH length = params[i].type == DBTYPE_WSTR ? static_cast<DBLENGTH>(params[i].value.size())
                                                                 : params[i].size;
                if (params[i].value.empty() && params[i].type == DBTYPE_WSTR) length = 0;
                std::memcpy(buffer.data() + b.obStatus, &status, 4);
                std::memcpy(buffer.data() + b.obLength, &length, 4);
                if (!params[i].value.empty())
                    std::memcpy(buffer.data() + b.obValue, params[i].value.data(), params[i].value.size());
            }
            accessor = command.As<IAccessor>(IID_IAccessor);
            HRESULT hr = accessor->CreateAccessor(DBACCESSOR_PARAMETERDATA, bindings.size(), bindings.data(),
                                                  static_cast<DBLENGTH>(buffer.size()), &handle, nullptr);
            if (FAILED(hr)) return hr;
            dbParams = DBPARAMS{buffer.data(), 1, handle};
        }
        HRESULT hr = command->Execute(nullptr, riid, params.empty() ? nullptr : &dbParams, affected, rowset);
        // Read directly after Execute, before another call can replace the thread's error object.
        if (FAILED(hr) && error) *error = ErrorText(command.get(), IID_ICommandText);
        // Released only after Execute is done with the handle, and only if parameters were bound.
        if (accessor) accessor->ReleaseAccessor(handle, nullptr);
        return hr;
    }

    // Binds every column the way the system's reader does: length, status,
    // value, text columns (size + 1) characters wide; then reads all rows.
    static HRESULT Read(IRowset* rowset, Result& r) {
        Ptr<IColumnsInfo> info;
        rowset->QueryInterface(IID_IColumnsInfo, info.outVoid());
        DBORDINAL count = 0;
        DBCOLUMNINFO* columns = nullptr;
        OLECHAR* strings = nullptr;
        // The provider allocates both the column array and the string block that its names point
        // into; both are freed once the loop has copied what it needs.
        HRESULT hr = info->GetColumnInfo(&count, &columns, &strings);
        if (FAILED(hr)) return hr;
        DBBYTEOFFSET offset = 0;
        for (DBORDINAL i = 0; i < count; ++i) {
            r.names.emplace_back(columns[i].pwszName ? columns[i].pwszName : L"");
            DBCOLUMNINFO c = columns[i];
            // The name points into the string block freed below, so the kept copy must not hold
            // it; the text is already in names.
            c.pwszName = nullptr;
            c.columnid = DB_NULLID;
            r.columns.push_back(c);
            DBBINDING b{};
            b.iOrdinal = columns[i].iOrdinal;
            b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
            // Length comes before status here, the reverse of the parameter layout in Run. Result
            // finds both through the bindings, so the order can differ.
            b.obLength = offset;
            b.obStatus = offset + 4;
            b.obValue = offset + 8;
            b.wType = columns[i].wType;
            b.bPrecision = columns[i].bPrecision;
            b.bScale = columns[i].bScale;
            // Long columns have no practical bound: the tests read a piece.
            DBLENGTH size = columns[i].dwFlags & DBCOLUMNFLAGS_ISLONG ? 4096 : columns[i].ulColumnSize;
            // Text sizes are in characters: nvarchar(20) gets (20 + 1) * sizeof(wchar_t) bytes,
            // the extra one for the terminator.
            b.cbMaxLen = columns[i].wType == DBTYPE_WSTR ? static_cast<DBLENGTH>((size + 1) * sizeof(wchar_t)) : size;
            b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
            offset = b.obValue + b.cbMaxLen;
            if (offset % 8) offset += 8 - offset % 8;
            r.bindings.push_back(b);
        }
        CoTaskMemFree(columns);
        CoTaskMemFree(strings);
        Ptr<IAccessor> accessor;
        rowset->QueryInterface(IID_IAccessor, accessor.outVoid());
        HACCESSOR handle = DB_NULL_HACCESSOR;
        hr = accessor->CreateAccessor(DBACCESSOR_ROWDATA, r.bindings.size(), r.bindings.data(), 0, &handle, nullptr);
        if (FAILED(hr)) return hr;
        while (true) {
            HROW row = DB_NULL_HROW;
            // Pointing at a local handle makes the provider store the row handle there instead of
            // allocating an array that would have to be freed.
            HROW* rows = &row;
            DBCOUNTITEM got = 0;
            hr = rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows);
            if (FAILED(hr)) break;
            // The end of the rowset is a success code, so FAILED doesn't catch it. It ends the
            // loop only when no row came with it, and becomes S_OK for the caller.
            if (hr == DB_S_ENDOFROWSET && got == 0) {
                hr = S_OK;
                break;
            }
            // A zeroed buffer per row, as wide as the bound columns together, so no bytes carry
            // over from the row before.
            std::vector<BYTE> buffer(offset, 0);
            r.lastGetData = rowset->GetData(row, handle, buffer.data());
            // The values are already copied into the client's buffer, so the handle can go before
            // the next fetch.
            rowset->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
            r.rows.push_back(std::move(buffer));
        }
        // Reached after a failed fetch as well, since the loop breaks instead of returning.
        accessor->ReleaseAccessor(handle, nullptr);
        return hr;
    }

private:
    // Declared before the session, so the destructor releases the session first, in the same order
    // as Close.
    Ptr<IDBInitialize> m_source;
    Ptr<IDBCreateCommand> m_session;
};

// A database file of the test's device root, created with the engine.
inline std::wstring NewDatabase(const std::wstring& name = L"Test.sdf", const std::wstring& password = kPassword) {
    std::wstring path = L"\\ZRPda\\Modules\\" + name;
    // Creation refuses an existing file, so a second call with the same name in one test is
    // recorded as a failure. The path is returned either way.
    EXPECT_EQ(S_OK, CreateDatabase(path, password));
    return path;
}

}  // namespace sqlcetest
