// One OLE DB command of the business database with its parameter store:
// values recorded by 0-based "?" position, bound through one parameter
// accessor laid out as status, length, value per parameter.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "oslayer/oledb.h"

class CSqlCeDataSource;
class CSqlCeSession;
class CSqlCeDataReader;

class CSqlCeCommand {
public:
    struct _PARAM {
        bool present = false;  // absent means NULL
        DBTYPE type = DBTYPE_EMPTY;
        ULONG size = 0;
        union {
            SHORT i2;
            LONG i4;
            float r4;
            double r8;  // also the currency value before scaling
            SHORT boolean;
            signed char i1;
            BYTE ui1;
            __int64 i8;
            GUID guid;
        } v{};
        std::wstring text;  // DBTYPE_WSTR and the DBTIMESTAMP text
    };

    // In the given session, or in a session of its own.
    CSqlCeCommand(const wchar_t* text, CSqlCeDataSource& dataSource, CSqlCeSession* session);
    CSqlCeCommand(const CSqlCeCommand&) = delete;
    CSqlCeCommand& operator=(const CSqlCeCommand&) = delete;
    ~CSqlCeCommand();

    // `value` points to the type's value (a wide text for DBTYPE_WSTR and
    // DBTYPE_DBTIMESTAMP), null for NULL. Unknown types raise
    // std::invalid_argument "wType", a text size of 0 "cSize".
    void SetParam(unsigned index, const void* value, DBTYPE type, ULONG size);
    // Returns the rows affected; raises sqlce_error.
    DBROWCOUNT Execute(bool wantRowset, IRowset** rowset);
    // Runs the query and binds its rowset into `reader`.
    void ExecuteReader(CSqlCeDataReader& reader);

private:
    void BuildBindings();
    void WriteParameters();
    void ReleaseBindings();

    ICommandText* m_pCommand = nullptr;
    IAccessor* m_pAccessor = nullptr;
    DBBINDING* m_pBindings = nullptr;
    BYTE* m_pBuffer = nullptr;
    HACCESSOR m_hAccessor = DB_NULL_HACCESSOR;
    ULONG m_cbBuffer = 0;
    std::map<unsigned, _PARAM> m_params;
    // (type, size) per entry of the built bindings: a later run with another
    // shape builds them again instead of writing past a value's slot.
    std::vector<std::pair<DBTYPE, ULONG>> m_layout;
};
