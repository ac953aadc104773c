/*
 * Puts a checked wrapper around an engine's CDataReader, so that a caller holding an outdated
 * reader gets a fallback value. Each thread keeps one wrapper per CDbLink::Core; For loads it with
 * the inner reader and the core's current generation, and Invalidate empties it. Reads go through
 * Forward, which takes the core's lock and compares generations before it calls the inner reader.
 */
#include "GuardedReader.h"

#include <map>
#include <mutex>

namespace dblink {

namespace {
// One per thread and handle, as the engine's own readers are.
std::map<const CDbLink::Core*, std::unique_ptr<GuardedReader>>& Readers() {
    thread_local std::map<const CDbLink::Core*, std::unique_ptr<GuardedReader>> readers;
    return readers;
}
}  // namespace

// Affects the calling thread's wrapper alone; wrappers of other threads rely on the generation
// check.
void GuardedReader::Invalidate(CDbLink& db) {
    auto& readers = Readers();
    auto it = readers.find(db.GetCore().get());
    if (it != readers.end()) it->second->m_inner = nullptr;
}

CDataReader* GuardedReader::For(CDbLink& db, CDataReader* inner) {
    const std::shared_ptr<CDbLink::Core>& core = db.GetCore();
    // The wrapper is reused, so a pointer from an earlier For on this thread and core now reads
    // the new inner reader. The map owns it; callers must not delete it.
    std::unique_ptr<GuardedReader>& slot = Readers()[core.get()];
    if (!slot) slot = std::make_unique<GuardedReader>();
    slot->m_core = core;
    slot->m_generation = core->generation;
    slot->m_inner = inner;
    return slot.get();
}

template <class T, class F>
T GuardedReader::Forward(T fallback, F call) {
    if (!m_core) return fallback;
    // The lock is held through the call, and the shared m_core keeps the mutex alive meanwhile.
    std::lock_guard<std::recursive_mutex> guard(m_core->lock);
    if (!m_inner || m_core->generation != m_generation) return fallback;
    return call(*m_inner);
}

bool GuardedReader::Read() {
    return Forward(false, [](CDataReader& r) { return r.Read(); });
}
bool GuardedReader::IsDBNull(int col) {
    // The fallback is true, so an outdated reader shows NULL columns rather than values.
    return Forward(true, [&](CDataReader& r) { return r.IsDBNull(col); });
}
bool GuardedReader::GetString(int col, wchar_t* buffer, unsigned capacity) {
    return Forward(false, [&](CDataReader& r) { return r.GetString(col, buffer, capacity); });
}
unsigned char GuardedReader::GetByte(int col) {
    return Forward<unsigned char>(0, [&](CDataReader& r) { return r.GetByte(col); });
}
int GuardedReader::GetInt(int col) {
    return Forward(0, [&](CDataReader& r) { return r.GetInt(col); });
}
bool GuardedReader::GetBoolean(int col) {
    return Forward(false, [&](CDataReader& r) { return r.GetBoolean(col); });
}
__int64 GuardedReader::GetInt64(int col) {
    return Forward<__int64>(0, [&](CDataReader& r) { return r.GetInt64(col); });
}
bool GuardedReader::GetDTM(int col, wchar_t* buffer, unsigned capacity) {
    return Forward(false, [&](CDataReader& r) { return r.GetDTM(col, buffer, capacity); });
}
bool GuardedReader::GetGuid(int col, GUID* out) {
    return Forward(false, [&](CDataReader& r) { return r.GetGuid(col, out); });
}
void GuardedReader::Close() {
    Forward(0, [](CDataReader& r) {
        r.Close();
        return 0;
    });
    // Later calls then return their fallbacks, and a second Close does not reach the inner reader.
    m_inner = nullptr;
}
double GuardedReader::GetDouble(int col) {
    return Forward(0.0, [&](CDataReader& r) { return r.GetDouble(col); });
}
bool GuardedReader::GetColumnType(int col, unsigned* type, unsigned* size) {
    return Forward(false, [&](CDataReader& r) { return r.GetColumnType(col, type, size); });
}
int GuardedReader::GetColumnCount() {
    return Forward(0, [](CDataReader& r) { return r.GetColumnCount(); });
}

}  // namespace dblink
