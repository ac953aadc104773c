// The main dialog: the full-screen window around the emulated LCD, the key
// ring the keypad's hot keys fill, and the one worker thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

// Thrown on the worker thread by the waiting routines once the dialog asked
// the worker to stop; the thread's frame catches it, so the worker unwinds
// from a wait and never from the middle of a file write.
struct WorkerStop {};

class CCardPayDlg {
public:
    CCardPayDlg();
    ~CCardPayDlg();
    CCardPayDlg(const CCardPayDlg&) = delete;
    CCardPayDlg& operator=(const CCardPayDlg&) = delete;

    // Runs the dialog modally (the program) or creates it modeless without
    // starting a worker (tests drive the screen and keys themselves).
    INT_PTR DoModal();
    HWND CreateModeless();

    // Key ring: the dialog's thread writes, the worker reads.
    void OnHotKey(int id);
    void PutKey(uint32_t code);
    bool KeyWaiting();
    // KEY_NONE (255) when the ring is empty.
    uint32_t TakeKey();
    void FlushKeys();

    // Cooperative stop of the worker.
    void RequestStop();
    bool StopRequested() const { return m_stop.load(); }
    void ThrowIfStopped() const {
        if (m_stop.load()) throw WorkerStop{};
    }
    // Worker that is waiting for a key right now (tests time their keys by it).
    std::atomic<int> m_keyWaiters{0};

    HWND m_hWnd = nullptr;
    HICON m_hIcon = nullptr;
    HANDLE m_hWorker = nullptr;
    // Backing bitmap of the LCD (202 x 233), drawn by LcdScreen.
    HBITMAP m_lcdBitmap = nullptr;

    // Key ring: 16 slots, 255 = empty.
    uint32_t m_keySlots[16];
    int m_keyRead = 0;
    int m_keyWrite = 0;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    void OnPaint();
    void OnClose();
    void OnOK();
    void StartupFailed(const wchar_t* message);
    bool ParseCommandLine();
    bool StartWorker();
    void StopWorker();

    bool m_modeless = false;
    std::mutex m_keyLock;
    std::atomic<bool> m_stop{false};
};

// Dialog resource 102 and its caption.
#define IDD_CARDPAY_DIALOG 102
#define IDI_CARDPAY 128
#define IDB_RECEIPT_LOGO 133
