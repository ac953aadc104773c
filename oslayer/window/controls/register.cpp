// Registration of the standard control classes.
#include <mutex>

#include "button.h"
#include "edit.h"
#include "list_controls.h"
#include "progress.h"
#include "static.h"
#include "tab.h"
#include "trackbar.h"

namespace oslayer::controls {

// Stands in until the list controls are linked in.
__attribute__((weak)) void RegisterListControls() {}

// Can be called repeatedly and from several threads: the first call registers the classes, and the
// others wait for it or return at once.
void RegisterAll() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterControlClass(WC_STATIC, ControlProc<Static>, CS_DBLCLKS);
        RegisterControlClass(WC_BUTTON, ControlProc<Button>, CS_DBLCLKS);
        RegisterControlClass(WC_EDIT, ControlProc<Edit>, CS_DBLCLKS);
        RegisterControlClass(PROGRESS_CLASS, ControlProc<Progress>);
        RegisterControlClass(TRACKBAR_CLASS, ControlProc<Trackbar>, CS_DBLCLKS);
        RegisterControlClass(WC_TABCONTROL, ControlProc<Tab>);
        // Resolves to the empty weak body above unless a strong definition is linked in.
        RegisterListControls();
    });
}

}  // namespace oslayer::controls

void InitCommonControls() { oslayer::controls::RegisterAll(); }

// The size must match exactly, or nothing is registered. The requested class set is not consulted;
// every call registers them all.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    oslayer::controls::RegisterAll();
    return TRUE;
}
