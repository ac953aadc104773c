// The standard controls: static, button, edit, progress bar, trackbar and tab
// control, and the common-control basics every control shares (NMHDR,
// notification code ranges, custom draw, owner-draw structures).
#pragma once

#include "oslayer/gdi.h"
#include "oslayer/message.h"
#include "oslayer/types.h"
#include "oslayer/user.h"

// Class names (looked up without regard to case; GetClassName gives these).
#define WC_STATIC L"Static"
#define WC_BUTTON L"Button"
#define WC_EDIT L"Edit"
#define PROGRESS_CLASS L"msctls_progress32"
#define TRACKBAR_CLASS L"msctls_trackbar32"
#define WC_TABCONTROL L"SysTabControl32"

// Edit commands (not handled by the window manager).
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304

// Hit testing: statics without SS_NOTIFY and group boxes let the stylus
// through to what lies beneath them.
#ifndef WM_NCHITTEST
#define WM_NCHITTEST 0x0084
#endif
#ifndef HTTRANSPARENT
// The guard tests HTTRANSPARENT alone, so a header that defines it earlier must also supply
// HTNOWHERE and HTCLIENT.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#endif

// Owner draw (WM_DRAWITEM / WM_MEASUREITEM).
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODT_HEADER 100
#define ODT_TAB 101
#define ODT_LISTVIEW 102

// Bits of itemAction: why the owner is asked to draw.
#define ODA_DRAWENTIRE 0x0001u
#define ODA_SELECT 0x0002u
#define ODA_FOCUS 0x0004u

// Bits of itemState, which can be set together, so test them with &. For example, 0x0011 is a
// selected item that also has the focus.
#define ODS_SELECTED 0x0001u
#define ODS_GRAYED 0x0002u
#define ODS_DISABLED 0x0004u
#define ODS_CHECKED 0x0008u
#define ODS_FOCUS 0x0010u
#define ODS_DEFAULT 0x0020u
#define ODS_COMBOBOXEDIT 0x1000u

// Reaches the owner through lParam of WM_DRAWITEM. CtlType holds an ODT_ value and tells how to
// read itemID and itemData. The owner paints inside rcItem and must leave hDC with the objects
// that were selected in it on entry.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

// The owner answers WM_MEASUREITEM by writing itemWidth and itemHeight into this structure. It has
// no window handle, so controls are told apart by CtlID.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
typedef MEASUREITEMSTRUCT* LPMEASUREITEMSTRUCT;

struct DELETEITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    HWND hwndItem;
    ULONG_PTR itemData;
};
typedef DELETEITEMSTRUCT* LPDELETEITEMSTRUCT;

// Common-control basics.
struct NMHDR {
    // The notification structures below hold an NMHDR as their first member, so a handler can read
    // code through LPNMHDR and then cast the same pointer to the larger type. Moving hdr inside
    // them would break that cast.
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
typedef NMHDR* LPNMHDR;

// Codes count down from zero in unsigned arithmetic, which matches the UINT type of NMHDR::code
// without a sign conversion. TCN_FIRST, for example, is 0 - 550 and wraps to 0xFFFFFDDA.
#define NM_FIRST (0u - 0u)
#define LVN_FIRST (0u - 100u)
#define HDN_FIRST (0u - 300u)
#define TCN_FIRST (0u - 550u)
// The range runs downwards, so TCN_LAST is the smaller number: a code belongs to it when code <=
// TCN_FIRST and code >= TCN_LAST.
#define TCN_LAST (0u - 580u)
#define TRBN_FIRST (0u - 1501u)

#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_RELEASEDCAPTURE (NM_FIRST - 16)

// Custom draw (NM_CUSTOMDRAW).
#define CDDS_PREPAINT 0x00000001u
// The low part of a stage is a number, not a set of bits: CDDS_PREERASE (3) equals CDDS_PREPAINT |
// CDDS_POSTPAINT. Compare the whole dwDrawStage; a test with & would confuse the stages.
#define CDDS_POSTPAINT 0x00000002u
#define CDDS_PREERASE 0x00000003u
#define CDDS_POSTERASE 0x00000004u
#define CDDS_ITEM 0x00010000u
#define CDDS_ITEMPREPAINT (CDDS_ITEM | CDDS_PREPAINT)
#define CDDS_ITEMPOSTPAINT (CDDS_ITEM | CDDS_POSTPAINT)
#define CDDS_ITEMPREERASE (CDDS_ITEM | CDDS_PREERASE)
#define CDDS_ITEMPOSTERASE (CDDS_ITEM | CDDS_POSTERASE)
// Combined with an item stage by OR: a subitem's pre-paint is CDDS_SUBITEM | CDDS_ITEMPREPAINT =
// 0x00030001.
#define CDDS_SUBITEM 0x00020000u

// The handler's reply to NM_CUSTOMDRAW. Later stages are sent on request: item stages follow when
// the answer to CDDS_PREPAINT contains CDRF_NOTIFYITEMDRAW.
#define CDRF_DODEFAULT 0x00000000u
#define CDRF_NEWFONT 0x00000002u
#define CDRF_SKIPDEFAULT 0x00000004u
#define CDRF_NOTIFYPOSTPAINT 0x00000010u
#define CDRF_NOTIFYITEMDRAW 0x00000020u
// Has the same value as CDRF_NOTIFYITEMDRAW; the stage being answered decides which is meant.
#define CDRF_NOTIFYSUBITEMDRAW 0x00000020u
#define CDRF_NOTIFYPOSTERASE 0x00000040u

// The values up to CDIS_DEFAULT equal the ODS_ bits of the same names, while CDIS_HOT has no ODS_
// counterpart here.
#define CDIS_SELECTED 0x0001u
#define CDIS_GRAYED 0x0002u
#define CDIS_DISABLED 0x0004u
#define CDIS_CHECKED 0x0008u
#define CDIS_FOCUS 0x0010u
#define CDIS_DEFAULT 0x0020u
#define CDIS_HOT 0x0040u

// The meaning of dwItemSpec depends on the control that sent the notice; for a trackbar it is one
// of the TBCD_ values. Check hdr and dwDrawStage before using it.
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;
    DWORD_PTR dwItemSpec;
    UINT uItemState;
    LPARAM lItemlParam;
};
typedef NMCUSTOMDRAW* LPNMCUSTOMDRAW;

#define CCM_FIRST 0x2000
#define CCM_SETBKCOLOR (CCM_FIRST + 1)

#define ICC_LISTVIEW_CLASSES 0x00000001u
#define ICC_TREEVIEW_CLASSES 0x00000002u
#define ICC_BAR_CLASSES 0x00000004u
#define ICC_TAB_CLASSES 0x00000008u
#define ICC_UPDOWN_CLASS 0x00000010u
#define ICC_PROGRESS_CLASS 0x00000020u
// Covers the low eight bits, so it includes the six single class bits above it. The date, cool,
// internet and capedit classes lie outside and need their own bits.
#define ICC_WIN95_CLASSES 0x000000FFu
#define ICC_DATE_CLASSES 0x00000100u
#define ICC_COOL_CLASSES 0x00000400u
#define ICC_INTERNET_CLASSES 0x00000800u
#define ICC_CAPEDIT_CLASS 0x00002000u

// The caller sets dwSize to sizeof(INITCOMMONCONTROLSEX) and ORs the wanted ICC_ bits into dwICC.
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;

// The classes are registered before the first window is created; these only
// make sure of it.
void InitCommonControls();
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// Static.
#define SS_LEFT 0x00000000u
#define SS_CENTER 0x00000001u
#define SS_RIGHT 0x00000002u
#define SS_ICON 0x00000003u
#define SS_BLACKRECT 0x00000004u
#define SS_GRAYRECT 0x00000005u
#define SS_WHITERECT 0x00000006u
#define SS_BLACKFRAME 0x00000007u
#define SS_GRAYFRAME 0x00000008u
#define SS_WHITEFRAME 0x00000009u
#define SS_SIMPLE 0x0000000Bu
#define SS_LEFTNOWORDWRAP 0x0000000Cu
#define SS_OWNERDRAW 0x0000000Du
#define SS_BITMAP 0x0000000Eu
// The static's kind is a number in the low five bits, so mask before comparing: 0x020E &
// SS_TYPEMASK is 0x0E, SS_BITMAP, with SS_CENTERIMAGE masked off. Testing for SS_CENTER with &
// would also match SS_ICON (3).
#define SS_TYPEMASK 0x0000001Fu
#define SS_NOPREFIX 0x00000080u
#define SS_NOTIFY 0x00000100u
#define SS_CENTERIMAGE 0x00000200u
#define SS_SUNKEN 0x00001000u

#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173

#ifndef IMAGE_BITMAP
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#endif

// Notification codes arrive in the high word of WM_COMMAND's wParam, with the control id in the
// low word. Statics send these when they have SS_NOTIFY.
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

// Button.
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define BS_CHECKBOX 0x00000002u
#define BS_AUTOCHECKBOX 0x00000003u
#define BS_RADIOBUTTON 0x00000004u
#define BS_3STATE 0x00000005u
#define BS_AUTO3STATE 0x00000006u
#define BS_GROUPBOX 0x00000007u
#define BS_AUTORADIOBUTTON 0x00000009u
#define BS_OWNERDRAW 0x0000000Bu
// As with statics, the kind is a number: 0x1003 & BS_TYPEMASK is 3, BS_AUTOCHECKBOX, with
// BS_PUSHLIKE masked off.
#define BS_TYPEMASK 0x0000000Fu
#define BS_LEFTTEXT 0x00000020u
#define BS_ICON 0x00000040u
#define BS_BITMAP 0x00000080u
#define BS_LEFT 0x00000100u
#define BS_RIGHT 0x00000200u
// Equals BS_LEFT | BS_RIGHT, so horizontal alignment is a two-bit field: mask with BS_CENTER and
// compare. BS_VCENTER does the same for BS_TOP and BS_BOTTOM.
#define BS_CENTER 0x00000300u
#define BS_TOP 0x00000400u
#define BS_BOTTOM 0x00000800u
#define BS_VCENTER 0x00000C00u
#define BS_PUSHLIKE 0x00001000u
#define BS_MULTILINE 0x00002000u
#define BS_NOTIFY 0x00004000u
#define BS_FLAT 0x00008000u

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7

// The check state is a number from 0 to 2 in the low two bits; pushed and focus are separate bits
// above it. A BM_GETSTATE result of 0x000D means focused, pushed and checked (8 + 4 + 1).
#define BST_UNCHECKED 0x0000u
#define BST_CHECKED 0x0001u
#define BST_INDETERMINATE 0x0002u
#define BST_PUSHED 0x0004u
#define BST_FOCUS 0x0008u

#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
// These aliases share values with the names above, so a switch that lists both names of a pair
// does not compile.
#define BN_PUSHED BN_HILITE
#define BN_UNPUSHED BN_UNHILITE
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// Edit.
#define ES_LEFT 0x0000u
#define ES_CENTER 0x0001u
#define ES_RIGHT 0x0002u
#define ES_MULTILINE 0x0004u
#define ES_UPPERCASE 0x0008u
#define ES_LOWERCASE 0x0010u
#define ES_PASSWORD 0x0020u
#define ES_AUTOVSCROLL 0x0040u
#define ES_AUTOHSCROLL 0x0080u
#define ES_NOHIDESEL 0x0100u
#define ES_COMBOBOX 0x0200u
#define ES_OEMCONVERT 0x0400u
#define ES_READONLY 0x0800u
#define ES_WANTRETURN 0x1000u
#define ES_NUMBER 0x2000u

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_SETRECT 0x00B3
#define EM_SETRECTNP 0x00B4
#define EM_SCROLL 0x00B5
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_SETMARGINS 0x00D3
#define EM_GETMARGINS 0x00D4
#define EM_GETLIMITTEXT 0x00D5
#define EM_POSFROMCHAR 0x00D6
#define EM_CHARFROMPOS 0x00D7

// The two margin flags choose which margin EM_SETMARGINS changes: the left width travels in the
// low word of lParam, the right in the high word.
#define EC_LEFTMARGIN 0x0001u
#define EC_RIGHTMARGIN 0x0002u
#define EC_USEFONTINFO 0xFFFFu

// Codes to compare whole, not bits: EN_CHANGE (0x0300) equals EN_SETFOCUS | EN_KILLFOCUS.
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

// Progress bar.
#define PBS_SMOOTH 0x01u
#define PBS_VERTICAL 0x04u

// Messages based on WM_USER have a meaning per class: WM_USER + 5 is PBM_STEPIT to a progress bar
// but TBM_SETPOS to a trackbar. Send them only to a window of the right class.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
// PBM_SETRANGE packs both limits into the 16-bit halves of lParam; this one passes them as full
// values in wParam and lParam.
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETBKCOLOR CCM_SETBKCOLOR

struct PBRANGE {
    int iLow;
    int iHigh;
};
typedef PBRANGE* PPBRANGE;

// Trackbar.
#define TBS_AUTOTICKS 0x0001u
// TBS_TOP and TBS_LEFT share bit 0x0004, and TBS_VERT decides which applies: 0x0006 is a vertical
// trackbar with ticks on the left. The names with value 0 are defaults and cannot be tested with
// &.
#define TBS_VERT 0x0002u
#define TBS_HORZ 0x0000u
#define TBS_TOP 0x0004u
#define TBS_BOTTOM 0x0000u
#define TBS_LEFT 0x0004u
#define TBS_RIGHT 0x0000u
#define TBS_BOTH 0x0008u
#define TBS_NOTICKS 0x0010u
#define TBS_ENABLESELRANGE 0x0020u
#define TBS_FIXEDLENGTH 0x0040u
#define TBS_NOTHUMB 0x0080u

#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
// The numbering skips WM_USER + 13. Values are the message protocol itself, so do not renumber to
// close the gap.
#define TBM_GETPTICS (WM_USER + 14)
#define TBM_GETTICPOS (WM_USER + 15)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_SETTHUMBLENGTH (WM_USER + 27)
#define TBM_GETTHUMBLENGTH (WM_USER + 28)

// Scroll codes of WM_HSCROLL / WM_VSCROLL from a trackbar.
#define TB_LINEUP 0
// The code is the low word of wParam. The high word carries the position for TB_THUMBPOSITION and
// TB_THUMBTRACK; for the other codes, ask with TBM_GETPOS.
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// dwItemSpec of the trackbar's custom-draw items.
#define TBCD_TICS 0x0001u
#define TBCD_THUMB 0x0002u
#define TBCD_CHANNEL 0x0003u

// Tab control.
#define TCS_SCROLLOPPOSITE 0x0001u
// TCS_BOTTOM and TCS_RIGHT are the same bit, read as right when TCS_VERTICAL is also set (0x0082).
#define TCS_BOTTOM 0x0002u
#define TCS_RIGHT 0x0002u
#define TCS_MULTISELECT 0x0004u
#define TCS_FLATBUTTONS 0x0008u
#define TCS_FORCEICONLEFT 0x0010u
#define TCS_FORCELABELLEFT 0x0020u
#define TCS_HOTTRACK 0x0040u
#define TCS_VERTICAL 0x0080u
#define TCS_TABS 0x0000u
#define TCS_BUTTONS 0x0100u
#define TCS_SINGLELINE 0x0000u
#define TCS_MULTILINE 0x0200u
#define TCS_RIGHTJUSTIFY 0x0000u
#define TCS_FIXEDWIDTH 0x0400u
#define TCS_RAGGEDRIGHT 0x0800u
#define TCS_FOCUSONBUTTONDOWN 0x1000u
#define TCS_OWNERDRAWFIXED 0x2000u
#define TCS_TOOLTIPS 0x4000u
#define TCS_FOCUSNEVER 0x8000u

#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
// wParam gives the direction: TRUE turns a display area into the window rectangle it needs, FALSE
// turns a window rectangle into its display area.
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_SETPADDING (TCM_FIRST + 43)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_GETITEM (TCM_FIRST + 60)
#define TCM_SETITEM (TCM_FIRST + 61)
#define TCM_INSERTITEM (TCM_FIRST + 62)

#define TCIF_TEXT 0x0001u
#define TCIF_IMAGE 0x0002u
#define TCIF_RTLREADING 0x0004u
#define TCIF_PARAM 0x0008u
#define TCIF_STATE 0x0010u

#define TCIS_BUTTONPRESSED 0x0001u
#define TCIS_HIGHLIGHTED 0x0002u

// The TCIF_ bits in mask say which fields take part; the others are ignored. To read text, the
// caller supplies the buffer in pszText and its size in characters in cchTextMax before sending
// TCM_GETITEM.
struct TCITEM {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
typedef TCITEM* LPTCITEM;

#define TCHT_NOWHERE 0x0001u
#define TCHT_ONITEMICON 0x0002u
#define TCHT_ONITEMLABEL 0x0004u
// Two bits, 0x0006, so a hit on the icon or on the label matches a test with &.
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

// The caller fills pt in client coordinates; TCM_HITTEST writes flags and returns the tab's index,
// or -1 when no tab is there.
struct TCHITTESTINFO {
    POINT pt;
    UINT flags;
};
typedef TCHITTESTINFO* LPTCHITTESTINFO;

#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Sent before the selection moves, and a TRUE reply keeps the current tab; TCN_SELCHANGE follows
// once it has moved.
#define TCN_SELCHANGING (TCN_FIRST - 2)

struct NMTCKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};

namespace oslayer::controls {
// Registers every standard control class of the process (once; the window
// manager calls it before its first class lookup).
void RegisterAll();
}  // namespace oslayer::controls
