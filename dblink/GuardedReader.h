// The reader CModuleDA hands out: it forwards to the engine reader under the
// handle's lock until the same thread's next statement on the handle, or
// the handle's close or reopen, replaces it; then it gives false, 0 or an
// empty text instead of reaching a freed engine reader.
#pragma once

#include <cstdint>
#include <memory>

#include "CDataReader.h"
#include "CDbLink.h"

namespace dblink {

class GuardedReader : public CDataReader {
public:
    // The calling thread's reader for this handle, now bound to `inner`
    // (call with the handle's lock held, right after the statement).
    static CDataReader* For(CDbLink& db, CDataReader* inner);
    // The calling thread's next statement on the handle replaces its reader.
    static void Invalidate(CDbLink& db);

    bool Read() override;
    bool IsDBNull(int col) override;
    bool GetString(int col, wchar_t* buffer, unsigned capacity) override;
    unsigned char GetByte(int col) override;
    int GetInt(int col) override;
    bool GetBoolean(int col) override;
    __int64 GetInt64(int col) override;
    bool GetDTM(int col, wchar_t* buffer, unsigned capacity) override;
    bool GetGuid(int col, GUID* out) override;
    void Close() override;
    double GetDouble(int col) override;
    bool GetColumnType(int col, unsigned* type, unsigned* size) override;
    int GetColumnCount() override;

private:
    template <class T, class F>
    T Forward(T fallback, F call);

    std::shared_ptr<CDbLink::Core> m_core;
    uint64_t m_generation = 0;
    CDataReader* m_inner = nullptr;
};

}  // namespace dblink
