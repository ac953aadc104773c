// The one command per thread that each engine's connection keeps. When a
// thread ends, its command is closed and dropped on every connection, so a
// reader it left half-read holds no lock and the map does not grow with
// every thread that ever ran SQL.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace dblink {

class ThreadCommandOwner {
public:
    ThreadCommandOwner(const ThreadCommandOwner&) = delete;
    ThreadCommandOwner& operator=(const ThreadCommandOwner&) = delete;
    // Called on the ending thread.
    virtual void DropThread(std::thread::id id) = 0;

protected:
    ThreadCommandOwner();
    virtual ~ThreadCommandOwner();
    // Derived classes call this first in their destructor, before their
    // commands go.
    void Unregister();
    // Makes the calling thread drop its commands when it ends.
    static void WatchThisThread();

private:
    bool m_registered = false;
};

template <class Command>
class ThreadCommands : public ThreadCommandOwner {
public:
    ThreadCommands() = default;
    ~ThreadCommands() override { Unregister(); }
    using ThreadCommandOwner::Unregister;

    // The calling thread's command, made by `make` when it has none.
    template <class Make>
    Command& ForThisThread(Make make) {
        WatchThisThread();
        std::lock_guard<std::mutex> lock(m_lock);
        std::unique_ptr<Command>& command = m_commands[std::this_thread::get_id()];
        if (!command) command = make();
        return *command;
    }
    // Closes every command, keeping them.
    void CloseAll() {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& entry : m_commands)
            if (entry.second) entry.second->Close();
    }
    void Clear() {
        std::map<std::thread::id, std::unique_ptr<Command>> gone;
        std::lock_guard<std::mutex> lock(m_lock);
        gone.swap(m_commands);
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_commands.size();
    }
    void DropThread(std::thread::id id) override {
        std::unique_ptr<Command> gone;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            auto it = m_commands.find(id);
            if (it == m_commands.end()) return;
            gone = std::move(it->second);
            m_commands.erase(it);
        }
        if (!gone) return;
        try {
            gone->Close();
        } catch (...) {
            // The thread is gone: nobody is left to tell.
        }
    }

private:
    std::mutex m_lock;
    std::map<std::thread::id, std::unique_ptr<Command>> m_commands;
};

}  // namespace dblink
