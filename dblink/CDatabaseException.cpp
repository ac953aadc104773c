/*
 * Turns each accepted form of message into the one stored wide string, so a null pointer never
 * reaches std::wstring, whose constructor requires a valid one.
 */
#include "CDatabaseException.h"

#include "oslayer/text.h"

CDatabaseException::CDatabaseException(const wchar_t* message) : m_message(message ? message : L"") {}

CDatabaseException::CDatabaseException(const std::wstring& message) : m_message(message) {}

CDatabaseException::CDatabaseException(const char* message)
    : m_message(message ? oslayer::text::ToWide(message, CP_ACP) : std::wstring()) {}

CDatabaseException::CDatabaseException(const std::wstring& message, long hr) : m_message(message), m_hr(hr) {}
