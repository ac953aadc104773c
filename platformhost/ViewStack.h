// The docked views in the order they were docked: the last one is shown,
// the ones below it wait hidden until the views above them end.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class ViewStack {
public:
    struct Entry {
        HWND view = nullptr;
        std::wstring title;
    };

    // Puts the view on top; a view already held moves up and takes the new title.
    void Push(HWND view, const std::wstring& title);
    bool Remove(HWND view);
    bool Contains(HWND view) const;
    // Drops the views `alive` says are gone; true when the top changed.
    bool Prune(const std::function<bool(HWND)>& alive);
    bool SetTitle(HWND view, const std::wstring& title);

    const Entry* Top() const { return m_entries.empty() ? nullptr : &m_entries.back(); }
    HWND TopView() const { return m_entries.empty() ? nullptr : m_entries.back().view; }
    size_t Size() const { return m_entries.size(); }
    const std::vector<Entry>& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;  // bottom first
};
