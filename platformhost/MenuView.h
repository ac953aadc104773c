// The role's menu as a docked view: one button per row of the level shown.
// A row with rows below it opens them, a "返回" row (and Esc) goes back up,
// any other row is handed to the owner to start. Up and Down move between
// the rows, Enter chooses.
#pragma once

#include <windows.h>

#include <vector>

#include "MenuTree.h"

class MenuViewEvents {
public:
    virtual ~MenuViewEvents() = default;
    // Another level is shown; its title is the row's sub-title.
    virtual void OnMenuLevel(HWND view, const MenuItem& level) = 0;
    // A row that starts a module was chosen. `item` is a copy: the menu may
    // be gone by the time the call returns.
    virtual void OnMenuStart(const MenuItem& item) = 0;
};

class MenuView {
public:
    static constexpr int kFirstButtonId = 1000;

    MenuView(MenuViewEvents& events, const MenuItem& root);
    ~MenuView();
    MenuView(const MenuView&) = delete;
    MenuView& operator=(const MenuView&) = delete;

    HWND Create(HWND parent);
    HWND Window() const { return m_hwnd; }
    void Destroy();

    const MenuItem& Level() const { return *m_path.back(); }
    // Chooses the row at that place of the level shown.
    void Choose(size_t row);
    void Back();

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    bool OnKey(HWND from, WPARAM key);
    void Fill();
    void Layout();
    void Paint();

    MenuViewEvents& m_events;
    const MenuItem& m_root;
    std::vector<const MenuItem*> m_path;  // root first
    std::vector<HWND> m_buttons;
    HWND m_hwnd = nullptr;
};
