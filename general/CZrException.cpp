/*
 * Fills the stored message from wide or narrow text; null leaves it empty.
 */
#include "CZrException.h"

#include "CDazovari.h"

CZrException::CZrException(const wchar_t* message) {
    if (message) m_message = message;
}

CZrException::CZrException(const char* message) {
    if (message) m_message = CDazovari::CToWString(message);
}
