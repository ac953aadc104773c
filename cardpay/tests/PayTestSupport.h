// Fixture of the card-payment tests: a modeless main dialog whose LCD and
// key ring the routines use, a worker thread to run them on, and keys typed
// once the worker waits for them.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <time.h>
#include <unistd.h>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CardPayDlg.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConfig.h"
#include "PayGlobals.h"
#include "oslayer/clock.h"
#include "oslayer/payment.h"
#include "testsupport/device_root.h"

namespace paytest {

// Writes the configuration file path into szConfigPath and its folder.
inline void UseConfigFolder() {
    CreateDirectory(L"\\System", nullptr);
    CreateDirectory(L"\\System\\Pos", nullptr);
    wcscpy(szConfigPath, L"\\System\\Pos\\system_TV_PX.txt");
}

// A fresh configuration file with the test merchant and terminal numbers.
inline void UseTestMerchant() {
    UseConfigFolder();
    ASSERT_EQ(WriteConfigTemplate(), 0);
    ASSERT_EQ(SetConfigItem("商户号", "123456789012345"), 0);
    ASSERT_EQ(SetConfigItem("终端号", "12345678"), 0);
}

// UTF-8 bytes, as the outside readers print texts.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

inline std::string ConfigBytes() { return testsupport::ReadHostFile(ConfigHostPath()); }

// Real time, for bounding how long a test waits for the worker.
inline double RealMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        oslayer::clock::SetScale(1.0);
        // The deployment defaults lie beside the program, as in the image.
        testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\CardPayDefaults.txt"),
                                   testsupport::ReadHostFile(testsupport::ImageProgramDir() + "/CardPayDefaults.txt"));
        ASSERT_NE(dialog.CreateModeless(), nullptr);
        App_Init(dialog.m_hWnd, PAY_WORK_FOLDER);
        LcdAttach(&dialog);
        SetKeyRingOwner(&dialog);
        LcdClear();
        oslayer::payment::ResetBeepCount();
    }
    void TearDown() override {
        dialog.RequestStop();
        if (worker.joinable()) worker.join();
        LcdDetach();
        SetKeyRingOwner(nullptr);
    }

    // Runs `routine` on the worker thread.
    void Start(std::function<void()> routine) {
        done = false;
        worker = std::thread([this, routine] {
            try {
                routine();
            } catch (const WorkerStop&) {
            }
            done = true;
        });
    }
    // Waits (real time) for the worker to finish.
    bool Finish(int milliseconds = 10000) {
        double end = RealMs() + milliseconds;
        while (!done && RealMs() < end) usleep(1000);
        if (!done) return false;
        worker.join();
        return true;
    }
    // Types the keys, each once the worker waits for one and took the last.
    void Type(const std::vector<int>& keys) {
        for (int key : keys) {
            WaitUntil([&] { return dialog.m_keyWaiters.load() > 0 && !dialog.KeyWaiting(); });
            dialog.PutKey(static_cast<uint32_t>(key));
            WaitUntil([&] { return !dialog.KeyWaiting() || done.load(); });
        }
    }
    void TypeText(const std::string& digits) {
        std::vector<int> keys;
        for (char c : digits) keys.push_back(static_cast<unsigned char>(c));
        Type(keys);
    }
    static void WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
        double end = RealMs() + milliseconds;
        while (!condition() && RealMs() < end) usleep(1000);
    }
    // The screen's text once the worker waits for a key again.
    std::wstring ScreenWhenWaiting() {
        WaitUntil([&] { return dialog.m_keyWaiters.load() == 0 || done.load(); }, 200);
        WaitUntil([&] { return dialog.m_keyWaiters.load() > 0 || done.load(); });
        return LcdPlainText();
    }

    CCardPayDlg dialog;
    std::thread worker;
    std::atomic<bool> done{false};
};

}  // namespace paytest
