// Static helpers of General: program paths, code-page conversion, MD5/Base64
// of passwords, label parsing, text utilities, GUIDs.
// Every returned buffer (other than GetAppPath's) is new[]'d; the caller
// releases it with delete[].
#pragma once

#include <string>
#include <vector>

class CDazovari {
public:
    // --- Text conversion ------------------------------------------------
    // `codePage` 0 (the ANSI code page) and 936 are GBK, 65001 is UTF-8.
    static wchar_t* CharToWChar(const char* text, int codePage);
    static char* WCharToChar(const wchar_t* text);
    static wchar_t* UTF8ToWChar(const char* text);
    static char* UTF8ToChar(const char* text);
    // Wide -> ANSI bytes, read as `from`, written as `to`, read back as 936.
    static wchar_t* UTF8Convert(const wchar_t* text, int from, int to);
    // As UTF8Convert, but returns the bytes in code page `to`, terminated.
    static char* UTF8Convert2(const wchar_t* text, int from, int to);
    static std::string WCToString(const std::wstring& text);
    static std::string WCToString(const wchar_t* text);
    static std::wstring CToWString(const std::string& text);
    static std::wstring CToWString(const char* text);

    // --- MD5 and Base64 -------------------------------------------------
    // Base64 of the MD5 of the text's bytes: 24 characters in a zero-filled
    // 64-byte buffer; null for a null text.
    static char* GetBase64AndMD5(const char* text);
    // Writes 4 * ceil(length / 3) characters and a terminator into `out`;
    // returns the number of characters written.
    static int Base64Encode(const unsigned char* data, int length, char* out);

    // --- Label parsing (1 on success, 0 for null or an unknown form) ------
    static int GetWayBillNo(const char* label, char*& waybill);
    static int GetWayBillNo(const wchar_t* label, wchar_t*& waybill);
    static int GetSEQ(const char* label, char*& seq);
    static int GetSEQ(const wchar_t* label, wchar_t*& seq);
    static int GetWeight(const char* label, double& weight);
    static int GetWeight(const wchar_t* label, double& weight);
    static int GetFinalOutDept(const wchar_t* label, wchar_t*& dept);
    static int GetDestinationDept(const wchar_t* label, wchar_t*& dept);

    // --- Paths ------------------------------------------------------------
    // Folder of the running executable, no trailing backslash; owned here.
    static wchar_t* GetAppPath();
    static wchar_t* GetBasicDBFileFullPath();
    static wchar_t* GetAppDBFileFullPath();

    // --- Strings ----------------------------------------------------------
    // 1 when equal or both null, 0 when only one is null.
    static int stringEqual(const char* a, const char* b);
    static int stringEqual(const wchar_t* a, const wchar_t* b);
    static int stringEqual(const char* a, const wchar_t* b);
    static int stringEqual(const wchar_t* a, const char* b);
    // Null counts as empty; null when both are empty.
    static char* JoinChar(const char* a, const char* b);
    static wchar_t* JoinWChar(const wchar_t* a, const wchar_t* b);
    static std::wstring WStrUnion(const std::wstring& a, const std::wstring& b);
    static std::string VectorUniteToString(const std::vector<std::string>& parts, const std::string& separator);
    static std::vector<std::string> StringSplitToVector(const std::string& text, const std::string& separator);
    static std::vector<std::wstring> WStringSplitToVector(const std::wstring& text, const std::wstring& separator);
    static std::wstring Replace(const std::wstring& source, const std::wstring& from, const std::wstring& to);
    static int IsInteger(const char* text);
    static int GetNotNumPos(const char* text);
    static int IsNumeric(const char* text);

    // --- GUID, numbers, plain log, device serial --------------------------
    // 32 hex characters into a buffer of at least 63 bytes.
    static int CreateGUID(char* buffer);
    // Rounds `a` to `b` decimal places, half away from zero.
    static double Rounding(double a, double b);
    static int WriteLog(const char* path, const char* text);
    static void SetZrPDAHardwareSN(const char* serial);
    static const char* GetZrPDAHardwareSN();
};
