// The data-upload view: job number, reason, and which of the logs and the two
// databases go to the support server.
#pragma once

#include "CModuleDialog.h"

class CDataUploadView : public CModuleDialog {
public:
    enum { IDD = 211 };
    // A database above this asks before it is ticked.
    static constexpr double kLargeDatabase = 1572864.0;
    // Together above this the upload asks once more.
    static constexpr double kLargeUpload = 5242880.0;

    CDataUploadView();

    BEGIN_MSG_MAP(CDataUploadView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
        MESSAGE_HANDLER(WM_MODULE_NOTIFY, OnTaskResult)
        COMMAND_ID_HANDLER(1066, OnDatabaseBox)
        COMMAND_ID_HANDLER(1016, OnDatabaseBox)
        COMMAND_ID_HANDLER(1007, OnUpload)
        COMMAND_ID_HANDLER(1117, OnSettings)
        COMMAND_ID_HANDLER(2, OnBack)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

    void Refresh();
    // The box text of a database of `size` bytes, or the plain label when
    // the file could not be measured (size < 0).
    static std::wstring SizeText(const wchar_t* label, double size);
    // Checks the input and launches the upload task; false when it stopped.
    bool StartUpload();
    double BusinessSize() const { return m_businessSize; }
    double BaseDataSize() const { return m_baseDataSize; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTaskResult(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDatabaseBox(WORD, WORD id, HWND, BOOL&);
    LRESULT OnUpload(WORD, WORD, HWND, BOOL&) {
        StartUpload();
        return 0;
    }
    LRESULT OnSettings(WORD, WORD, HWND, BOOL&);
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);

    double m_businessSize = 0;
    double m_baseDataSize = 0;
};

// Sizes of files for the view and the task: the low 32 bits, -1 when the
// attributes cannot be read.
double FileSizeOf(const std::wstring& path);
