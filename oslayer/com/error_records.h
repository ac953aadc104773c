// Internal to the layer: OLE DB error objects (IErrorInfo + IErrorRecords).
#pragma once

#include <string>
#include <vector>

#include "oslayer/com.h"

namespace oslayer::com {

struct ErrorRecord {
    ERRORINFO basic{};
    std::wstring description;
    std::wstring source;
};

// A new error object (one reference) holding `records`, record 0 first; its
// own IErrorInfo methods describe record 0.
IErrorInfo* NewErrorObject(std::vector<ErrorRecord> records);

// Drops the calling thread's error object (the last CoUninitialize).
void ClearThreadErrorInfo();

}  // namespace oslayer::com
