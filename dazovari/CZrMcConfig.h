// The older configuration API: McConfig.ini beside the program, read and
// written through built-in key tables, and the base URLs of the freight and
// terminal services. Everything is static and works under m_critConfig.
#pragma once

#include <string>

#include <windows.h>

#include "McConfigTypes.h"

class CZrMcConfig {
public:
    static void InitMcConfig();
    static void EndMcConfig();
    // Drops both cached service URLs so the next request builds them again.
    static void ResertURL();

    static int GetIntMin(enumIntType row);
    static int GetIntMax(enumIntType row);
    // The cached value; read once, the default when outside [min, max].
    static int GetIntValue(enumIntType row);
    // The write result; the cache takes the value (unchecked) once written.
    static int SetIntValue(enumIntType row, int value);
    // Owned by the table; overwritten in place by the next SetStrValue.
    static wchar_t* GetStrValue(enumStrType row);
    // 1 when written; the cache keeps at most length - 1 characters. A value
    // the file cannot hold leaves file and cache as they were and gives 0.
    static int SetStrValue(enumStrType row, const wchar_t* value);

    // "http://host[:port]" of the selected server (SERVERINDEX 0: main, else
    // spare); built once and kept until ResertURL.
    static wchar_t* GetKarnServiceHostURL();
    static wchar_t* GetPdaServiceHostURL();
    static std::wstring GetPDAWebURL();
    static std::wstring GetWebURLDriver();
    static std::wstring GetWebURLTransitPath();

    static CRITICAL_SECTION* m_critConfig;
    static CONFIGSTRINFO m_ConfigStrDatas[STR_TABLE_ROWS];
    static CONFIGINTINFO m_ConfigIntDatas[INT_TABLE_ROWS];
    static OPERTYPE m_WbType[100];
    static wchar_t* KarnServiceURL;
    static wchar_t* PdaServiceURL;
    static unsigned long dwUpdateDataCount;
    static unsigned long dwUpperCritical;

private:
    static wchar_t* ServiceURL(wchar_t*& cache, enumStrType host, enumStrType port, enumStrType spareHost,
                               enumStrType sparePort);
    static std::wstring WebURL(const wchar_t* base, enumStrType path);
};
