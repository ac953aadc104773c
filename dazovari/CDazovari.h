// Static helpers of the older library. Most are General's, built from its
// source; the label parsers, the joining of texts and isScanKey are older.
// Every returned buffer (other than GetAppPath's) is new[]'d; the caller
// releases it with delete[].
#pragma once

#include <string>
#include <vector>

class CDazovari {
public:
    // --- Text conversion (0 and 936 are GBK, 65001 is UTF-8) ---------------
    static wchar_t* CharToWChar(const char* text, int codePage);
    static char* WCharToChar(const wchar_t* text);
    static wchar_t* UTF8ToWChar(const char* text);
    static char* UTF8ToChar(const char* text);
    static wchar_t* UTF8Convert(const wchar_t* text, int from, int to);
    static char* UTF8Convert2(const wchar_t* text, int from, int to);
    static std::string WCToString(const std::wstring& text);
    static std::string WCToString(const wchar_t* text);
    static std::wstring CToWString(const std::string& text);
    static std::wstring CToWString(const char* text);

    // Base64 of the MD5 of the text's bytes; null for a null text.
    static char* GetBase64AndMD5(const char* text);

    // --- Label parsing (1 on success; 0 and a null out otherwise) ----------
    // By the code's length alone: 12, 16 and 22 characters carry an 8-digit
    // waybill and the sequence at 8; 13, 17 and 23 a 9-digit one and the
    // sequence at 9.
    static int GetWayBillNo(const char* code, char*& waybill);
    static int GetWayBillNo(const wchar_t* code, wchar_t*& waybill);
    static int GetSEQ(const char* code, char*& seq);
    static int GetSEQ(const wchar_t* code, wchar_t*& seq);
    static int GetWeight(const char* label, double& weight);
    static int GetWeight(const wchar_t* label, double& weight);
    static int GetFinalOutDept(const wchar_t* label, wchar_t*& dept);
    static int GetDestinationDept(const wchar_t* label, wchar_t*& dept);

    // --- Paths --------------------------------------------------------------
    // Folder of the running executable, no trailing backslash; owned here.
    static wchar_t* GetAppPath();
    static wchar_t* GetBasicDBFileFullPath();
    static wchar_t* GetAppDBFileFullPath();

    // --- Strings ------------------------------------------------------------
    static int stringEqual(const char* a, const char* b);
    static int stringEqual(const wchar_t* a, const wchar_t* b);
    static int stringEqual(const char* a, const wchar_t* b);
    static int stringEqual(const wchar_t* a, const char* b);
    static char* JoinChar(const char* a, const char* b);
    static wchar_t* JoinWChar(const wchar_t* a, const wchar_t* b);
    // Each item preceded by the separator, unless nothing is joined yet.
    static std::string VectorUniteToString(const std::vector<std::string>& items, const std::string& separator);
    // Empty pieces are dropped.
    static std::vector<std::string> StringSplitToVector(const std::string& text, const std::string& separator);
    static std::vector<std::wstring> WStringSplitToVector(const std::wstring& text, const std::wstring& separator);
    static std::wstring Replace(const std::wstring& source, const std::wstring& from, const std::wstring& to);
    static int IsInteger(const char* text);
    static int GetNotNumPos(const char* text);
    static int IsNumeric(const char* text);

    // --- GUID, numbers, plain log, device serial, keys ---------------------
    static int CreateGUID(char* buffer);
    static double Rounding(double a, double b);
    static int WriteLog(const char* path, const char* text);
    static void SetZrPDAHardwareSN(const char* serial);
    static const char* GetZrPDAHardwareSN();
    // 1 when the key code is one of the scan keys of McConfig.ini.
    static int isScanKey(int keyCode);
};
