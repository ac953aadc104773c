// Base of the five worker threads: the thread, and its events kept by name
// in wait order. Each thread waits on its events with a one-second time-out
// and is stopped by its close event and joined.
#pragma once

#include <windows.h>

#include <vector>

class CZrList;

// What a worker thread gets: the frame window and its events in list order.
struct BizThreadContext {
    HWND frame = nullptr;
    std::vector<HANDLE> events;
    bool closing = false;

    // Checked between tasks: true once the close events asked the thread
    // to end (the thread then returns).
    bool CloseRequested();
    // The common loop: waits on every event with a one-second time-out;
    // the close events end it, any other event or the time-out goes to
    // `handler` (with the wait's result). Returns the exit code.
    template <class Handler>
    DWORD Run(Handler handler);

private:
    DWORD Wait();
    bool Ends(DWORD result);
};

class CBasicThread {
public:
    CBasicThread();
    ~CBasicThread();
    CBasicThread(const CBasicThread&) = delete;
    CBasicThread& operator=(const CBasicThread&) = delete;

    // Creates the thread running at once; thread id 1 and no handle when
    // there is no function or the thread cannot be created.
    void CreateThreadFun(LPTHREAD_START_ROUTINE function, LPVOID param);
    // The two close events; throws CZrException when one cannot be created.
    void InitEvent();
    void Start();
    // The layer cannot suspend a thread, and nothing in the system asks to.
    void Stop();
    // Signals the close event and joins the thread, serving messages sent
    // to this thread meanwhile (a worker may be blocked sending to one of
    // its windows).
    void Close();
    // 0 when the list has no such event; else signalled, 1.
    int SetEventHandle(const char* name);

    DWORD GetThreadId() const { return m_dwThreadId; }

protected:
    // Adds an unnamed auto-reset event under the name; throws CZrException
    // when it cannot be created.
    void AddEvent(const char* name);
    // The block the thread function takes over; the events in list order.
    BizThreadContext* NewContext(HWND frame) const;
    // Starts `function` with a new block; throws CZrException when the
    // thread cannot be created.
    void Launch(LPTHREAD_START_ROUTINE function, HWND frame);

    DWORD m_dwThreadId = 1;
    HANDLE m_hThread = nullptr;
    CZrList* m_pEventList = nullptr;
};

template <class Handler>
DWORD BizThreadContext::Run(Handler handler) {
    for (;;) {
        DWORD result = Wait();
        if (Ends(result)) return 0;
        if (result == WAIT_TIMEOUT || (result >= WAIT_OBJECT_0 + 2 && result < WAIT_OBJECT_0 + events.size()))
            handler(result);
        if (closing) return 0;
    }
}
