/*
 * Extends the wide and narrow converter with a second buffer that each object frees itself;
 * copying leaves that buffer out.
 */
#include "CUtf8Converter.h"

CUtf8Converter::CUtf8Converter(unsigned minimumSize) : CWCharConverter(minimumSize) {}

CUtf8Converter::CUtf8Converter(const CUtf8Converter& other) : CWCharConverter(other) {}

CUtf8Converter& CUtf8Converter::operator=(const CUtf8Converter& other) {
    CWCharConverter::operator=(other);
    return *this;
}

CUtf8Converter::~CUtf8Converter() { delete[] m_utf8Buffer; }
