// The box shown while the terminal looks for updated modules. It closes
// when its update's result arrives and tells its parent.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

#include <string>

#include "SharedUIResources.h"
#include "ZrMessageDef.h"

class CModUpdateView : public CDialogImpl<CModUpdateView> {
public:
    enum { IDD = sharedui::IDD_MODUPDATE };

    CModUpdateView() = default;
    ~CModUpdateView() override;
    CModUpdateView(const CModUpdateView&) = delete;
    CModUpdateView& operator=(const CModUpdateView&) = delete;

    BEGIN_MSG_MAP(CModUpdateView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_MODULE_NOTIFY, OnModuleNotify)
        MESSAGE_HANDLER(WM_UPDATE_DONE, OnUpdateDone)
    END_MSG_MAP()

    HINSTANCE GetResourceInstance() { return sharedui::ResourceInstance(); }

    // Whether a WM_MODULE_NOTIFY code is a result of the module update.
    static bool IsUpdateResult(WPARAM code);
    void AddLogLine(const std::wstring& text);

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnModuleNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnUpdateDone(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
};
