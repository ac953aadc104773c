/*
 * Keeps tasks by name in four maps behind one lock: one-off create functions, periodic create
 * functions, periods and modules. Registration fills them, the two create calls look a function up
 * and run it, and Removedll drops a module's names from all four. The template bodies live here,
 * so the explicit instantiation at the end is what other sources link against.
 */
#include "TFactory.h"

#include "BizLog.h"

template <class T>
typename TFactory<T>::Maps& TFactory<T>::GetMaps() {
    // Built on first use, so a registration running while a module loads
    // never meets an unbuilt map; never destroyed, so a worker still
    // finishing at exit never meets a freed one.
    static Maps* const maps = new Maps;
    return *maps;
}

template <class T>
void TFactory<T>::Regist(const std::string& module, const std::string& name, CreateFn create) {
    Maps& m = GetMaps();
    std::lock_guard<std::mutex> guard(m.lock);
    m.m_mapDllTask.emplace(name, module);
    m.m_mapFnCreate.emplace(name, create);
}

template <class T>
void TFactory<T>::SyncRegist(const std::string& module, const std::string& name, int seconds, CreateFn create) {
    // The timer divides its tick by the period.
    if (seconds < 1) {
        biz::LogError(L"TFactory::SyncRegist", L"周期无效:%s %d", biz::Wide(name).c_str(), seconds);
        return;
    }
    Maps& m = GetMaps();
    std::lock_guard<std::mutex> guard(m.lock);
    // Regist and SyncRegist share this map, so a name used in both has a single module entry, that
    // of the first call.
    m.m_mapDllTask.emplace(name, module);
    m.m_mapSyncFnCreate.emplace(name, create);
    m.m_mapSyncTimeFnCreate.emplace(name, seconds);
}

template <class T>
T* TFactory<T>::CreateInstance(const std::string& name) {
    CreateFn create = nullptr;
    {
        Maps& m = GetMaps();
        std::lock_guard<std::mutex> guard(m.lock);
        auto it = m.m_mapFnCreate.find(name);
        if (it != m.m_mapFnCreate.end()) create = it->second;
    }
    // Runs after the lock is released, so a task's constructor may use the factory without locking
    // the same mutex twice.
    return create ? create() : nullptr;
}

template <class T>
T* TFactory<T>::CreateSyncInstance(const std::string& name) {
    CreateFn create = nullptr;
    {
        Maps& m = GetMaps();
        std::lock_guard<std::mutex> guard(m.lock);
        auto it = m.m_mapSyncFnCreate.find(name);
        if (it != m.m_mapSyncFnCreate.end()) create = it->second;
    }
    return create ? create() : nullptr;
}

template <class T>
void TFactory<T>::Removedll(const std::string& module) {
    Maps& m = GetMaps();
    std::lock_guard<std::mutex> guard(m.lock);
    for (auto it = m.m_mapDllTask.begin(); it != m.m_mapDllTask.end();) {
        if (it->second != module || it->first.empty()) {
            ++it;
            continue;
        }
        // The module entry is erased last, because these calls still read the name out of it.
        m.m_mapFnCreate.erase(it->first);
        m.m_mapSyncFnCreate.erase(it->first);
        m.m_mapSyncTimeFnCreate.erase(it->first);
        it = m.m_mapDllTask.erase(it);
    }
}

template <class T>
std::map<std::string, int> TFactory<T>::GetSyncMap() {
    Maps& m = GetMaps();
    std::lock_guard<std::mutex> guard(m.lock);
    // A copy made under the lock, so the caller can walk it while modules register or leave.
    return m.m_mapSyncTimeFnCreate;
}

template <class T>
std::map<std::string, std::string> TFactory<T>::GetDllTaskMap() {
    Maps& m = GetMaps();
    std::lock_guard<std::mutex> guard(m.lock);
    return m.m_mapDllTask;
}

template <class T>
void TFactory<T>::Release(T*& task) {
    delete task;
    task = nullptr;
}

template class TFactory<CZrMsgBusBaseTask>;
