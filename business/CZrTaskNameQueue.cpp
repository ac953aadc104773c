/*
 * Passes task names from the threads that ask to the one that takes them, oldest first, with one
 * mutex held throughout each call.
 */
#include "CZrTaskNameQueue.h"

void CZrTaskNameQueue::Push(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_names.push_back(name);
}

bool CZrTaskNameQueue::Pop(std::string& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    // With nothing waiting, name keeps its old text.
    if (m_names.empty()) return false;
    name = std::move(m_names.front());
    m_names.pop_front();
    return true;
}

bool CZrTaskNameQueue::Empty() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_names.empty();
}

void CZrTaskNameQueue::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_names.clear();
}
