/*
 * Keeps window handles with their titles in docking order, at most one entry per view because Push
 * removes an old entry first. It changes only this list; the windows themselves are never touched.
 */
#include "ViewStack.h"

#include <algorithm>

void ViewStack::Push(HWND view, const std::wstring& title) {
    Remove(view);
    m_entries.push_back({view, title});
}

bool ViewStack::Remove(HWND view) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.view == view; });
    if (it == m_entries.end()) return false;
    m_entries.erase(it);
    return true;
}

bool ViewStack::Contains(HWND view) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.view == view; });
}

bool ViewStack::Prune(const std::function<bool(HWND)>& alive) {
    HWND before = TopView();
    std::erase_if(m_entries, [&](const Entry& e) { return !alive(e.view); });
    // Only a different top counts: losing A from A, B returns false, losing B returns true.
    return TopView() != before;
}

bool ViewStack::SetTitle(HWND view, const std::wstring& title) {
    for (Entry& e : m_entries) {
        if (e.view == view) {
            e.title = title;
            return true;
        }
    }
    return false;
}
