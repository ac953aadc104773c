// Quoting of text values for SQL: every text a builder or a data class puts
// into a statement passes through SqlQuoEsc.
#pragma once

#include <string>

// Single quotes doubled, no surrounding quotes.
std::wstring SqlEsc(const std::wstring& text);
// Between single quotes, unchanged inside.
std::wstring SqlQuo(const std::wstring& text);
// Quotes doubled, between single quotes; empty (or null) gives ''.
std::wstring SqlQuoEsc(const std::wstring& text);
std::wstring SqlQuoEsc(const wchar_t* text);
