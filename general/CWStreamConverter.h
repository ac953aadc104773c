// A converter that also owns four string streams for building texts.
#pragma once

#include <sstream>

#include "CWCharConverter.h"

class CWStreamConverter : public CWCharConverter {
public:
    CWStreamConverter();
    CWStreamConverter(const CWStreamConverter& other);
    CWStreamConverter& operator=(const CWStreamConverter& other);
    ~CWStreamConverter() override = default;

    // Each getter returns the member itself, not a fresh stream, so the text and error flags left
    // by one use are still there at the next. The reference is valid only while this object lives.
    std::wostringstream& GetOutStrmW() { return m_outW; }
    std::ostringstream& GetOutStrmA() { return m_outA; }
    std::wistringstream& GetInStrmW() { return m_inW; }
    std::istringstream& GetInStrmA() { return m_inA; }

private:
    std::wostringstream m_outW;
    std::ostringstream m_outA;
    std::wistringstream m_inW;
    std::istringstream m_inA;
};
