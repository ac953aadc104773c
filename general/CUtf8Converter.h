// A converter with one more owned buffer, kept for the modules that hold one.
#pragma once

#include "CWCharConverter.h"

class CUtf8Converter : public CWCharConverter {
public:
    explicit CUtf8Converter(unsigned minimumSize = MinAllocSize);
    CUtf8Converter(const CUtf8Converter& other);
    CUtf8Converter& operator=(const CUtf8Converter& other);
    ~CUtf8Converter() override;

private:
    char* m_utf8Buffer = nullptr;
};
