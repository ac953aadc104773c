// The task factory: tasks are registered by name under the module that
// brings them, and created by that name. Used for CZrMsgBusBaseTask; the
// maps live in Business only (explicit instantiation below).
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "CZrMsgBusBaseTask.h"

template <class T>
class TFactory {
public:
    using CreateFn = T* (*)();

    // A name registered already keeps its module and create function.
    static void Regist(const std::string& module, const std::string& name, CreateFn create);
    // A periodic task run every `seconds` (at least 1) while a user is
    // logged on.
    static void SyncRegist(const std::string& module, const std::string& name, int seconds, CreateFn create);
    // A new task, or null for a name that is not registered.
    static T* CreateInstance(const std::string& name);
    static T* CreateSyncInstance(const std::string& name);
    // Forgets every task name the module registered.
    static void Removedll(const std::string& module);
    // Name -> period in seconds.
    static std::map<std::string, int> GetSyncMap();
    // Name -> module.
    static std::map<std::string, std::string> GetDllTaskMap();
    static void Release(T*& task);

private:
    struct Maps {
        std::mutex lock;
        std::map<std::string, CreateFn> m_mapFnCreate;
        std::map<std::string, CreateFn> m_mapSyncFnCreate;
        std::map<std::string, int> m_mapSyncTimeFnCreate;
        std::map<std::string, std::string> m_mapDllTask;
    };
    static Maps& GetMaps();
};

extern template class TFactory<CZrMsgBusBaseTask>;
