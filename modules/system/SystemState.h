// The system module's process-wide state: records and texts that outlive one
// task run or one view. Tasks write them on Business's worker threads before
// they post their code; views read them when the code has arrived.
#pragma once

#include <string>

#include "SystemRecords.h"

class SystemState {
public:
    // The one instance of each record.
    static LoginRecord& GetLoginRecord();
    static void SetLoginRecord(const LoginRecord& record);
    static LogonReply& GetLogonReply();
    static LogonMessage& GetLogonMessage();
    static BaseDataReply& GetBaseDataReply();

    static std::wstring GetModuleMessage();
    static void SetModuleMessage(const std::wstring& text);

    // 1 when the library is loaded.
    static int GetBaseDataPassFlag();
    static void SetBaseDataPassFlag(int flag);

    static std::wstring GetPlateText();
    static void SetPlateText(const std::wstring& text);

    static std::wstring GetBlueToothList();
    static void SetBlueToothList(const std::wstring& text);

    static unsigned char GetUploadFlags();
    static void SetUploadFlags(unsigned char flags);
    static std::wstring GetUploadUserCode();
    static void SetUploadUserCode(const std::wstring& text);
    static std::wstring GetUploadReason();
    static void SetUploadReason(const std::wstring& text);

    // The remembered texts: a non-empty text is stored; the stored text is
    // returned in every case.
    static std::wstring BaseDataDownloadUrl(const std::wstring& text = std::wstring());
    static std::wstring BaseDataPackagePath(const std::wstring& text = std::wstring());
    static std::wstring BaseDataItemText(const std::wstring& text = std::wstring());
    static std::wstring BaseDataStepText(const std::wstring& text = std::wstring());
};
