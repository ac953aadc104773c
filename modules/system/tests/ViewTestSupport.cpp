/*
 * Runs the module's views inside a fake frame window. SetUp builds the frame, the FakePlatform
 * that knows it and then the module object, and hands the platform to the module. Views arrive
 * through DockView, and the one docked last receives the task codes that FrameProc does not keep
 * for itself. TearDown works backwards: the module and Business end while the frame still exists,
 * and the frame window goes after the platform.
 */
#include "ViewTestSupport.h"

#include <filesystem>

#include <oslayer/user.h>

#include "CBizManage.h"
#include "ModuleViews.h"
#include "ZrMessageDef.h"
#include "testsupport/device_root.h"

namespace viewtest {
namespace {

const wchar_t* kFrameClass = L"SystemViewTestFrame";
std::vector<systest::Notice>* g_codes = nullptr;
FakePlatform* g_platform = nullptr;
// The view area below the title band and above the status band.
constexpr RECT kViewArea = {0, 22, 240, 298};

std::vector<std::wstring> g_waitTexts;

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Texts the frame owns once they reach it, as the platform's frame does.
    if (message == WM_WAIT_COMMAND) {
        // Only for these commands is lParam taken as a BSTR and freed; for others it may be a
        // plain number, which must not reach SysFreeString.
        if (wParam == 1 || wParam == 4 || wParam == 8 || wParam == 22 || wParam == 50) {
            BSTR text = reinterpret_cast<BSTR>(lParam);
            if (text) g_waitTexts.push_back(text);
            SysFreeString(text);
        }
        return 0;
    }
    // Tested before the general branch, which would log or forward the code and leave the BSTR
    // unfreed.
    if (message == WM_MODULE_NOTIFY && HIWORD(wParam) == TIP_TAG) {
        SysFreeString(reinterpret_cast<BSTR>(lParam));
        return 0;
    }
    if (message == WM_MODULE_NOTIFY) {
        const UINT code = static_cast<UINT>(wParam);
        const bool frameOwn = code == FRAME_LOGIN_DONE || code == FRAME_LOGOUT_DONE || code == FRAME_VIEWS_CLOSED ||
                              code == FRAME_MODULE_CHECK || code == FRAME_EXIT_PROGRAM || code == STATUS_REPAIR_DB;
        // While no view is docked every remaining code is logged too, so a test can see a result
        // that arrives before the first DockView.
        if (frameOwn || !g_platform || g_platform->docks.empty()) {
            if (g_codes) g_codes->push_back({message, wParam, lParam, InSendMessage() != FALSE});
            return 0;
        }
        return SendMessage(g_platform->docks.back().view, message, wParam, lParam);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

std::vector<systest::Notice> g_frameCodes;
uint64_t g_lastBox = 0;

}  // namespace

// Both bases bring their own IUnknown and IDispatch, so a cast through IZrPlatform picks one;
// IUnknown then gives the same pointer each time, as COM identity demands.
HRESULT FakePlatform::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZrPlatform)
        *ppv = static_cast<IZrPlatform*>(this);
    else if (riid == IID_IZrMainFrame)
        *ppv = static_cast<IZrMainFrame*>(this);
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG FakePlatform::Release() {
    // The count is copied first because the member is gone after delete. It starts at 1, the
    // creator's reference, which TearDown gives back.
    const ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
}

HRESULT FakePlatform::DockView(UINT hWnd, BSTR bstrTitle) {
    HWND view = reinterpret_cast<HWND>(static_cast<uintptr_t>(hWnd));
    docks.push_back({view, bstrTitle ? bstrTitle : L""});
    // The former view is hidden, not destroyed. IsWindow covers a view that has been destroyed
    // since it was docked.
    if (m_current && m_current != view && IsWindow(m_current)) ShowWindow(m_current, SW_HIDE);
    SetParent(view, m_frame);
    // The area is 240 wide and 298 - 22 = 276 high.
    SetWindowPos(view, HWND_TOP, kViewArea.left, kViewArea.top, kViewArea.right - kViewArea.left,
                 kViewArea.bottom - kViewArea.top, SWP_NOACTIVATE);
    ShowWindow(view, SW_SHOW);
    m_current = view;
    return S_OK;
}

// Only counts the call: the entry stays in docks, so an ended view remains the target for codes
// until another is docked.
HRESULT FakePlatform::EndView(UINT) {
    ++endViews;
    return S_OK;
}

HRESULT FakePlatform::get_FrameWnd(UINT* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<UINT>(reinterpret_cast<uintptr_t>(m_frame));
    return S_OK;
}

void ViewTest::SetUp() {
    systest::SystemTest::SetUp();
    navigation::Reset();
    oslayer::dialog::SetAutoAnswer(std::vector<int>(256, IDOK));
    oslayer::dialog::ClearBoxLog();
    g_lastBox = 0;
    WNDCLASS wc{};
    wc.lpfnWndProc = &FrameProc;
    wc.lpszClassName = kFrameClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClass(&wc);
    g_frameCodes.clear();
    g_codes = &g_frameCodes;
    m_frame = CreateWindowEx(0, kFrameClass, L"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                             nullptr);
    m_platform = new FakePlatform(m_frame);
    g_platform = m_platform;
    using Module = oslayer::comserver::Object<CZrSystemModule>;
    Module* object = nullptr;
    ASSERT_EQ(Module::Create(&object), S_OK);
    m_object = object;
    // This takes the reference that m_module keeps, so the one from Create can go. m_object holds
    // no reference and is valid only as long as the module lives.
    object->QueryInterface(IID_IZrModule, reinterpret_cast<void**>(&m_module));
    object->Release();
    ASSERT_EQ(m_module->SetApplication(static_cast<IZrPlatform*>(m_platform)), S_OK);
}

void ViewTest::TearDown() {
    // The null tests here matter when a failed assertion ended SetUp early, since TearDown still
    // runs.
    if (m_module) {
        BSTR name = SysAllocString(L"System");
        m_module->StartFunc(255, 0, name, nullptr);
        SysFreeString(name);
        Pump();
        m_module->Release();
        m_module = nullptr;
    }
    CBizManage::UninitModuleBiz();
    Pump();
    Pump();
    // Cleared before the release, so that a code reaching FrameProc later does not go through a
    // deleted platform.
    g_platform = nullptr;
    if (m_platform) m_platform->Release();
    m_platform = nullptr;
    if (m_frame) DestroyWindow(m_frame);
    g_codes = nullptr;
    oslayer::dialog::SetAutoAnswer({});
    systest::SystemTest::TearDown();
}

void ViewTest::Pump() {
    MSG msg;
    // One pass ends when the queue is empty; the further rounds pick up messages that other
    // threads or timers add in between.
    for (int round = 0; round < 4; ++round) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    oslayer::window::PaintPending();
}

std::vector<std::wstring> ViewTest::Boxes() {
    std::vector<std::wstring> texts;
    for (const auto& box : oslayer::dialog::BoxLog()) {
        // With serials 1 and 2 already returned, a later box with serial 3 is the only one in the
        // next result.
        if (box.serial <= g_lastBox) continue;
        texts.push_back(box.text);
        g_lastBox = box.serial;
    }
    return texts;
}

void ViewTest::Answer(std::vector<int> answers) {
    // Answer({IDCANCEL}) cancels the first box and accepts the following 255; a list longer than
    // 256 is cut.
    answers.resize(256, IDOK);
    oslayer::dialog::SetAutoAnswer(answers);
}

void ViewTest::Screenshot(const std::string& name) {
    Pump();
    std::filesystem::create_directories(SYSTEM_GALLERY_DIR);
    oslayer::window::SaveWindowPng(m_frame, std::string(SYSTEM_GALLERY_DIR) + "/" + name + ".png");
}

// Goes through FrameProc, so a code meant for the frame is logged and never reaches the view.
void ViewTest::Notify(UINT code, LPARAM value) { SendMessage(m_frame, WM_MODULE_NOTIFY, code, value); }

std::vector<systest::Notice> ViewTest::FrameCodes() {
    Pump();
    return g_frameCodes;
}

void ViewTest::StartFunc1() {
    m_module->StartFunc(1, 0, nullptr, nullptr);
    Pump();
}

void ViewTest::Click(HWND view, int id) {
    // Sends the command a button would send, without touching the button, so the handler runs even
    // when the button is disabled.
    SendMessage(view, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(view, id)));
    Pump();
}

void ViewTest::Type(HWND view, int id, const std::wstring& text) {
    SetDlgItemText(view, id, text.c_str());
    Pump();
}

std::wstring ViewTest::Text(HWND view, int id) {
    // Holds 511 characters and the terminator; longer text comes back cut.
    wchar_t text[512] = {};
    GetDlgItemText(view, id, text, 512);
    return text;
}

}  // namespace viewtest
