// Holders of the business-database provider's data source and of one
// session with its local transaction. Copies share the objects.
#pragma once

#include <memory>

#include "oslayer/oledb.h"

class CSqlCeSession {
public:
    CSqlCeSession() = default;
    CSqlCeSession(const CSqlCeSession& other);
    CSqlCeSession& operator=(const CSqlCeSession& other);
    ~CSqlCeSession();

    // Synchronous commit without retaining; raises sqlce_error.
    void Commit();
    void Abort();
    void Release();
    bool IsEmpty() const { return m_pCreateCommand == nullptr; }

    IDBCreateSession* m_pCreateSession = nullptr;
    IDBCreateCommand* m_pCreateCommand = nullptr;
    ITransactionLocal* m_pTransaction = nullptr;
};

class CSqlCeDataSource {
public:
    CSqlCeDataSource();
    CSqlCeDataSource(const CSqlCeDataSource& other) = default;
    CSqlCeDataSource& operator=(const CSqlCeDataSource& other) = default;
    ~CSqlCeDataSource() = default;

    // Path, password and the provider's lock time-out (seconds); raises
    // sqlce_error or _com_error.
    void Open(const wchar_t* path, const wchar_t* password, int lockTimeout);
    void Close();
    bool IsOpened() const { return m_state->opened; }
    IDBInitialize* Object() const { return m_state->init; }
    // A new session with a read-committed transaction started.
    CSqlCeSession BeginSession();

private:
    struct State {
        IDBInitialize* init = nullptr;
        bool opened = false;
        ~State();
    };
    std::shared_ptr<State> m_state;
};
