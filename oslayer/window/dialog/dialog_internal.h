// Internal to the layer: the dialog manager's state per dialog window and
// the pieces the modal dialogs and message boxes share.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "oslayer/dialog.h"
#include "oslayer/gdi.h"

namespace oslayer::dialog {

// A dialog procedure's answer to these messages is their result itself; to
// the others it is TRUE for handled, the result in DWL_MSGRESULT.
bool ResultIsReturned(UINT msg);

struct DialogData {
    HFONT font = nullptr;
    bool ownFont = false;
    int baseX = 6;  // pixels per 4 horizontal dialog units
    int baseY = 12;  // pixels per 8 vertical dialog units
    bool modal = false;
    std::atomic<bool> ended{false};
    INT_PTR result = 0;
    std::atomic<HWND> ownerToEnable{nullptr};  // a modal dialog's owner it disabled
    HWND owner = nullptr;                      // a modal dialog's owner, active again at its end
    HWND focus = nullptr;          // the control to give the focus back to
    WORD defId = IDOK;
    std::vector<HGDIOBJ> images;  // bitmaps loaded for template statics
};

// The dialog data of a window made by the dialog manager; with `make`, a
// window of another class that calls DefDlgProc gets one on first use. Null
// for other windows.
std::shared_ptr<DialogData> DataOf(HWND dialog, bool make = false);

// Creates a dialog from a template (hidden when modal; the caller shows it).
HWND CreateFromTemplate(HINSTANCE instance, LPCDLGTEMPLATE dlgTemplate, HWND parent, DLGPROC proc, LPARAM param,
                        bool modal);

// Runs the modal loop of `dialog` until it ended, was destroyed or WM_QUIT
// came (which is posted again). Messages sent from other threads are served
// meanwhile. Returns the dialog's result and destroys it.
INT_PTR RunModal(HWND dialog, const std::shared_ptr<DialogData>& data);

// Moves the focus within a dialog as keyboard navigation does (an edit's
// text is selected when `selectText`), keeping the default button's look.
void SetDialogFocus(HWND dialog, HWND control, bool selectText);

// The top-level window a window belongs to.
HWND RootWindow(HWND hwnd);

int MulDivRound(int value, int numerator, int denominator);

}  // namespace oslayer::dialog
