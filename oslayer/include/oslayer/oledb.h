// The OLE DB object model as the business-database provider offers it: data
// source, session with local transactions, command text, accessors with
// DBBINDING layouts, rowsets, column information.
#pragma once

#include "oslayer/com.h"

// The length slot of a consumer buffer is 32-bit, as on the terminal, so a
// binding's status, length and value fit the 4 + 4 + value layout.
typedef ULONG DBLENGTH;
// Pointer-sized, unlike DBLENGTH, which stays 32-bit. On a 64-bit host a DBLENGTH variable must
// not be passed where a DBCOUNTITEM* or DBORDINAL* is expected: the callee would write 8 bytes
// into 4.
typedef ULONG_PTR DBBYTEOFFSET;
typedef ULONG_PTR DBCOUNTITEM;
typedef ULONG_PTR DBORDINAL;
// Signed, so that DB_COUNTUNAVAILABLE (-1) can be told from a real count and a fetch can ask for a
// negative number of rows.
typedef LONG_PTR DBROWCOUNT;
typedef LONG_PTR DBROWOFFSET;
typedef ULONG DBREFCOUNT;
typedef ULONG_PTR HACCESSOR;
typedef ULONG_PTR HROW;
typedef ULONG_PTR HCHAPTER;
typedef DWORD DBSTATUS;
typedef WORD DBTYPE;
typedef DWORD DBPART;
typedef DWORD DBMEMOWNER;
typedef DWORD DBPARAMIO;
typedef DWORD DBACCESSORFLAGS;
typedef DWORD DBBINDSTATUS;
typedef DWORD DBROWSTATUS;
typedef DWORD DBROWOPTIONS;
typedef DWORD DBCOLUMNFLAGS;
typedef DWORD DBPROPID;
typedef DWORD DBPROPOPTIONS;
typedef DWORD DBPROPSTATUS;
typedef DWORD DBKIND;
typedef LONG ISOLEVEL;

#define DB_NULL_HACCESSOR ((HACCESSOR)0)
#define DB_NULL_HROW ((HROW)0)
#define DB_NULL_HCHAPTER ((HCHAPTER)0)
// The same value as DB_NULL_HACCESSOR, so a test against either name gives the same answer.
#define DB_INVALID_HACCESSOR DB_NULL_HACCESSOR
#define DB_COUNTUNAVAILABLE (-1)

// ---- Result codes --------------------------------------------------------

#define DB_S_ENDOFROWSET ((HRESULT)0x00040EC6L)
// A success code like DB_S_ENDOFROWSET: the top bit is clear and FAILED() is false. Callers have
// to compare with these values by name, or a fetch loop never sees its end and partial errors pass
// unnoticed.
#define DB_S_ERRORSOCCURRED ((HRESULT)0x00040EDAL)
#define DB_E_BADACCESSORHANDLE ((HRESULT)0x80040E00L)
#define DB_E_BADROWHANDLE ((HRESULT)0x80040E04L)
#define DB_E_OBJECTOPEN ((HRESULT)0x80040E05L)
#define DB_E_BADCHAPTER ((HRESULT)0x80040E06L)
#define DB_E_CANTCONVERTVALUE ((HRESULT)0x80040E07L)
#define DB_E_BADBINDINFO ((HRESULT)0x80040E08L)
#define DB_SEC_E_PERMISSIONDENIED ((HRESULT)0x80040E09L)
#define DB_E_NOCOMMAND ((HRESULT)0x80040E0CL)
#define DB_E_PARAMNOTOPTIONAL ((HRESULT)0x80040E10L)
#define DB_E_BADCOLUMNID ((HRESULT)0x80040E11L)
#define DB_E_ERRORSINCOMMAND ((HRESULT)0x80040E14L)
#define DB_E_CANTCANCEL ((HRESULT)0x80040E15L)
#define DB_E_DIALECTNOTSUPPORTED ((HRESULT)0x80040E16L)
#define DB_E_NOTFOUND ((HRESULT)0x80040E19L)
// The failure twin of DB_S_ERRORSOCCURRED. With either code the details are in the status array or
// dwStatus members of the call, not in the HRESULT.
#define DB_E_ERRORSOCCURRED ((HRESULT)0x80040E21L)
#define DB_E_NOAGGREGATION ((HRESULT)0x80040E22L)
#define DB_E_CANTFETCHBACKWARDS ((HRESULT)0x80040E24L)
#define DB_E_ROWSNOTRELEASED ((HRESULT)0x80040E25L)
#define DB_E_CANTSCROLLBACKWARDS ((HRESULT)0x80040E29L)
#define DB_E_MULTIPLESTATEMENTS ((HRESULT)0x80040E2EL)
#define DB_E_INTEGRITYVIOLATION ((HRESULT)0x80040E2FL)
#define DB_E_NOTABLE ((HRESULT)0x80040E37L)
#define DB_E_TABLEINUSE ((HRESULT)0x80040E40L)
#define DB_E_BADACCESSORFLAGS ((HRESULT)0x80040E46L)
#define DB_E_BYREFACCESSORNOTSUPPORTED ((HRESULT)0x80040E48L)
#define DB_E_NULLACCESSORNOTSUPPORTED ((HRESULT)0x80040E49L)
#define DB_E_BADACCESSORTYPE ((HRESULT)0x80040E4BL)
#define DB_SEC_E_AUTH_FAILED ((HRESULT)0x80040E4DL)
#define DB_E_CANCELED ((HRESULT)0x80040E4EL)
#define DB_E_ALREADYINITIALIZED ((HRESULT)0x80040E52L)
#define DB_E_NOTSUPPORTED ((HRESULT)0x80040E53L)
#define DB_E_BADORDINAL ((HRESULT)0x80040E55L)
#define DB_E_DATAOVERFLOW ((HRESULT)0x80040E57L)

// The transaction codes sit at 0x8004D0xx, apart from the 0x80040Exx database codes, so one switch
// can handle both families without clashes.
#define XACT_E_CANTRETAIN ((HRESULT)0x8004D001L)
#define XACT_E_COMMITFAILED ((HRESULT)0x8004D002L)
#define XACT_E_ISOLATIONLEVEL ((HRESULT)0x8004D008L)
#define XACT_E_NOASYNC ((HRESULT)0x8004D009L)
#define XACT_E_NOTRANSACTION ((HRESULT)0x8004D00EL)
#define XACT_E_NOTSUPPORTED ((HRESULT)0x8004D00FL)
#define XACT_E_XTIONEXISTS ((HRESULT)0x8004D013L)

// ---- Types ---------------------------------------------------------------

enum DBTYPEENUM : DBTYPE {
    // Up to DBTYPE_GUID the numbers agree with the VARIANT type codes; from 128 on they are OLE
    // DB's own and are not valid in a VARIANT's vt.
    DBTYPE_EMPTY = 0,
    DBTYPE_NULL = 1,
    DBTYPE_I2 = 2,
    DBTYPE_I4 = 3,
    DBTYPE_R4 = 4,
    DBTYPE_R8 = 5,
    DBTYPE_CY = 6,
    DBTYPE_BOOL = 11,
    DBTYPE_I1 = 16,
    DBTYPE_UI1 = 17,
    DBTYPE_UI2 = 18,
    DBTYPE_UI4 = 19,
    DBTYPE_I8 = 20,
    DBTYPE_UI8 = 21,
    DBTYPE_GUID = 72,
    DBTYPE_BYTES = 128,
    DBTYPE_WSTR = 130,
    DBTYPE_NUMERIC = 131,
    DBTYPE_DBTIMESTAMP = 135,
    // From here on the values are modifier bits, combined with a base type below 0x1000.
    // DBTYPE_BYREF | DBTYPE_WSTR is 0x4000 | 0x82 = 0x4082, so a switch over base types has to
    // mask the modifiers off first.
    DBTYPE_VECTOR = 0x1000,
    DBTYPE_ARRAY = 0x2000,
    DBTYPE_BYREF = 0x4000,
};

// Six 2-byte members put fraction at offset 12, which is aligned, so the struct is 16 bytes
// without padding. A quarter of a second is fraction = 250000000, not 250.
struct DBTIMESTAMP {
    SHORT year;
    USHORT month;
    USHORT day;
    USHORT hour;
    USHORT minute;
    USHORT second;
    ULONG fraction;  // nanoseconds
};

#define DB_NUMERIC_MAX_PRECISION 38
// Made of bytes alone, so it is 19 bytes long and needs no alignment. Example: -123.45 with scale
// 2 has the magnitude 12345 = 0x3039, stored as sign 0, val[0] = 0x39, val[1] = 0x30 and the rest
// zero. Sixteen bytes hold any 38-digit magnitude, as 2^128 is about 3.4 * 10^38.
struct DB_NUMERIC {
    BYTE precision;
    BYTE scale;
    BYTE sign;  // 1 positive, 0 negative
    BYTE val[16];  // little-endian magnitude scaled by 10^scale
};

// Bits for DBBINDING::dwPart; all three together are 0x7. The enums here are unnamed with a fixed
// underlying type, so OR-ed values go back into the DWORD typedefs without a cast.
enum : DBPART { DBPART_VALUE = 0x1, DBPART_LENGTH = 0x2, DBPART_STATUS = 0x4 };
// Decides who frees memory reached through a DBTYPE_BYREF value: the consumer when client-owned,
// while provider-owned memory must be neither freed nor changed by the consumer.
enum : DBMEMOWNER { DBMEMOWNER_CLIENTOWNED = 0, DBMEMOWNER_PROVIDEROWNED = 1 };
enum : DBPARAMIO { DBPARAMIO_NOTPARAM = 0, DBPARAMIO_INPUT = 1, DBPARAMIO_OUTPUT = 2 };
enum : DBACCESSORFLAGS {
    DBACCESSOR_INVALID = 0,
    DBACCESSOR_PASSBYREF = 0x1,
    DBACCESSOR_ROWDATA = 0x2,
    DBACCESSOR_PARAMETERDATA = 0x4,
    DBACCESSOR_OPTIMIZED = 0x8,
};
// Success and error values are interleaved: 0, 3, 4 and 13 are the S codes, so a range test cannot
// separate them. Check for DBSTATUS_S_ISNULL before using a fetched value, because the value slot
// then carries no data.
enum : DBSTATUS {
    DBSTATUS_S_OK = 0,
    DBSTATUS_E_BADACCESSOR = 1,
    DBSTATUS_E_CANTCONVERTVALUE = 2,
    DBSTATUS_S_ISNULL = 3,
    DBSTATUS_S_TRUNCATED = 4,
    DBSTATUS_E_SIGNMISMATCH = 5,
    DBSTATUS_E_DATAOVERFLOW = 6,
    DBSTATUS_E_CANTCREATE = 7,
    DBSTATUS_E_UNAVAILABLE = 8,
    DBSTATUS_E_PERMISSIONDENIED = 9,
    DBSTATUS_E_INTEGRITYVIOLATION = 10,
    DBSTATUS_E_SCHEMAVIOLATION = 11,
    DBSTATUS_E_BADSTATUS = 12,
    DBSTATUS_S_DEFAULT = 13,
};
enum : DBBINDSTATUS {
    DBBINDSTATUS_OK = 0,
    DBBINDSTATUS_BADORDINAL = 1,
    DBBINDSTATUS_UNSUPPORTEDCONVERSION = 2,
    DBBINDSTATUS_BADBINDINFO = 3,
    DBBINDSTATUS_BADSTORAGEFLAGS = 4,
    DBBINDSTATUS_NOINTERFACE = 5,
};
enum : DBROWSTATUS { DBROWSTATUS_S_OK = 0, DBROWSTATUS_E_INVALID = 12 };
enum : DBCOLUMNFLAGS {
    DBCOLUMNFLAGS_ISBOOKMARK = 0x1,
    DBCOLUMNFLAGS_MAYDEFER = 0x2,
    DBCOLUMNFLAGS_WRITE = 0x4,
    DBCOLUMNFLAGS_WRITEUNKNOWN = 0x8,
    DBCOLUMNFLAGS_ISFIXEDLENGTH = 0x10,
    DBCOLUMNFLAGS_ISNULLABLE = 0x20,
    // About reading: the column may yield NULL. DBCOLUMNFLAGS_ISNULLABLE is about writing, so code
    // that decides whether to bind a status part should look at this bit.
    DBCOLUMNFLAGS_MAYBENULL = 0x40,
    DBCOLUMNFLAGS_ISLONG = 0x80,
};
enum : DBKIND {
    DBKIND_GUID_NAME = 0,
    DBKIND_GUID_PROPID = 1,
    DBKIND_NAME = 2,
    DBKIND_PGUID_NAME = 3,
    DBKIND_PGUID_PROPID = 4,
    DBKIND_PROPID = 5,
    DBKIND_GUID = 6,
};

// A pair of unions read according to eKind. DBKIND_GUID_NAME uses guid and pwszName,
// DBKIND_PGUID_PROPID uses pguid and ulPropid, DBKIND_NAME uses pwszName alone. Reading the wrong
// member turns a number into a pointer. Copying the struct copies the pointers, not the name or
// GUID they point to.
struct DBID {
    union {
        GUID guid;
        GUID* pguid;
    } uGuid;
    DBKIND eKind;
    union {
        LPOLESTR pwszName;
        ULONG ulPropid;
    } uName;
};
// The all-zero identifier: "no column".
inline constexpr DBID DB_NULLID = {};

// Incomplete types: DBBINDING holds pointers to them so that its layout is complete, but with
// these declarations alone a consumer cannot create one and leaves the pointers null.
struct DBBINDEXT;
struct DBOBJECT;

// Places one column or parameter in the consumer's buffer. For a DBTYPE_I4 with all three parts,
// obStatus = 0, obLength = 4 and obValue = 8 take 12 bytes, and the next binding can start at 12.
// An offset counts only when its bit is set in dwPart. Start from a zeroed struct so that the
// unused pointers are null.
struct DBBINDING {
    // Columns and parameters count from 1; ordinal 0 is the bookmark column.
    DBORDINAL iOrdinal;
    DBBYTEOFFSET obValue;
    DBBYTEOFFSET obLength;
    DBBYTEOFFSET obStatus;
    ITypeInfo* pTypeInfo;
    DBOBJECT* pObject;
    DBBINDEXT* pBindExt;
    DBPART dwPart;
    DBMEMOWNER dwMemOwner;
    DBPARAMIO eParamIO;
    // Size of the value slot in bytes, including the terminator for strings. It limits what is
    // written for variable-length types; too small a slot shows up as DBSTATUS_S_TRUNCATED.
    DBLENGTH cbMaxLen;
    DWORD dwFlags;
    // The type wanted in the buffer, not the column's own type. The two may differ, and the
    // provider then converts or reports a failure in the status.
    DBTYPE wType;
    BYTE bPrecision;
    BYTE bScale;
};

struct DBCOLUMNINFO {
    // Points into the strings buffer that GetColumnInfo returns beside the array. It is not freed
    // by itself and is dangling once that buffer is freed.
    LPOLESTR pwszName;
    ITypeInfo* pTypeInfo;
    DBORDINAL iOrdinal;
    DBCOLUMNFLAGS dwFlags;
    // Not directly usable as cbMaxLen for text: a 20-character DBTYPE_WSTR column needs (20 + 1) *
    // sizeof(OLECHAR) bytes.
    DBLENGTH ulColumnSize;  // characters for DBTYPE_WSTR, else bytes
    DBTYPE wType;
    BYTE bPrecision;
    BYTE bScale;
    DBID columnid;
};

// The accessor must have been created with DBACCESSOR_PARAMETERDATA. With several sets, set i
// starts at pData + i * cbRowSize, the row size given to CreateAccessor.
struct DBPARAMS {
    void* pData;
    DBCOUNTITEM cParamSets;
    HACCESSOR hAccessor;
};

// ---- Properties ----------------------------------------------------------

enum : DBPROPOPTIONS { DBPROPOPTIONS_REQUIRED = 0, DBPROPOPTIONS_OPTIONAL = 1 };
enum : DBPROPSTATUS {
    DBPROPSTATUS_OK = 0,
    DBPROPSTATUS_NOTSUPPORTED = 1,
    DBPROPSTATUS_BADVALUE = 2,
    DBPROPSTATUS_BADOPTION = 3,
    DBPROPSTATUS_BADCOLUMN = 4,
    DBPROPSTATUS_NOTALLSETTABLE = 5,
    DBPROPSTATUS_NOTSETTABLE = 6,
    DBPROPSTATUS_NOTSET = 7,
    DBPROPSTATUS_CONFLICTING = 8,
};

struct DBPROP {
    DBPROPID dwPropertyID;
    DBPROPOPTIONS dwOptions;
    DBPROPSTATUS dwStatus;
    DBID colid;
    VARIANT vValue;
};

// A property number has meaning only together with guidPropertySet. The array comes before its
// count, which matters for positional initialisers.
struct DBPROPSET {
    DBPROP* rgProperties;
    ULONG cProperties;
    GUID guidPropertySet;
};

struct DBPROPIDSET {
    DBPROPID* rgPropertyIDs;
    ULONG cPropertyIDs;
    GUID guidPropertySet;
};
struct DBPROPINFOSET;

DEFINE_GUID(DBPROPSET_DBINIT, 0xC8B522BC, 0x5CF3, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
// The name of the database to open. It goes into a DBPROP inside a DBPROPSET marked
// DBPROPSET_DBINIT and has to be set before IDBInitialize::Initialize.
#define DBPROP_INIT_DATASOURCE 0x3BL

DEFINE_GUID(DBGUID_DEFAULT, 0xC8B522D7, 0x5CF3, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(DBGUID_SQL, 0xC8B522D8, 0x5CF3, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);

// ---- Transactions --------------------------------------------------------

#define ISOLATIONLEVEL_UNSPECIFIED ((ISOLEVEL)0xFFFFFFFF)
#define ISOLATIONLEVEL_CHAOS ((ISOLEVEL)0x10)
#define ISOLATIONLEVEL_READUNCOMMITTED ((ISOLEVEL)0x100)
// An alias with the same value, as are CURSORSTABILITY and ISOLATED below; listing both names as
// cases of one switch does not compile.
#define ISOLATIONLEVEL_BROWSE ISOLATIONLEVEL_READUNCOMMITTED
#define ISOLATIONLEVEL_READCOMMITTED ((ISOLEVEL)0x1000)
#define ISOLATIONLEVEL_CURSORSTABILITY ISOLATIONLEVEL_READCOMMITTED
#define ISOLATIONLEVEL_REPEATABLEREAD ((ISOLEVEL)0x10000)
#define ISOLATIONLEVEL_SERIALIZABLE ((ISOLEVEL)0x100000)
#define ISOLATIONLEVEL_ISOLATED ISOLATIONLEVEL_SERIALIZABLE

#define XACTTC_SYNC_PHASEONE 0x1
#define XACTTC_SYNC_PHASETWO 0x2
#define XACTTC_SYNC XACTTC_SYNC_PHASETWO
#define XACTTC_ASYNC_PHASEONE 0x4

struct BOID {
    BYTE rgb[16];
};
typedef BOID XACTUOW;

struct XACTTRANSINFO {
    XACTUOW uow;
    ISOLEVEL isoLevel;
    ULONG isoFlags;
    DWORD grfTCSupported;
    DWORD grfRMSupported;
    DWORD grfTCSupportedRetaining;
    DWORD grfRMSupportedRetaining;
};

struct ITransactionOptions;

// ---- Interfaces ----------------------------------------------------------

DEFINE_GUID(IID_IDBInitialize, 0x0C733A8B, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(IID_IDBProperties, 0x0C733A8A, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(IID_IDBCreateSession, 0x0C733A5D, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(IID_IDBCreateCommand, 0x0C733A1D, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(IID_ICommand, 0x0C733A63, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(IID_ICommandText, 0x0C733A27, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(IID_IAccessor, 0x0C733A8C, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(IID_IRowset, 0x0C733A7C, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(IID_IColumnsInfo, 0x0C733A11, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
DEFINE_GUID(IID_ITransactionLocal, 0x0C733A5F, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
// ITransactionLocal derives from ITransaction, so one object can answer for both identifiers.
DEFINE_GUID(IID_ITransaction, 0x0FB15084, 0xAF41, 0x11CE, 0xBD, 0x2B, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20);

// The usual path is SetProperties, Initialize, CreateSession, CreateCommand, SetCommandText,
// Execute. Method order in these interfaces fixes the vtable layout, so implementers and callers
// must be built from the same declarations.
struct IDBInitialize : IUnknown {
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Uninitialize() = 0;
};

struct IDBProperties : IUnknown {
    virtual HRESULT GetProperties(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[], ULONG* pcPropertySets,
                                  DBPROPSET** prgPropertySets) = 0;
    virtual HRESULT GetPropertyInfo(ULONG cPropertyIDSets, const DBPROPIDSET rgPropertyIDSets[],
                                    ULONG* pcPropertyInfoSets, DBPROPINFOSET** prgPropertyInfoSets,
                                    OLECHAR** ppDescBuffer) = 0;
    // Copies the values; each DBPROP's dwStatus tells how it went.
    virtual HRESULT SetProperties(ULONG cPropertySets, DBPROPSET rgPropertySets[]) = 0;
};

struct IDBCreateSession : IUnknown {
    // Although typed IUnknown**, the pointer returned is the interface named by riid. The caller
    // passes the address of a pointer of that type, cast, and releases the result.
    virtual HRESULT CreateSession(IUnknown* outer, REFIID riid, IUnknown** ppDBSession) = 0;
};

struct IDBCreateCommand : IUnknown {
    virtual HRESULT CreateCommand(IUnknown* outer, REFIID riid, IUnknown** ppCommand) = 0;
};

struct ITransaction : IUnknown {
    // A true fRetaining asks for a new transaction to follow at once; XACT_E_CANTRETAIN is the
    // code for a refusal.
    virtual HRESULT Commit(BOOL fRetaining, DWORD grfTC, DWORD grfRM) = 0;
    virtual HRESULT Abort(BOID* pboidReason, BOOL fRetaining, BOOL fAsync) = 0;
    virtual HRESULT GetTransactionInfo(XACTTRANSINFO* pinfo) = 0;
};

struct ITransactionLocal : ITransaction {
    virtual HRESULT GetOptionsObject(ITransactionOptions** ppOptions) = 0;
    // Opens the transaction that the inherited Commit or Abort ends. XACT_E_XTIONEXISTS is the
    // code for a start while one is already running.
    virtual HRESULT StartTransaction(ISOLEVEL isoLevel, ULONG isoFlags, ITransactionOptions* pOtherOptions,
                                     ULONG* pulTransactionLevel) = 0;
};

struct ICommand : IUnknown {
    virtual HRESULT Cancel() = 0;
    // pParams may be null for a statement without parameters. For a statement without rows the
    // caller can pass a null ppRowset and read pcRowsAffected, which may be DB_COUNTUNAVAILABLE.
    virtual HRESULT Execute(IUnknown* outer, REFIID riid, DBPARAMS* pParams, DBROWCOUNT* pcRowsAffected,
                            IUnknown** ppRowset) = 0;
    virtual HRESULT GetDBSession(REFIID riid, IUnknown** ppSession) = 0;
};

struct ICommandText : ICommand {
    virtual HRESULT GetCommandText(GUID* pguidDialect, LPOLESTR* ppwszCommand) = 0;
    virtual HRESULT SetCommandText(REFGUID rguidDialect, LPCOLESTR pwszCommand) = 0;
};

struct IAccessor : IUnknown {
    virtual HRESULT AddRefAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) = 0;
    // rgStatus, when given, needs cBindings elements and shows which binding was refused. The
    // handle is counted and must be given back with ReleaseAccessor.
    virtual HRESULT CreateAccessor(DBACCESSORFLAGS dwAccessorFlags, DBCOUNTITEM cBindings,
                                   const DBBINDING rgBindings[], DBLENGTH cbRowSize, HACCESSOR* phAccessor,
                                   DBBINDSTATUS rgStatus[]) = 0;
    virtual HRESULT GetBindings(HACCESSOR hAccessor, DBACCESSORFLAGS* pdwAccessorFlags, DBCOUNTITEM* pcBindings,
                                DBBINDING** prgBindings) = 0;
    virtual HRESULT ReleaseAccessor(HACCESSOR hAccessor, DBREFCOUNT* pcRefCount) = 0;
};

struct IRowset : IUnknown {
    virtual HRESULT AddRefRows(DBCOUNTITEM cRows, const HROW rghRows[], DBREFCOUNT rgRefCounts[],
                               DBROWSTATUS rgRowStatus[]) = 0;
    // No buffer size is passed, so pData must cover the furthest offset and length of the
    // accessor's bindings. Anything shorter is overrun.
    virtual HRESULT GetData(HROW hRow, HACCESSOR hAccessor, void* pData) = 0;
    // Fills *prghRows when it is not NULL, else allocates it in task memory.
    virtual HRESULT GetNextRows(HCHAPTER hReserved, DBROWOFFSET lRowsOffset, DBROWCOUNT cRows,
                                DBCOUNTITEM* pcRowsObtained, HROW** prghRows) = 0;
    // Gives back the references GetNextRows took. The handle array is separate: if GetNextRows
    // allocated it, the caller frees it as well.
    virtual HRESULT ReleaseRows(DBCOUNTITEM cRows, const HROW rghRows[], DBROWOPTIONS rgRowOptions[],
                                DBREFCOUNT rgRefCounts[], DBROWSTATUS rgRowStatus[]) = 0;
    virtual HRESULT RestartPosition(HCHAPTER hReserved) = 0;
};

struct IColumnsInfo : IUnknown {
    // The array and the names' buffer are task memory the caller frees.
    virtual HRESULT GetColumnInfo(DBORDINAL* pcColumns, DBCOLUMNINFO** prgInfo, OLECHAR** ppStringsBuffer) = 0;
    // rgColumns is supplied by the caller with room for cColumnIDs ordinals, in the order of
    // rgColumnIDs.
    virtual HRESULT MapColumnIDs(DBORDINAL cColumnIDs, const DBID rgColumnIDs[], DBORDINAL rgColumns[]) = 0;
};
