// Texts of the HRESULTs that _com_error::ErrorMessage names.
#pragma once

#include "oslayer/com.h"

namespace oslayer::com {

// Maps HRESULT values to fixed texts in a constant table, so a message can be chosen without
// asking the system. A reader compares hr with each row and takes the text of the match; the table
// has no end marker, so the scan must be bounded by the array size.
struct HResultText {
    HRESULT hr;
    // Points at a string literal, so it lives as long as the program and must not be freed.
    const wchar_t* text;
};

// The rows are not sorted by value, so a search has to be linear. A code without a row needs a
// fallback in the reader: 0x8004D013 is expected to give "Unknown error 0x8004D013".
inline constexpr HResultText kHResultTexts[] = {
    {S_OK, L"The operation completed successfully."},
    {S_FALSE, L"The operation completed with a false result."},
    {E_UNEXPECTED, L"Catastrophic failure"},
    {E_NOTIMPL, L"Not implemented"},
    {E_NOINTERFACE, L"No such interface supported"},
    {E_POINTER, L"Invalid pointer"},
    {E_ABORT, L"Operation aborted"},
    {E_FAIL, L"Unspecified error"},
    {E_ACCESSDENIED, L"Access is denied."},
    {E_HANDLE, L"The handle is invalid."},
    {E_OUTOFMEMORY, L"Not enough memory is available to complete this operation."},
    {E_INVALIDARG, L"The parameter is incorrect."},
    {CLASS_E_NOAGGREGATION, L"Class does not support aggregation."},
    {CLASS_E_CLASSNOTAVAILABLE, L"The class factory cannot supply the requested class."},
    {REGDB_E_CLASSNOTREG, L"Class not registered"},
    {CO_E_NOTINITIALIZED, L"CoInitialize has not been called."},
    {CO_E_CLASSSTRING, L"Invalid class string"},
    {CO_E_DLLNOTFOUND, L"The library of the class could not be found."},
    {CO_E_ERRORINDLL, L"The library of the class has no class object entry point."},
    {RPC_E_CHANGED_MODE, L"Cannot change the thread mode after it is set."},
    {DISP_E_MEMBERNOTFOUND, L"Member not found."},
    {DISP_E_TYPEMISMATCH, L"Type mismatch."},
    {DISP_E_UNKNOWNNAME, L"Unknown name."},
    {DISP_E_BADVARTYPE, L"Bad variable type."},
    {DISP_E_EXCEPTION, L"Exception occurred."},
    {DISP_E_BADPARAMCOUNT, L"Invalid number of parameters."},
};

}  // namespace oslayer::com
