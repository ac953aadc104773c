// The system module's schema step lists: the base-data database's tables
// and two tables of the business database.
#pragma once

#include <string>

#include "UpdateDBStruct.h"

inline constexpr int kSchemaListRows = 100;

extern UpdateDBStruct g_SystemBaseDataSchema[kSchemaListRows];
extern UpdateDBStruct g_SystemBusinessSchema[kSchemaListRows];

// The lists, filled once the library has loaded.
UpdateDBStruct* SystemBaseDataSchema();
UpdateDBStruct* SystemBusinessSchema();

// The version columns of VT_BASEDATATABLE_VER, in the order they are read.
inline constexpr const wchar_t* kVersionTables[] = {
    L"T_PDA_ADDRESS", L"T_PDA_CITY", L"T_PDA_CODE", L"T_PDA_COUNTY", L"T_PDA_DEPARTASSEMBLYDEPT",
    L"T_PDA_EXPRESS_VEHICLE", L"T_PDA_PROVINCE", L"T_PDA_NATION", L"T_PDA_STORE", L"T_PDA_USER",
    L"T_PDA_DEPT", L"T_PDA_EXPRESS_PART_SALES_DEPT", L"T_PDA_EFFECTIVE_REGION_ORG", L"T_PDA_EFFECTIVE_PLAN_DETAIL",
    L"T_PDA_EXPRESS_CITY", L"T_PDA_LADINGSTATION", L"T_PDA_NET_GROUP", L"T_PDA_ROUTE", L"T_PDA_BLACKCUSTOMER",
    L"T_PDA_SALES_DEPARTMENT",
};

// True when the name is one of the version table's columns (case ignored).
bool IsVersionTable(const std::wstring& name);
// True when the base-data list creates a table of that name (case ignored).
bool IsBaseDataTable(const std::wstring& name);
