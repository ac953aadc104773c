// The log of message boxes, open boxes, and automation answers.
#include "window/dialog/box_log.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "oslayer/controls.h"
#include "oslayer/kernel.h"
#include "oslayer/user.h"

namespace oslayer::dialog {
namespace {

// The oldest entries go once the log holds this many, so a terminal that
// runs for weeks does not grow without end.
constexpr size_t kLogLimit = 1000;

// The mutex guards every other field. `open` holds copies, so clearing or trimming the log does
// not lose a box that is still on the screen.
struct BoxLogState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<BoxRecord> log;
    std::deque<BoxRecord> open;  // also in `log`, unless dropped from there
    std::deque<int> autoAnswers;
    uint64_t nextSerial = 1;
};

BoxLogState& State() {
    // Never deleted, so a box that closes while the process is ending still finds its mutex.
    static BoxLogState* state = new BoxLogState;
    return *state;
}

// The caller holds the mutex, here and in Update.
void Append(BoxLogState& s, const BoxRecord& record) {
    s.log.push_back(record);
    while (s.log.size() > kLogLimit) s.log.pop_front();
}

template <typename F>
void Update(std::deque<BoxRecord>& list, uint64_t serial, F change) {
    for (BoxRecord& r : list) {
        if (r.serial == serial) change(r);
    }
}

}  // namespace

int BoxAnswerFor(UINT type, int requested) {
    // The mask drops icon and default-button flags, so MB_YESNO | MB_ICONQUESTION counts as
    // MB_YESNO. There IDCANCEL gives 0, as the box has no such button.
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return requested == IDOK || requested == IDCANCEL ? IDOK : 0;
    case MB_OKCANCEL:
        return requested == IDOK || requested == IDCANCEL ? requested : 0;
    case MB_ABORTRETRYIGNORE:
        return requested == IDABORT || requested == IDRETRY || requested == IDIGNORE ? requested : 0;
    case MB_YESNOCANCEL:
        return requested == IDYES || requested == IDNO || requested == IDCANCEL ? requested : 0;
    case MB_YESNO:
        return requested == IDYES || requested == IDNO ? requested : 0;
    case MB_RETRYCANCEL:
        return requested == IDRETRY || requested == IDCANCEL ? requested : 0;
    default:
        return 0;
    }
}

uint64_t LogBoxCreated(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
    BoxLogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    BoxRecord r;
    r.serial = s.nextSerial++;
    r.owner = owner;
    r.threadId = GetCurrentThreadId();
    r.text = text;
    r.caption = caption;
    r.type = type;
    Append(s, r);
    return r.serial;
}

// Needs the serial from LogBoxCreated. The open copy is made from the log entry, so a box whose
// entry is gone by now does not enter `open`.
void LogBoxShown(uint64_t serial, HWND box) {
    BoxLogState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        BoxRecord shown;
        bool found = false;
        for (BoxRecord& r : s.log) {
            if (r.serial != serial) continue;
            r.box = box;
            r.open = true;
            shown = r;
            found = true;
        }
        if (found) s.open.push_back(shown);
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    s.changed.notify_all();
}

void LogBoxClosed(uint64_t serial, int result) {
    BoxLogState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        Update(s.log, serial, [&](BoxRecord& r) {
            r.open = false;
            r.result = result;
        });
        for (auto it = s.open.begin(); it != s.open.end();) {
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
            it = it->serial == serial ? s.open.erase(it) : it + 1;
        }
    }
    s.changed.notify_all();
}

// Takes one answer per box, in order. An answer the box has no button for is used as it is: IDYES
// for an MB_OK box maps to 0, so IDYES is logged and returned. One lock covers both steps, which
// keeps answers and log entries in the same order across threads.
bool TakeAutoAnswer(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type, int* answer) {
    BoxLogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.autoAnswers.empty()) return false;
    int given = s.autoAnswers.front();
    s.autoAnswers.pop_front();
    int mapped = BoxAnswerFor(type, given);
    BoxRecord r;
    r.serial = s.nextSerial++;
    r.owner = owner;
    r.threadId = GetCurrentThreadId();
    r.text = text;
    r.caption = caption;
    r.type = type;
    r.result = mapped ? mapped : given;
    Append(s, r);
    *answer = r.result;
    return true;
}

std::vector<BoxRecord> BoxLog() {
    BoxLogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return {s.log.begin(), s.log.end()};
}

// Open boxes and the serial counter stay, so a box closed later is still removed from `open`.
void ClearBoxLog() {
    BoxLogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log.clear();
}

std::vector<BoxRecord> OpenBoxes() {
    BoxLogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return {s.open.begin(), s.open.end()};
}

bool WaitForOpenBox(DWORD milliseconds) {
    BoxLogState& s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    auto some = [&] { return !s.open.empty(); };
    // INFINITE is the largest DWORD and would otherwise count as a wait of about 49 days. The
    // predicate covers a box that is already open and wake-ups without cause.
    if (milliseconds == INFINITE) {
        s.changed.wait(lock, some);
        return true;
    }
    return s.changed.wait_for(lock, std::chrono::milliseconds(milliseconds), some);
}

// Searches from the newest box; serial 0 means any, which works because serials start at 1. The
// handle is copied out and the lock released before the window is touched, since LogBoxClosed
// needs the same mutex. True means the press was posted, not that the box has closed.
bool AnswerOpenBox(int result, uint64_t serial) {
    HWND box = nullptr;
    int answer = 0;
    {
        BoxLogState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (auto it = s.open.rbegin(); it != s.open.rend(); ++it) {
            if (serial && it->serial != serial) continue;
            box = it->box;
            answer = BoxAnswerFor(it->type, result);
            break;
        }
    }
    if (!box || !answer) return false;
    // As if the button were pressed: the box ends on its own thread.
    return PostMessage(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                       reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
}

// Replaces answers not yet used; an empty list lets boxes be shown again.
void SetAutoAnswer(std::vector<int> answers) {
    BoxLogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.autoAnswers.assign(answers.begin(), answers.end());
}

}  // namespace oslayer::dialog
