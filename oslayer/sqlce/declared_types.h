// Internal to the stand-in: the column types of SQL Server Compact's DDL and
// how the provider reports each.
#pragma once

#include "oslayer/oledb.h"

namespace oslayer::sqlce {

enum class TypeSize {
    Fixed,     // the size of the table row
    Length,    // "(n)" gives the size, default 1
    Long,      // no practical bound
    Precision  // numeric(p, s)
};

struct DeclaredType {
    const wchar_t* name;  // first word of the declared type, lower case
    DBTYPE type;
    DBLENGTH size;
    BYTE precision;
    BYTE scale;
    TypeSize sizing;
    bool fixedLength;  // values are padded to the size (nchar, binary)
};

inline constexpr DeclaredType kDeclaredTypes[] = {
    {L"bit", DBTYPE_BOOL, 2, 0, 0, TypeSize::Fixed, true},
    {L"tinyint", DBTYPE_UI1, 1, 3, 0, TypeSize::Fixed, true},
    {L"smallint", DBTYPE_I2, 2, 5, 0, TypeSize::Fixed, true},
    {L"int", DBTYPE_I4, 4, 10, 0, TypeSize::Fixed, true},
    {L"integer", DBTYPE_I4, 4, 10, 0, TypeSize::Fixed, true},
    {L"bigint", DBTYPE_I8, 8, 19, 0, TypeSize::Fixed, true},
    {L"real", DBTYPE_R4, 4, 7, 0, TypeSize::Fixed, true},
    {L"float", DBTYPE_R8, 8, 15, 0, TypeSize::Fixed, true},
    {L"double", DBTYPE_R8, 8, 15, 0, TypeSize::Fixed, true},
    {L"money", DBTYPE_CY, 8, 19, 4, TypeSize::Fixed, true},
    {L"numeric", DBTYPE_NUMERIC, 19, 18, 0, TypeSize::Precision, true},
    {L"decimal", DBTYPE_NUMERIC, 19, 18, 0, TypeSize::Precision, true},
    {L"datetime", DBTYPE_DBTIMESTAMP, 16, 23, 3, TypeSize::Fixed, true},
    {L"uniqueidentifier", DBTYPE_GUID, 16, 0, 0, TypeSize::Fixed, true},
    {L"nchar", DBTYPE_WSTR, 1, 0, 0, TypeSize::Length, true},
    {L"char", DBTYPE_WSTR, 1, 0, 0, TypeSize::Length, true},
    {L"nvarchar", DBTYPE_WSTR, 1, 0, 0, TypeSize::Length, false},
    {L"varchar", DBTYPE_WSTR, 1, 0, 0, TypeSize::Length, false},
    {L"ntext", DBTYPE_WSTR, 536870911, 0, 0, TypeSize::Long, false},
    {L"text", DBTYPE_WSTR, 536870911, 0, 0, TypeSize::Long, false},
    {L"binary", DBTYPE_BYTES, 1, 0, 0, TypeSize::Length, true},
    {L"varbinary", DBTYPE_BYTES, 1, 0, 0, TypeSize::Length, false},
    {L"image", DBTYPE_BYTES, 1073741823, 0, 0, TypeSize::Long, false},
    {L"rowversion", DBTYPE_BYTES, 8, 0, 0, TypeSize::Fixed, true},
};

}  // namespace oslayer::sqlce
