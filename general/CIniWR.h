// Reader and writer of INI text files (McConfig.ini and the modules' own
// files): the terminal has no profile functions of its own.
#pragma once

#include <string>
#include <vector>

#include "oslayer/types.h"

class CIniWR {
public:
    // Copies the value (or the default when there is none) into `buffer`, cut
    // to size - 1 characters and terminated; returns its length. 0 and nothing
    // written when section, key, buffer or file is null or size is 0.
    unsigned long GetPrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText, LPWSTR buffer,
                                          unsigned long size, LPCWSTR file);
    // The value read as a decimal number (_wtol rules), or the default.
    unsigned int GetPrivateProfileInt(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR file);
    // Rewrites the file: sets the key (null value removes it; null key removes
    // the section). False when nothing could be written; the file is then as
    // it was.
    bool WritePrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
    bool WritePrivateProfileInt(LPCWSTR section, LPCWSTR key, int value, LPCWSTR file);

private:
    enum class ReadResult { Ok, Missing, Failed };

    static std::wstring FullPath(LPCWSTR file);
    static ReadResult ReadIniFile(const std::wstring& path, std::wstring& text);
    static size_t GetLine(const std::wstring& text, size_t pos, std::wstring& line);
    static std::vector<std::wstring> SplitLines(const std::wstring& text);
    static bool IsComment(const std::wstring& line);
    static bool IsSection(const std::wstring& line);
    static bool IsSectionName(const std::wstring& line, LPCWSTR section);
    static bool IsKeyLine(const std::wstring& line);
    static bool IsKey(const std::wstring& line, LPCWSTR key, std::wstring* value);
    static bool GetString(LPCWSTR section, LPCWSTR key, std::wstring& value, LPCWSTR file);
    static bool IsWritable(LPCWSTR section, LPCWSTR key, LPCWSTR value);
    static void WriteLine(std::string& out, const std::wstring& line);
    static void WriteValue(std::string& out, LPCWSTR section, LPCWSTR key, LPCWSTR value);
    static bool ReplaceFile(const std::wstring& path, const std::string& bytes);
};
