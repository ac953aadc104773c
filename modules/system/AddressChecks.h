// The checks of typed server addresses and ports; each failure is a message
// box owned by the view.
#pragma once

#include <windows.h>

#include <string>

bool ValidateAddress(HWND view, const std::wstring& text, const std::wstring& fieldName);
bool ValidatePort(HWND view, const std::wstring& text, const std::wstring& fieldName);
