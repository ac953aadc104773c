#include "CWStreamConverter.h"

CWStreamConverter::CWStreamConverter() : CWCharConverter(MinAllocSize) {}

// Streams are not copied: the copy starts with empty ones, as with buffers.
CWStreamConverter::CWStreamConverter(const CWStreamConverter& other) : CWCharConverter(other) {}

CWStreamConverter& CWStreamConverter::operator=(const CWStreamConverter& other) {
    CWCharConverter::operator=(other);
    return *this;
}
