// Registers the list control classes.
#include "list_controls.h"

#include <mutex>

#include "combobox.h"
#include "header.h"
#include "listbox.h"
#include "listview.h"

namespace oslayer::controls {

namespace {

using namespace lists;

// Binds the class names of the list controls to their window procedures and registers them
// globally, once however often it is asked.
void Register(LPCWSTR name, WNDPROC proc) {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = kExtraBytes;
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

}  // namespace

void RegisterListControls() {
    static std::once_flag once;
    // A concurrent caller waits here until the first has finished, so it can create these windows
    // as soon as this returns.
    std::call_once(once, [] {
        Register(WC_LISTBOX, ListBoxProc);
        Register(L"ComboLBox", ComboListBoxProc);
        Register(WC_COMBOBOX, ComboBoxProc);
        Register(WC_HEADER, HeaderProc);
        Register(WC_LISTVIEW, ListViewProc);
    });
}

}  // namespace oslayer::controls
