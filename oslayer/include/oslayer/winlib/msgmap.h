// Message maps: CMessageMap and the map macros.
#pragma once

#include "oslayer/winlib/window.h"

// ---------------------------------------------------------------- message maps

class CMessageMap {
public:
    // Returns TRUE once a handler has taken the message, with lResult as the answer. On FALSE
    // lResult carries no answer, though a handler that declined may have written to it. dwMsgMapID
    // picks the section of the map, 0 being the main one.
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0) = 0;
};

// A map is a chain of tests in ProcessWindowMessage; the first handler that
// leaves bHandled TRUE ends it. Sections after ALT_MSG_MAP(id) serve map id.
#define BEGIN_MSG_MAP(theClass)                                                                             \
public:                                                                                                     \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,         \
                              DWORD dwMsgMapID = 0) {                                                       \
        BOOL bHandled = TRUE;                                                                               \
        (void)hWnd;                                                                                         \
        (void)uMsg;                                                                                         \
        (void)wParam;                                                                                       \
        (void)lParam;                                                                                       \
        (void)lResult;                                                                                      \
        (void)bHandled;                                                                                     \
        switch (dwMsgMapID) {                                                                               \
        case 0:

// The leading break closes the section above, so a message unhandled there does not fall into this
// one. msgMapID becomes a case label: it must be an integral constant, unique in the map and not
// 0, which BEGIN_MSG_MAP uses.
#define ALT_MSG_MAP(msgMapID) \
    break;                    \
    case msgMapID:

// Closes the switch and the function that BEGIN_MSG_MAP opened, so the two must be paired. An id
// without a section lands in default and gives FALSE, the same as a message no entry took.
#define END_MSG_MAP() \
    break;            \
    default:          \
        break;        \
        }             \
        return FALSE; \
        }

// bHandled is set again before the call because an earlier handler may have left it FALSE. A
// handler that clears it passes the message on to the entries below, as COwnerDraw does for a null
// lParam.
#define MESSAGE_HANDLER(msg, func)                         \
    if (uMsg == static_cast<UINT>(msg)) {                  \
        bHandled = TRUE;                                   \
        lResult = func(uMsg, wParam, lParam, bHandled);    \
        if (bHandled) return TRUE;                         \
    }

// Both ends are included, and one unsigned comparison tests them: a message below msgFirst wraps
// to a huge value. For 0x200 to 0x209 the width is 9, so 0x209 gives 9 and matches, while 0x1FF
// gives 0xFFFFFFFF and does not. msgFirst must not be above msgLast, or the width itself wraps.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                                                     \
    if (static_cast<UINT>(uMsg - static_cast<UINT>(msgFirst)) <=                                            \
        static_cast<UINT>(static_cast<UINT>(msgLast) - static_cast<UINT>(msgFirst))) {                      \
        bHandled = TRUE;                                                                                    \
        lResult = func(uMsg, wParam, lParam, bHandled);                                                     \
        if (bHandled) return TRUE;                                                                          \
    }

// The body behind the command tests. Handlers take (code, id, control, bHandled): a wParam of
// 0x00010064 arrives as code 1, id 100. The control handle is null when the command comes from a
// menu or an accelerator.
#define WINLIB_COMMAND_CALL(func)                                                                          \
    {                                                                                                       \
        bHandled = TRUE;                                                                                    \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);           \
        if (bHandled) return TRUE;                                                                          \
    }

// Both values are cut to 16 bits because that is all wParam carries of each; an id of -1 thus
// matches 0xFFFF.
#define COMMAND_HANDLER(id, code, func)                                                                     \
    if (uMsg == WM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam) && static_cast<WORD>(code) == HIWORD(wParam)) \
    WINLIB_COMMAND_CALL(func)

// Takes every notification code of the id, so a handler for a control that sends several has to
// look at the code it is given.
#define COMMAND_ID_HANDLER(id, func) \
    if (uMsg == WM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam)) WINLIB_COMMAND_CALL(func)

// Matches whatever the id. Menu commands carry code 0, the same as BN_CLICKED, so an entry for
// code 0 gets both.
#define COMMAND_CODE_HANDLER(code, func) \
    if (uMsg == WM_COMMAND && static_cast<WORD>(code) == HIWORD(wParam)) WINLIB_COMMAND_CALL(func)

// The outer WORD cast matters: the subtraction is done in int, where an id below idFirst would
// give a negative number and pass the test. For 100 to 109, id 99 gives -1, which becomes 65535
// and fails against 9. idFirst must not be above idLast.
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                                        \
    if (uMsg == WM_COMMAND &&                                                                               \
        static_cast<WORD>(LOWORD(wParam) - static_cast<WORD>(idFirst)) <=                                   \
            static_cast<WORD>(static_cast<WORD>(idLast) - static_cast<WORD>(idFirst)))                      \
    WINLIB_COMMAND_CALL(func)

// The code must match as well as the range, so other notifications from the same controls go on to
// later entries.
#define COMMAND_RANGE_CODE_HANDLER(idFirst, idLast, code, func)                                             \
    if (uMsg == WM_COMMAND && static_cast<WORD>(code) == HIWORD(wParam) &&                                  \
        static_cast<WORD>(LOWORD(wParam) - static_cast<WORD>(idFirst)) <=                                   \
            static_cast<WORD>(static_cast<WORD>(idLast) - static_cast<WORD>(idFirst)))                      \
    WINLIB_COMMAND_CALL(func)

// The handler gets wParam as the id, while the entries match on idFrom in the header. It receives
// a plain NMHDR pointer and casts it to the larger structure its code implies.
#define WINLIB_NOTIFY_CALL(func)                                                                           \
    {                                                                                                       \
        bHandled = TRUE;                                                                                    \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);              \
        if (bHandled) return TRUE;                                                                          \
    }

// Uses the lParam of the enclosing ProcessWindowMessage. The entries test lParam first, and the
// order of their && keeps a null one from being read.
#define WINLIB_NMHDR() (reinterpret_cast<LPNMHDR>(lParam))

// Ids are compared at full pointer width here, not as 16-bit words. The cast to UINT lets codes
// defined as negative numbers match the unsigned code field.
#define NOTIFY_HANDLER(id, cd, func)                                                                        \
    if (uMsg == WM_NOTIFY && lParam && static_cast<UINT_PTR>(id) == WINLIB_NMHDR()->idFrom &&               \
        static_cast<UINT>(cd) == WINLIB_NMHDR()->code)                                                      \
    WINLIB_NOTIFY_CALL(func)

// Takes all codes of one control; the handler tells them apart by the code field of the header.
#define NOTIFY_ID_HANDLER(id, func) \
    if (uMsg == WM_NOTIFY && lParam && static_cast<UINT_PTR>(id) == WINLIB_NMHDR()->idFrom) WINLIB_NOTIFY_CALL(func)

// Takes one code from any control; the id passed to the handler says which.
#define NOTIFY_CODE_HANDLER(cd, func) \
    if (uMsg == WM_NOTIFY && lParam && static_cast<UINT>(cd) == WINLIB_NMHDR()->code) WINLIB_NOTIFY_CALL(func)

// The same wrapping test as the command ranges, but UINT_PTR is not promoted to int, so the result
// needs no cast back. With 10 to 19, an idFrom of 9 wraps to the largest value and fails against
// 9.
#define NOTIFY_RANGE_HANDLER(idFirst, idLast, func)                                                         \
    if (uMsg == WM_NOTIFY && lParam &&                                                                      \
        WINLIB_NMHDR()->idFrom - static_cast<UINT_PTR>(idFirst) <=                                          \
            static_cast<UINT_PTR>(idLast) - static_cast<UINT_PTR>(idFirst))                                 \
    WINLIB_NOTIFY_CALL(func)

// Runs section 0 of a base class's map, whichever section this entry stands in. The qualified name
// bypasses virtual dispatch, so the call cannot come back to this map. Entries above it see the
// message first. A class name with a comma in its template arguments needs a typedef, as the macro
// would split it.
#define CHAIN_MSG_MAP(theChainClass)                                                                        \
    {                                                                                                       \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;          \
    }

// The member's map is given this window's hWnd, not a handle of its own. The parentheses allow an
// expression such as *pointer, which must not be null.
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                                                \
    {                                                                                                       \
        if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;        \
    }

// msgMapID is a section of the chained class, not of this map. With COwnerDraw and 1, OCM_DRAWITEM
// is taken but WM_DRAWITEM is not. An id that class lacks gives FALSE and the tests go on.
#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                                          \
    {                                                                                                       \
        if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID)) return TRUE; \
    }

// As above, for the map of a member object.
#define CHAIN_MSG_MAP_ALT_MEMBER(theChainMember, msgMapID)                                                  \
    {                                                                                                       \
        if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID))           \
            return TRUE;                                                                                    \
    }

// In a parent's map: control messages go back to the control that sent
// them, as OCM_BASE + msg.
#define REFLECT_NOTIFICATIONS()                                                                             \
    {                                                                                                       \
        bHandled = TRUE;                                                                                    \
        lResult = ::oslayer::winlib::ReflectNotifications(hWnd, uMsg, wParam, lParam, bHandled);            \
        if (bHandled) return TRUE;                                                                          \
    }

// In a control's map, after its own OCM_ handlers.
#define DEFAULT_REFLECTION_HANDLER()                                                                        \
    if (::oslayer::winlib::DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

// Differs from COMMAND_HANDLER only in the message tested: it stands in the map of the control,
// which handles its own notification. If func clears bHandled, the message can still reach
// DEFAULT_REFLECTION_HANDLER further down.
#define REFLECTED_COMMAND_HANDLER(id, code, func)                                                           \
    if (uMsg == OCM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam) && static_cast<WORD>(code) == HIWORD(wParam)) \
    WINLIB_COMMAND_CALL(func)

// A control that does not know the id its parent gave it is better matched by code.
#define REFLECTED_COMMAND_ID_HANDLER(id, func) \
    if (uMsg == OCM_COMMAND && static_cast<WORD>(id) == LOWORD(wParam)) WINLIB_COMMAND_CALL(func)

// Leaves the id out of the test, so it works in a reusable control class whatever id each instance
// has.
#define REFLECTED_COMMAND_CODE_HANDLER(code, func) \
    if (uMsg == OCM_COMMAND && static_cast<WORD>(code) == HIWORD(wParam)) WINLIB_COMMAND_CALL(func)

// lParam is tested before the header is read, as in the unreflected form.
#define REFLECTED_NOTIFY_HANDLER(id, cd, func)                                                              \
    if (uMsg == OCM_NOTIFY && lParam && static_cast<UINT_PTR>(id) == WINLIB_NMHDR()->idFrom &&              \
        static_cast<UINT>(cd) == WINLIB_NMHDR()->code)                                                      \
    WINLIB_NOTIFY_CALL(func)

// Every reflected code of that id reaches func, which should clear bHandled for those it does not
// answer.
#define REFLECTED_NOTIFY_ID_HANDLER(id, func) \
    if (uMsg == OCM_NOTIFY && lParam && static_cast<UINT_PTR>(id) == WINLIB_NMHDR()->idFrom) WINLIB_NOTIFY_CALL(func)

// Needs no id, so one control class can serve windows with different ids.
#define REFLECTED_NOTIFY_CODE_HANDLER(cd, func) \
    if (uMsg == OCM_NOTIFY && lParam && static_cast<UINT>(cd) == WINLIB_NMHDR()->code) WINLIB_NOTIFY_CALL(func)
