/*
 * Runs one OLE DB command text with positional parameters. The constructor creates the command,
 * SetParam stores copies of the values in m_params, and nothing reaches the provider until
 * Execute. Execute compares the stored parameters with the layout of the last build, has
 * BuildBindings make a new accessor and buffer if they differ, and lets WriteParameters fill the
 * buffer before each run. ExecuteReader goes the same way and hands the resulting rowset to a
 * reader. Failed provider calls become exceptions.
 */
#include "CSqlCeCommand.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "CSqlCeDataReader.h"
#include "CSqlCeDataSource.h"
#include "sqlce_error.h"

namespace {

// Rounds up to the next multiple of 8: 13 becomes 16, and 16 stays 16.
ULONG Align8(ULONG offset) { return (offset + 7u) & ~7u; }

// Copies bytes instead of assigning through a cast pointer, so the target needs no particular
// alignment. It writes sizeof(T) bytes, so T has to match the slot.
template <class T>
void Put(BYTE* at, const T& value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

CSqlCeCommand::CSqlCeCommand(const wchar_t* text, CSqlCeDataSource& dataSource, CSqlCeSession* session) {
    IUnknown* created = nullptr;
    HRESULT hr;
    // A command made in the caller's session takes part in that session's transaction; one made in
    // a session of its own, as below, does not.
    if (session && session->m_pCreateCommand) {
        hr = session->m_pCreateCommand->CreateCommand(nullptr, IID_ICommandText, &created);
        if (FAILED(hr)) throw sqlce_error(hr, session->m_pCreateCommand, IID_IDBCreateCommand);
    } else {
        IDBInitialize* init = dataSource.Object();
        if (!init) _com_issue_error(E_UNEXPECTED);
        IDBCreateSession* createSession = nullptr;
        hr = init->QueryInterface(IID_IDBCreateSession, reinterpret_cast<void**>(&createSession));
        if (FAILED(hr)) _com_issue_errorex(hr, init, IID_IDBCreateSession);
        IUnknown* sessionObject = nullptr;
        hr = createSession->CreateSession(nullptr, IID_IDBCreateCommand, &sessionObject);
        if (FAILED(hr)) {
            // The error is built before the release because it is handed the interface pointer.
            sqlce_error e(hr, createSession, IID_IDBCreateSession);
            createSession->Release();
            throw e;
        }
        // The cast is valid because CreateSession was asked for exactly this interface; the same
        // holds for ICommandText below.
        auto* createCommand = static_cast<IDBCreateCommand*>(sessionObject);
        hr = createCommand->CreateCommand(nullptr, IID_ICommandText, &created);
        if (FAILED(hr)) {
            sqlce_error e(hr, createCommand, IID_IDBCreateCommand);
            createCommand->Release();
            createSession->Release();
            throw e;
        }
        // The command keeps its session alive.
        createCommand->Release();
        createSession->Release();
    }
    m_pCommand = static_cast<ICommandText*>(created);
    hr = m_pCommand->SetCommandText(DBGUID_DEFAULT, text ? text : L"");
    // A constructor that throws gets no destructor call, so the command has to be released by hand
    // here.
    if (FAILED(hr)) {
        sqlce_error e(hr, m_pCommand, IID_ICommandText);
        m_pCommand->Release();
        m_pCommand = nullptr;
        throw e;
    }
}

CSqlCeCommand::~CSqlCeCommand() {
    // Accessor and bindings go first, as they were obtained from the command released last.
    ReleaseBindings();
    m_params.clear();
    if (m_pCommand) m_pCommand->Release();
}

// Copes with a half-finished build, so BuildBindings and the destructor can call it in any state.
// The accessor handle must go before m_pAccessor, the interface needed to release it. Clearing
// m_layout makes the next Execute with parameters build again.
void CSqlCeCommand::ReleaseBindings() {
    if (m_hAccessor != DB_NULL_HACCESSOR && m_pAccessor) m_pAccessor->ReleaseAccessor(m_hAccessor, nullptr);
    m_hAccessor = DB_NULL_HACCESSOR;
    CoTaskMemFree(m_pBindings);
    m_pBindings = nullptr;
    CoTaskMemFree(m_pBuffer);
    m_pBuffer = nullptr;
    m_cbBuffer = 0;
    if (m_pAccessor) m_pAccessor->Release();
    m_pAccessor = nullptr;
    m_layout.clear();
}

// Records one value; setting the same index again replaces it. The entry is stored only at the
// end, so a refused type or size leaves the earlier value in place. The size argument counts only
// for DBTYPE_WSTR; other types have fixed sizes.
void CSqlCeCommand::SetParam(unsigned index, const void* value, DBTYPE type, ULONG size) {
    _PARAM p;
    p.type = type;
    p.present = value != nullptr;
    switch (type) {
    case DBTYPE_I2: p.size = 2; if (value) std::memcpy(&p.v.i2, value, 2); break;
    case DBTYPE_I4: p.size = 4; if (value) std::memcpy(&p.v.i4, value, 4); break;
    case DBTYPE_R4: p.size = 4; if (value) std::memcpy(&p.v.r4, value, 4); break;
    case DBTYPE_R8: p.size = 8; if (value) std::memcpy(&p.v.r8, value, 8); break;
    // Currency arrives as a double and is kept that way; WriteParameters scales it.
    case DBTYPE_CY: p.size = 8; if (value) std::memcpy(&p.v.r8, value, 8); break;
    case DBTYPE_BOOL:
        p.size = 2;
        if (value) p.v.boolean = *static_cast<const bool*>(value) ? 1 : 0;
        break;
    case DBTYPE_I1: p.size = 1; if (value) std::memcpy(&p.v.i1, value, 1); break;
    case DBTYPE_UI1: p.size = 1; if (value) std::memcpy(&p.v.ui1, value, 1); break;
    case DBTYPE_I8: p.size = 8; if (value) std::memcpy(&p.v.i8, value, 8); break;
    case DBTYPE_GUID: p.size = 16; if (value) std::memcpy(&p.v.guid, value, sizeof(GUID)); break;
    case DBTYPE_WSTR:
        // The size is the room in bytes, not characters, and is required for a NULL text as well.
        if (size == 0) throw std::invalid_argument("cSize");
        p.size = size;
        if (value) p.text = static_cast<const wchar_t*>(value);
        break;
    // Kept as text here and parsed when the buffer is filled; the size is that of the binary
    // structure.
    case DBTYPE_DBTIMESTAMP:
        p.size = sizeof(DBTIMESTAMP);
        if (value) p.text = static_cast<const wchar_t*>(value);
        break;
    default:
        throw std::invalid_argument("wType");
    }
    m_params[index] = std::move(p);
}

// Expects at least one parameter, which Execute makes sure of.
void CSqlCeCommand::BuildBindings() {
    ReleaseBindings();
    size_t count = m_params.size();
    m_pBindings = static_cast<DBBINDING*>(CoTaskMemAlloc(count * sizeof(DBBINDING)));
    if (!m_pBindings) throw std::overflow_error("DBBINDING");
    std::memset(m_pBindings, 0, count * sizeof(DBBINDING));
    // Each parameter takes 8 bytes for status and length, then its value, rounded up to 8. A
    // 4-byte integer followed by a text of 20 bytes has values at 8 and 24, and the buffer is 48
    // bytes long.
    ULONG offset = 0;
    size_t i = 0;
    // The map runs in ascending index order. Execute and WriteParameters walk it the same way, so
    // binding i belongs to the i-th entry in all three.
    for (const auto& [index, param] : m_params) {
        DBBINDING& b = m_pBindings[i++];
        // Ordinals follow the "?" positions even when some are missing.
        b.iOrdinal = index + 1;
        b.obStatus = offset;
        b.obLength = offset + 4;
        b.obValue = offset + 8;
        b.cbMaxLen = param.size;
        b.wType = param.type;
        b.dwPart = DBPART_VALUE | DBPART_LENGTH | DBPART_STATUS;
        b.eParamIO = DBPARAMIO_INPUT;
        b.dwMemOwner = DBMEMOWNER_CLIENTOWNED;
        offset = Align8(offset + 8 + param.size);
        m_layout.emplace_back(param.type, param.size);
    }
    m_cbBuffer = offset;
    HRESULT hr = m_pCommand->QueryInterface(IID_IAccessor, reinterpret_cast<void**>(&m_pAccessor));
    if (FAILED(hr)) _com_issue_errorex(hr, m_pCommand, IID_IAccessor);
    hr = m_pAccessor->CreateAccessor(DBACCESSOR_PARAMETERDATA, count, m_pBindings, m_cbBuffer, &m_hAccessor, nullptr);
    if (FAILED(hr)) {
        m_hAccessor = DB_NULL_HACCESSOR;
        throw sqlce_error(hr, m_pAccessor, IID_IAccessor);
    }
    // Allocated last: if an earlier step throws, m_pBuffer is still null, and Execute takes that
    // as a sign to build again.
    m_pBuffer = static_cast<BYTE*>(CoTaskMemAlloc(m_cbBuffer ? m_cbBuffer : 8));
    if (!m_pBuffer) throw std::overflow_error("");
}

void CSqlCeCommand::WriteParameters() {
    // Clears the previous run's values, so a shorter text or a NULL leaves no old bytes behind.
    std::memset(m_pBuffer, 0, m_cbBuffer);
    size_t i = 0;
    for (const auto& [index, p] : m_params) {
        (void)index;
        const DBBINDING& b = m_pBindings[i++];
        BYTE* status = m_pBuffer + b.obStatus;
        BYTE* length = m_pBuffer + b.obLength;
        BYTE* value = m_pBuffer + b.obValue;
        if (!p.present) {
            Put<DBSTATUS>(status, DBSTATUS_S_ISNULL);
            Put<DBLENGTH>(length, p.type == DBTYPE_WSTR ? 0 : b.cbMaxLen);
            continue;
        }
        Put<DBSTATUS>(status, DBSTATUS_S_OK);
        switch (p.type) {
        case DBTYPE_WSTR: {
            // A text longer than its slot is cut, and the next line keeps the cut on a whole
            // character. With 2-byte characters and room for 7 bytes, "abcde" shrinks from 10
            // bytes to 7, then to 6, and "abc" is sent. No terminator is needed because the length
            // goes along.
            ULONG bytes = static_cast<ULONG>(std::min<size_t>(p.text.size() * sizeof(wchar_t), b.cbMaxLen));
            bytes -= bytes % sizeof(wchar_t);
            std::memcpy(value, p.text.data(), bytes);
            Put<DBLENGTH>(length, bytes);
            break;
        }
        case DBTYPE_DBTIMESTAMP: {
            DBTIMESTAMP ts{};
            // "2024-03-05 07:08:09" fills all six fields. With a date alone the scan stops at the
            // missing blank, and the time stays 0 from the initialisation above.
            std::swscanf(p.text.c_str(), L"%4hd-%2hu-%2hu%*[ ]%2hu:%2hu:%2hu", &ts.year, &ts.month, &ts.day,
                         &ts.hour, &ts.minute, &ts.second);
            ts.fraction = 0;
            Put(value, ts);
            Put<DBLENGTH>(length, sizeof ts);
            break;
        }
        case DBTYPE_CY:
            // OLE DB currency is a 64-bit integer in units of 1/10000: 12.5 becomes 125000. The
            // cast drops anything beyond four decimals.
            Put<__int64>(value, static_cast<__int64>(p.v.r8 * 10000.0));
            Put<DBLENGTH>(length, 8);
            break;
        case DBTYPE_BOOL:
            // VARIANT_TRUE is -1, not 1, so the stored flag has to be translated.
            Put<SHORT>(value, p.v.boolean ? VARIANT_TRUE : VARIANT_FALSE);
            Put<DBLENGTH>(length, 2);
            break;
        default:
            // All members of the union start at the same address, so copying the first cbMaxLen
            // bytes fits every remaining fixed-size type.
            std::memcpy(value, &p.v, std::min<size_t>(b.cbMaxLen, sizeof p.v));
            Put<DBLENGTH>(length, b.cbMaxLen);
            break;
        }
    }
}

// If `rowset` is given, the caller owns the reference put there and has to release it. A rowset
// nobody takes is released here.
DBROWCOUNT CSqlCeCommand::Execute(bool wantRowset, IRowset** rowset) {
    DBPARAMS params{};
    DBPARAMS* pParams = nullptr;
    if (!m_params.empty()) {
        // Accessor and buffer are reused while types, sizes and positions stay the same, as with
        // one statement run for many rows. A text bound with 20 bytes and later with 40 forces a
        // new build.
        bool sameShape = m_pBuffer && m_layout.size() == m_params.size();
        if (sameShape) {
            size_t i = 0;
            for (const auto& entry : m_params) {
                if (m_layout[i] != std::make_pair(entry.second.type, entry.second.size) ||
                    m_pBindings[i].iOrdinal != entry.first + 1) {
                    sameShape = false;
                    break;
                }
                ++i;
            }
        }
        if (!sameShape) BuildBindings();
        WriteParameters();
        params.pData = m_pBuffer;
        params.cParamSets = 1;
        params.hAccessor = m_hAccessor;
        pParams = &params;
    }
    DBROWCOUNT affected = 0;
    IUnknown* result = nullptr;
    // IID_NULL tells the provider that no rowset is wanted, as for an INSERT or DELETE.
    HRESULT hr = m_pCommand->Execute(nullptr, wantRowset ? IID_IRowset : IID_NULL, pParams, &affected,
                                     wantRowset ? &result : nullptr);
    if (FAILED(hr)) {
        if (result) result->Release();
        throw sqlce_error(hr, m_pCommand, IID_ICommandText);
    }
    if (rowset)
        *rowset = static_cast<IRowset*>(result);
    else if (result)
        result->Release();
    return affected;
}

void CSqlCeCommand::ExecuteReader(CSqlCeDataReader& reader) {
    IRowset* rowset = nullptr;
    Execute(true, &rowset);
    // Works on a local reader and assigns it last, so `reader` stays as it was if the query or the
    // binding throws.
    CSqlCeDataReader bound;
    bound.SetRowset(rowset);  // takes the reference
    bound.Bind();
    reader = bound;
}
