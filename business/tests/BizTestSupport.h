// Shared pieces of the Business tests: a frame window that records what
// reaches it (copying texts while it handles them, as the views do), the
// log read back, and COM and a fast clock per test.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace biztest {

struct Record {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::wstring text;  // copied for the messages that carry one
};

// A frame window on the creating thread. Sent messages return `sendResult`.
class RecordingFrame {
public:
    RecordingFrame();
    ~RecordingFrame();
    RecordingFrame(const RecordingFrame&) = delete;
    RecordingFrame& operator=(const RecordingFrame&) = delete;

    HWND Handle() const { return m_hwnd; }
    // Serves this thread's messages until `done` holds (true) or `realMs`
    // real milliseconds passed (false).
    bool PumpUntil(const std::function<bool()>& done, int realMs = 20000);
    void PumpFor(int realMs);

    std::vector<Record> Of(UINT message) const;
    std::vector<Record> Of(UINT message, WPARAM wParam) const;
    size_t Count(UINT message, WPARAM wParam) const { return Of(message, wParam).size(); }

    std::vector<Record> records;
    LRESULT sendResult = 77;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Take(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hwnd = nullptr;
};

// Whether the daily log posts each fed line (and title) as a copy that the
// receiver frees, rather than its own buffers that the next line reuses.
bool FeedPostsCopies();

// Every line of the process's daily log so far, as UTF-8.
std::string LogText();
size_t Occurrences(const std::string& text, const std::string& part);
std::string U8(const std::wstring& text);

// COM on the test's thread (the databases need it) and a clock that runs a
// virtual second in `scale` * 1000 real milliseconds.
class BizTest : public ::testing::Test {
protected:
    explicit BizTest(double scale = 0.01) : m_scale(scale) {}
    void SetUp() override;
    void TearDown() override;

private:
    double m_scale;
};

}  // namespace biztest
