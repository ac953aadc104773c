// The window-class library: window objects over the layer's windows, in the
// style of the classic C++ window libraries. CWindow wraps a handle;
// CWindowImpl / CContainedWindow / CDialogImpl route a window's messages to
// an object's message map; thin wrappers give the standard controls member
// functions.
//
// Routing: an object is bound to a window through a table inside the layer
// (HWND -> chain of bound objects), no generated code. The bound window's
// procedure is oslayer::winlib::WindowProc; unhandled messages go to the
// procedure the window had before. When WM_NCDESTROY has been handled the
// object is detached (m_hWnd becomes NULL) and OnFinalMessage runs - but only
// once no message of that window is being handled by the object any more,
// nor a message of another window already destroyed on the same thread (a
// child control whose forwarded key closed its view), children first. So a
// handler may destroy its own window and OnFinalMessage may delete the
// object. Destroyed from outside any handler, the object is told before
// DestroyWindow returns. Destroying a bound object whose window lives on
// unbinds it (its window keeps working without it).
#pragma once

#include "oslayer/winlib/window.h"
#include "oslayer/winlib/msgmap.h"
#include "oslayer/winlib/impl.h"
#include "oslayer/winlib/dialogs.h"
#include "oslayer/winlib/ownerdraw.h"
#include "oslayer/winlib/controls.h"
