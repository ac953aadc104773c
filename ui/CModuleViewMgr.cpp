#include "CModuleViewMgr.h"

#include <algorithm>

#include "CLogger.h"
#include "ZrMessageDef.h"

CModuleViewMgr::CModuleViewMgr() {}

// One at a time from the live list: a view being deleted may take another
// out of it (RemoveView), and that one must not be deleted here as well.
CModuleViewMgr::~CModuleViewMgr() {
    while (!m_views.empty()) {
        View* view = m_views.front();
        m_views.erase(m_views.begin());
        m_classKeys.erase(m_classKeys.begin());
        delete view;
    }
}

void CModuleViewMgr::AddView(View* view, const void* classKey) {
    if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
    m_views.push_back(view);
    m_classKeys.push_back(classKey);
}

bool CModuleViewMgr::RemoveView(View* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return false;
    m_classKeys.erase(m_classKeys.begin() + (it - m_views.begin()));
    m_views.erase(it);
    return true;
}

CModuleViewMgr::View* CModuleViewMgr::FindView(const void* classKey) const {
    for (size_t i = 0; i < m_views.size(); ++i) {
        if (m_classKeys[i] == classKey) return m_views[i];
    }
    return nullptr;
}

CModuleViewMgr::View* CModuleViewMgr::GetViewAt(int index) const {
    if (index < 0 || index >= GetViewCount()) return nullptr;
    return m_views[static_cast<size_t>(index)];
}

const void* CModuleViewMgr::GetClassKeyAt(int index) const {
    if (index < 0 || index >= GetViewCount()) return nullptr;
    return m_classKeys[static_cast<size_t>(index)];
}

void CModuleViewMgr::DeleteAllViews() {
    const int n = GetViewCount();
    CLogger::GetLogFile()->Write(L"DEBUG", L"FREELIBRORY ", L" Delete all views  %d", n);
    ::PostMessage(m_hPostWnd, WM_MODULE_NOTIFY, FRAME_VIEWS_CLOSED, static_cast<LPARAM>((n << 16) | 1));
    // Only posts: no view can leave the list while this runs.
    for (int i = 0; i < n; ++i) {
        HWND hwnd = m_views[static_cast<size_t>(i)]->m_hWnd;
        if (hwnd && ::IsWindow(hwnd))
            ::PostMessage(hwnd, WM_CLOSE, FRAME_VIEWS_CLOSED, static_cast<LPARAM>((i << 16) | n));
    }
}
