// The names of the tasks that views asked for and the message-bus thread
// has not taken yet. Locked, so two quick launches both reach the thread.
#pragma once

#include <deque>
#include <mutex>
#include <string>

class CZrTaskNameQueue {
public:
    CZrTaskNameQueue() = default;
    CZrTaskNameQueue(const CZrTaskNameQueue&) = delete;
    CZrTaskNameQueue& operator=(const CZrTaskNameQueue&) = delete;

    void Push(const std::string& name);
    // The oldest name; false when none is waiting.
    bool Pop(std::string& name);
    bool Empty() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::deque<std::string> m_names;
};
