// The debug trace: kept in memory for tests, echoed to stderr on request.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "oslayer/debug.h"
#include "oslayer/text.h"

namespace oslayer::debug {
namespace {

// A long-running terminal traces without end; the oldest lines go first.
constexpr size_t kMaxLines = 10000;

struct TraceState {
    std::mutex lock;
    std::deque<std::wstring> lines;
};

TraceState& S() {
    static auto* state = new TraceState;
    return *state;
}

std::string Utf8(const std::wstring& text) { return oslayer::text::FromWide(text, CP_UTF8); }

}  // namespace

std::vector<std::wstring> Trace() {
    TraceState& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return {s.lines.begin(), s.lines.end()};
}

void ClearTrace() {
    TraceState& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.lines.clear();
}

}  // namespace oslayer::debug

void OutputDebugString(LPCWSTR text) {
    if (!text) return;
    using namespace oslayer::debug;
    std::wstring line(text);
    if (getenv("TERMINAL_TRACE")) {
        std::string bytes = Utf8(line);
        fwrite(bytes.data(), 1, bytes.size(), stderr);
        if (bytes.empty() || bytes.back() != '\n') fputc('\n', stderr);
    }
    TraceState& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.lines.push_back(std::move(line));
    if (s.lines.size() > kMaxLines) s.lines.pop_front();
}
