// Every template of the window-class library instantiated once, so that the
// headers keep compiling as the controls use them.
#include <gtest/gtest.h>

#include "oslayer/winlib.h"

// Explicitly instantiating a class template makes the compiler generate its ordinary member
// functions even if nothing calls them, so a broken member stops the build here. The classes below
// then expand the message-map macros and both ways a dialog names its template. The one test
// constructs them together with the plain controls, and creates a real window only for the frame;
// the other objects stay without one.
template class CStaticT<CWindow>;
template class CButtonT<CWindow>;
template class CEditT<CWindow>;
template class CListBoxT<CWindow>;
template class CComboBoxT<CWindow>;
template class CHeaderCtrlT<CWindow>;
template class CListViewCtrlT<CWindow>;
template class CTrackBarCtrlT<CWindow>;
template class CTabCtrlT<CWindow>;
template class CProgressBarCtrlT<CWindow>;
template class CWindowImplBaseT<CWindow>;
template class CWindowImplBaseT<CListBox>;
template class CContainedWindowT<CWindow>;
template class CContainedWindowT<CEdit>;
template class CDialogImplBaseT<CWindow>;
template class CComPtr<IUnknown>;
template class CComPtr<IDispatch>;
template class CComQIPtr<IDispatch, &IID_IDispatch>;
template class CComQIPtr<IUnknown, &IID_IUnknown>;

namespace {

// The map mixes entries for messages, commands and notifications, each family calling its handler
// with a different signature. An entry whose macro passes the wrong arguments therefore fails to
// compile.
class Drawn : public CWindowImpl<Drawn, CButton>, public COwnerDraw<Drawn> {
public:
    BEGIN_MSG_MAP(Drawn)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
        MESSAGE_RANGE_HANDLER(WM_MOUSEMOVE, WM_LBUTTONDBLCLK, OnKey)
        COMMAND_HANDLER(1, BN_CLICKED, OnCommand)
        COMMAND_ID_HANDLER(2, OnCommand)
        COMMAND_CODE_HANDLER(EN_CHANGE, OnCommand)
        COMMAND_RANGE_HANDLER(10, 20, OnCommand)
        NOTIFY_HANDLER(3, NM_CLICK, OnNotify)
        NOTIFY_ID_HANDLER(4, OnNotify)
        NOTIFY_CODE_HANDLER(LVN_COLUMNCLICK, OnNotify)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnCommand)
        REFLECTED_NOTIFY_CODE_HANDLER(NM_CLICK, OnNotify)
        CHAIN_MSG_MAP_ALT(COwnerDraw<Drawn>, 1)
        DEFAULT_REFLECTION_HANDLER()
    ALT_MSG_MAP(1)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    LRESULT OnKey(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        // FALSE tells the map that the message was not consumed, so matching goes on with the
        // entries after this one.
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnCommand(WORD, WORD, HWND, BOOL& bHandled) {
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnNotify(int, LPNMHDR, BOOL& bHandled) {
        bHandled = FALSE;
        return 0;
    }
    void DrawItem(LPDRAWITEMSTRUCT) {}
};

// The contained edit is given this object and map number 1, so its messages go to the empty
// ALT_MSG_MAP(1) and not to the frame's own map.
class Frame : public CWindowImpl<Frame, CWindow, CFrameWinTraits> {
public:
    DECLARE_WND_CLASS(L"WinLibCompileFrame")
    Frame() : m_edit(L"Edit", this, 1) {}
    BEGIN_MSG_MAP(Frame)
        CHAIN_MSG_MAP_MEMBER(m_other)
    ALT_MSG_MAP(1)
    END_MSG_MAP()
    CContainedWindow m_edit;
    // Chaining calls this member's map directly, so it needs no window of its own.
    Drawn m_other;
};

class List : public CListBoxImpl<List> {
public:
    BEGIN_MSG_MAP(List)
    END_MSG_MAP()
};

const DLGITEMTEMPLATE kItems[] = {{IDOK, WC_BUTTON, BS_PUSHBUTTON, 0, L"OK", 0, 0, 40, 12}};
// The last value is the number of entries in kItems and has to change with that array.
const DLGTEMPLATE kDialog = {WS_POPUP, 0, 0, 0, 80, 40, L"", 0, nullptr, kItems, 1};

class TableDialog : public CDialogImpl<TableDialog> {
public:
    static LPCDLGTEMPLATE GetDialogTemplate() { return &kDialog; }
    BEGIN_MSG_MAP(TableDialog)
    END_MSG_MAP()
};

class ResourceDialog : public CDialogImpl<ResourceDialog> {
public:
    enum { IDD = 101 };
    BEGIN_MSG_MAP(ResourceDialog)
    END_MSG_MAP()
};

template <class W>
void Touch(W& w) {
    (void)w;
}

}  // namespace

TEST(WinlibCompile, TemplatesInstantiate) {
    Drawn drawn;
    Frame frame;
    List list;
    TableDialog table;
    ResourceDialog resource;
    CEdit edit;
    CStatic st;
    CListBox lb;
    CComboBox cb;
    CListViewCtrl lv;
    CHeaderCtrl hd;
    CTrackBarCtrl tb;
    CTabCtrl tab;
    CProgressBarCtrl pb;
    CString text;
    // Calls on null windows fail quietly.
    EXPECT_EQ(lb.GetCount(), 0);
    lv.GetItemText(0, 0, text);
    EXPECT_TRUE(text.IsEmpty());
    Touch(drawn);
    Touch(frame);
    Touch(list);
    Touch(table);
    Touch(resource);
    Touch(edit);
    Touch(st);
    Touch(cb);
    Touch(hd);
    Touch(tb);
    Touch(tab);
    Touch(pb);
    // No dialog resource 101 is added here, so there is no template to open and the answer is -1,
    // not a dialog result.
    EXPECT_EQ(resource.DoModal(nullptr), -1);
    // The default place and size, and the frame's default styles.
    ASSERT_TRUE(frame.Create(nullptr));
    // WS_OVERLAPPEDWINDOW combines several style bits. Comparing with the whole mask requires all
    // of them, where a nonzero test would pass with one.
    EXPECT_EQ(frame.GetStyle() & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    RECT rc{};
    frame.GetWindowRect(&rc);
    EXPECT_GT(rc.right - rc.left, 0);
    frame.DestroyWindow();
    // The frame lives on the stack, so its window has to be gone, and the handle cleared, before
    // the object is.
    EXPECT_EQ(frame.m_hWnd, nullptr);
}
