// The main frame: a child window of the launcher's window with the title
// band at the top, the status band at the bottom and the docked views in
// between, the wait and module-update views lying over them. It passes the
// messages posted to it on to the views that handle them (PlatformFrame.h
// lists who gets what) and hands its own codes to its owner.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ViewStack.h"

class MainFrameEvents {
public:
    virtual ~MainFrameEvents() = default;
    // FRAME_LOGIN_DONE, FRAME_LOGOUT_DONE, FRAME_VIEWS_CLOSED,
    // FRAME_MODULE_CHECK and FRAME_EXIT_PROGRAM.
    virtual void OnFrameCode(UINT code, LPARAM lParam) = 0;
    // WM_DESTROY: the views still exist.
    virtual void OnFrameDestroying() = 0;
    // WM_NCDESTROY: the frame and every view in it are gone.
    virtual void OnFrameDestroyed() = 0;
};

enum class Band { Title, Status, Wait, ModUpdate };

// Where the parts of a frame of the given client size go; the bands are
// sized from the screen (laid out for 240 x 320).
struct FrameLayout {
    RECT title{};
    RECT status{};
    RECT views{};  // also the place of the wait and module-update views
    static FrameLayout For(int width, int height);
};

class MainFrame {
public:
    // How long the wait view stays after a task has ended, so that its full
    // bar can be seen.
    static constexpr UINT kWaitLingerMs = 500;

    explicit MainFrame(MainFrameEvents& events);
    ~MainFrame();
    MainFrame(const MainFrame&) = delete;
    MainFrame& operator=(const MainFrame&) = delete;

    // The frame window as a child of `parent`, filling its client area.
    HWND Create(HWND parent);
    HWND Window() const { return m_hwnd; }
    bool Closing() const { return m_closing; }

    HRESULT DockView(HWND view, const std::wstring& title);
    // 0 is the current view. The first view stays: nothing is below it.
    HRESULT EndView(HWND view);
    HRESULT DockBand(Band band, HWND view);
    HWND CurrentView();
    void SetViewTitle(HWND view, const std::wstring& title);
    // Drops every view above the first one and shows it again.
    void ReturnToFirstView();
    // Takes a view out of the stack without docking another.
    void Undock(HWND view);
    // Forgets views whose windows are gone and shows the new top.
    void Prune();

    // Runs `call` on the frame's thread (SendMessage from other threads).
    HRESULT OnFrameThread(const std::function<HRESULT()>& call);

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnModuleNotify(WPARAM wParam, LPARAM lParam);
    void OnWaitCommand(WPARAM wParam, LPARAM lParam);
    void OnTitleText(WPARAM wParam, LPARAM lParam);
    void Paint();
    void Layout();
    void ShowTop();
    void ApplyTitle(const std::wstring& title);
    void FreeQueuedTexts();

    MainFrameEvents& m_events;
    HWND m_hwnd = nullptr;
    bool m_closing = false;
    ViewStack m_stack;
    // The view the stack began with (the login view): docking it again moves
    // it up the stack, yet a logout returns to it.
    HWND m_firstView = nullptr;
    HWND m_bands[4] = {};
    // The title the frame paints itself while no title view is docked.
    std::wstring m_title;
};
