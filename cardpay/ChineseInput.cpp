/*
 * Lets a keypad user edit a GBK text on the LCD in pinyin, uppercase or lowercase mode.
 * ChineseInput polls the keyboard, hands each key to an Editor and redraws after it, blinking the
 * cursor in between. In pinyin mode the digits go through PinyinLookup, which leaves the matching
 * table indexes in the shared gList, and the Editor copies them at once into its own list. The
 * user then picks a pinyin and after it a character, which is inserted at the cursor.
 */
#include "ChineseInput.h"

#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "CardPayDlg.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayScreens.h"
#include "oslayer/payment.h"

// Each string starts with the digit itself. TapLetter cycles through the whole string, while
// PinyinLookup skips the first character to get the letters only.
const char* const T9KeyMap[10] = {
    "0\\*, #:;+-=?$&%!~@^()|/_[]{}<>`'",
    "1QZ", "2ABC", "3DEF", "4GHI", "5JKL", "6MNO", "7PQRS", "8TUV", "9WXYZ",
};

namespace {

constexpr int kMaxText = 255;
constexpr int kMaxLength = 128;
constexpr int kMaxCandidates = 120;
constexpr int kCols = 16;
constexpr int kCharsShown = 8;
constexpr int kCursorTimer = 2, kTapTimer = 3;

int gList[kMaxCandidates];
int gListCount = 0;

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Bytes of the character starting at `i` (a lone lead byte at the end is one).
int CharBytes(const std::string& s, size_t i) {
    return (IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// Start of the character that ends at `pos`.
size_t PrevChar(const std::string& s, size_t pos) {
    // The scan runs from the start because a GBK second byte can look like a lead byte, so
    // stepping back from pos is ambiguous. With "A" and one two-byte character, pos 3 visits 0 and
    // 1 and returns 1; pos 0 returns 0.
    size_t i = 0, prev = 0;
    while (i < pos) {
        prev = i;
        i += static_cast<size_t>(CharBytes(s, i));
    }
    return prev;
}

void TwoBeeps() {
    Beep();
    Beep();
}

class Editor {
public:
    Editor(const char* text, int maxLength) : text_(text), max_(maxLength), cursor_(text_.size()) {
        // Show the end of the text, going back over at most 60 characters.
        size_t start = cursor_;
        for (int n = 0; n < 60 && start > 0; ++n) start = PrevChar(text_, start);
        first_ = start;
    }

    // 1 to go on, else the editor's result.
    int OnKey(int key) {
        // While digits are pending, the candidate list takes every key, so the mode cannot change
        // until the digits are gone.
        if (mode_ == 0 && !digits_.empty()) return OnPinyinKey(key);
        int tapped = tapDigit_;
        // Forgotten before the key is handled; TapLetter sets it again. A cursor move or deletion
        // between two taps of one digit therefore starts a new character.
        tapDigit_ = -1;
        if (key >= '0' && key <= '9') {
            if (mode_ == 0) {
                if (key != '0') StartSequence(static_cast<char>(key));
                return 1;
            }
            TapLetter(key - '0', tapped);
            return 1;
        }
        switch (key) {
        case KEY_ALPHA:
            mode_ = (mode_ + 1) % 3;
            return 1;
        case KEY_UP:
            if (cursor_ > 0) cursor_ = PrevChar(text_, cursor_);
            return 1;
        case KEY_DOWN:
            if (cursor_ < text_.size()) cursor_ += static_cast<size_t>(CharBytes(text_, cursor_));
            return 1;
        case KEY_BACKSPACE:
        case KEY_CLEAR:
            if (cursor_ > 0) {
                size_t start = PrevChar(text_, cursor_);
                text_.erase(start, cursor_ - start);
                cursor_ = start;
            }
            return 1;
        case KEY_ENTER:
            return 0;
        case KEY_CANCEL:
            return CHN_ERR_CANCEL;
        default:
            TwoBeeps();
            return 1;
        }
    }

    void Draw() {
        bool candidates = mode_ == 0 && !digits_.empty();
        // The candidates use the rows at y 32 and 48, which leaves the text one line at y 16
        // instead of three.
        int lines = candidates ? 1 : 3;
        KeepCursorVisible(lines);
        static const char* const titles[] = {" [拼音汉字输入] ", " [大写字母输入] ", " [小写字母输入] "};
        LcdClearRows(0, 111);
        cursorShown_ = false;
        LcdPrintAt(0, 0, 0x81, "%s", titles[mode_]);
        // The text window: 16 columns a line, a GBK character never split.
        std::vector<std::string> rows(static_cast<size_t>(lines));
        Layout(lines, &rows);
        for (int i = 0; i < lines; ++i)
            if (!rows[static_cast<size_t>(i)].empty()) LcdPrintAt(0, 16 * (i + 1), 1, "%s", rows[static_cast<size_t>(i)].c_str());
        if (candidates) DrawCandidates();
        DrawCursor(true);
    }

    // The cursor bar, drawn into the LCD's bitmap in one go and shown once;
    // off puts back the pixels it covered.
    void DrawCursor(bool on) {
        int x = cursorCol_ * 8, y = 16 * (cursorLine_ + 1);
        std::lock_guard<std::recursive_mutex> guard(glLcd.lock);
        if (!glLcd.memDC) return;
        int px = glLcd.screen.left + x;
        if (px < glLcd.screen.left || px >= glLcd.screen.right) return;
        for (int dy = 1; dy < 15; ++dy) {
            int py = glLcd.screen.top + y + dy;
            if (py >= glLcd.screen.bottom) break;
            if (on) {
                // Saved before the bar covers them. Two calls with on and no redraw between would
                // save the bar's own black, so ChineseInput alternates them.
                under_[dy] = GetPixel(glLcd.memDC, px, py);
                SetPixel(glLcd.memDC, px, py, RGB(0, 0, 0));
            } else if (cursorShown_) {
                SetPixel(glLcd.memDC, px, py, under_[dy]);
            }
        }
        cursorShown_ = on;
        if (glLcd.windowDC) BitBlt(glLcd.windowDC, 15, 20, 197, 229, glLcd.memDC, 0, 0, SRCCOPY);
    }

    const std::string& Text() const { return text_; }

private:
    bool Fits(size_t n) const { return text_.size() + n <= static_cast<size_t>(max_); }

    void Insert(const std::string& s) {
        // Built by parts: GCC 12 misreads string::insert here as an overlapping copy.
        text_ = text_.substr(0, cursor_) + s + text_.substr(cursor_);
        cursor_ += s.size();
    }

    void TapLetter(int digit, int tapped) {
        const char* keys = T9KeyMap[digit];
        // Key 2 gives 2, A, B, C and then 2 again. The character is replaced by one of the same
        // size, so no Fits check is needed.
        if (tapped == digit && Check_Timer(kTapTimer) != 0 && cursor_ > 0) {
            // The same key again in time: the next character of the key.
            char current = text_[cursor_ - 1];
            const char* p = strchr(keys, mode_ == 2 ? toupper(static_cast<unsigned char>(current)) : current);
            char next = (p && p[1]) ? p[1] : keys[0];
            if (mode_ == 2 && next >= 'A' && next <= 'Z') next = static_cast<char>(next - 'A' + 'a');
            text_[cursor_ - 1] = next;
        } else {
            // Leaving here keeps tapDigit_ at -1, so the next tap cannot alter a character this
            // one did not insert.
            if (!Fits(1)) return;
            Insert(std::string(1, keys[0]));
        }
        tapDigit_ = digit;
        Set_Timer(kTapTimer, 25);
    }

    void StartSequence(char digit) {
        std::string d(1, digit);
        // digits_ is set only after a match, so list_ has an entry whenever digits_ is not empty;
        // CharCount and DrawCandidates index it without a check.
        if (PinyinLookup(d.c_str(), 1) != 0) return;
        digits_ = d;
        TakeList();
    }

    void TakeList() {
        // Copied, since the next successful lookup overwrites gList. The selection restarts
        // because its indexes belonged to the old list.
        list_.assign(gList, gList + gListCount);
        pinyin_ = 0;
        pinyinScroll_ = 0;
        char_ = 0;
        charScroll_ = 0;
        choosingChar_ = false;
    }

    int CharCount() const {
        const char* c = PinyinTable[list_[static_cast<size_t>(pinyin_)]].candidates;
        return static_cast<int>(strlen(c) / 2);
    }

    int OnPinyinKey(int key) {
        if (choosingChar_) {
            switch (key) {
            case KEY_UP:
                if (char_ > 0) --char_;
                break;
            case KEY_DOWN:
                if (char_ + 1 < CharCount()) ++char_;
                break;
            case KEY_ENTER:
                // If two more bytes do not fit, Enter does nothing and the candidates stay open.
                if (Fits(2)) {
                    const char* c = PinyinTable[list_[static_cast<size_t>(pinyin_)]].candidates;
                    Insert(std::string(c + 2 * char_, 2));
                    digits_.clear();
                }
                break;
            case KEY_CANCEL:
            case KEY_BACKSPACE:
                choosingChar_ = false;
                break;
            default:
                TwoBeeps();
            }
            if (char_ < charScroll_) charScroll_ = char_;
            // Moving to character 8 with the scroll at 0 sets it to 8 - 8 + 1 = 1, so characters 1
            // to 8 are shown.
            if (char_ >= charScroll_ + kCharsShown) charScroll_ = char_ - kCharsShown + 1;
            return 1;
        }
        if (key >= '1' && key <= '9') {
            std::string longer = digits_ + static_cast<char>(key);
            if (PinyinLookup(longer.c_str(), static_cast<int>(longer.size())) == 0) {
                digits_ = longer;
                TakeList();
            }
            return 1;
        }
        switch (key) {
        case KEY_UP:
            if (pinyin_ > 0) --pinyin_;
            break;
        case KEY_DOWN:
            if (pinyin_ + 1 < static_cast<int>(list_.size())) ++pinyin_;
            break;
        case KEY_BACKSPACE:
        case KEY_CLEAR:
            digits_.pop_back();
            // Without digits the lookup is skipped and the empty string closes the candidates.
            if (!digits_.empty() && PinyinLookup(digits_.c_str(), static_cast<int>(digits_.size())) == 0) TakeList();
            break;
        case KEY_CANCEL:
            digits_.clear();
            break;
        case KEY_ENTER:
            choosingChar_ = true;
            char_ = 0;
            charScroll_ = 0;
            break;
        default:
            TwoBeeps();
        }
        return 1;
    }

    // Columns the pinyin from `from` take on the line ("< " first when some
    // are hidden on the left).
    void DrawCandidates() {
        if (pinyin_ < pinyinScroll_) pinyinScroll_ = pinyin_;
        for (;;) {
            // Scroll right until the selected pinyin fits on the line.
            int col = pinyinScroll_ > 0 ? 2 : 0;
            bool fits = false;
            for (int i = pinyinScroll_; i < static_cast<int>(list_.size()); ++i) {
                int w = PinyinTable[list_[static_cast<size_t>(i)]].length;
                // Each pinyin is followed by a blank column. With lengths 5, 5, 5 and the third
                // selected, scroll 0 needs 12 + 5 = 17 columns and fails; scroll 1 needs 8 + 5 =
                // 13 and fits.
                if (col + w > kCols) break;
                if (i == pinyin_) fits = true;
                col += w + 1;
            }
            if (fits || pinyinScroll_ >= pinyin_) break;
            ++pinyinScroll_;
        }
        int col = 0;
        if (pinyinScroll_ > 0) {
            LcdPrintAt(0, 32, 1, "< ");
            col = 2;
        }
        int i = pinyinScroll_;
        for (; i < static_cast<int>(list_.size()); ++i) {
            const PinyinEntry& e = PinyinTable[list_[static_cast<size_t>(i)]];
            if (col + e.length > kCols) break;
            LcdPrintAt(col * 8, 32, (i == pinyin_ && !choosingChar_) ? 0x81 : 1, "%s", e.pinyin);
            col += e.length + 1;
        }
        if (i < static_cast<int>(list_.size())) LcdPrintAt((kCols - 2) * 8, 32, 1, " >");
        const char* chars = PinyinTable[list_[static_cast<size_t>(pinyin_)]].candidates;
        int count = CharCount();
        int from = choosingChar_ ? charScroll_ : 0;
        for (int k = 0; k < kCharsShown && from + k < count; ++k) {
            int index = from + k;
            std::string one(chars + 2 * index, 2);
            LcdPrintAt(k * 16, 48, (choosingChar_ && index == char_) ? 0x81 : 1, "%s", one.c_str());
        }
    }

    // Lays the text out from the first shown byte: the rows' texts (when
    // asked) and the cursor's line and column; false when the cursor falls
    // below the window of `lines` lines.
    bool Layout(int lines, std::vector<std::string>* rows) {
        int line = 0, col = 0;
        size_t i = first_;
        // Stands for a cursor not found in the window, so the last line returns false unless the
        // loop meets it.
        cursorLine_ = lines;
        for (;;) {
            bool atEnd = i >= text_.size();
            // The cursor after the last byte takes one column, so a full row puts it on the next
            // line. A two-byte character at column 15 also wraps, as 15 + 2 exceeds 16.
            int n = atEnd ? 1 : CharBytes(text_, i);
            if (col + n > kCols) {
                ++line;
                col = 0;
            }
            if (i == cursor_) {
                cursorLine_ = line;
                cursorCol_ = col;
                if (line >= lines) return false;
                if (!rows) return true;
            }
            if (atEnd || line >= lines) break;
            if (rows) (*rows)[static_cast<size_t>(line)].append(text_, i, static_cast<size_t>(n));
            col += n;
            i += static_cast<size_t>(n);
        }
        return cursorLine_ < lines;
    }

    // Moves the first shown byte by whole characters so the cursor is inside
    // the window of `lines` lines.
    void KeepCursorVisible(int lines) {
        if (cursor_ < first_) first_ = cursor_;
        while (first_ < cursor_ && !Layout(lines, nullptr)) first_ += static_cast<size_t>(CharBytes(text_, first_));
    }

    std::string text_;
    int max_;
    size_t cursor_;
    size_t first_ = 0;
    int mode_ = 0;
    int tapDigit_ = -1;
    std::string digits_;
    std::vector<int> list_;
    int pinyin_ = 0, pinyinScroll_ = 0;
    int char_ = 0, charScroll_ = 0;
    bool choosingChar_ = false;
    int cursorLine_ = -1, cursorCol_ = 0;
    COLORREF under_[15] = {};
    bool cursorShown_ = false;
};

// Counts the editor as waiting for a key for the whole edit.
struct KeyWaiter {
    CCardPayDlg* d;
    // Tied to a scope so the count also drops when an exception such as WorkerStop leaves the
    // poll.
    explicit KeyWaiter(CCardPayDlg* dialog) : d(dialog) {
        if (d) ++d->m_keyWaiters;
    }
    ~KeyWaiter() {
        if (d) --d->m_keyWaiters;
    }
};

}  // namespace

// Returns 0 with the matches in gList, or -1 for bad digits or no match. The first digit collects
// the entries of its letters and each later digit filters them by the letter at its position: for
// "64", "ni" passes because n is on key 6 and i on key 4.
int PinyinLookup(const char* digits, int count) {
    if (!digits || count <= 0 || count > 32) return -1;
    for (int i = 0; i < count; ++i)
        if (digits[i] < '1' || digits[i] > '9') return -1;
    std::vector<int> work;
    for (const char* letter = T9KeyMap[digits[0] - '0'] + 1; *letter; ++letter) {
        const PinyinIndexEntry& idx = PinyinIndex[*letter - 'A'];
        for (int k = 0; idx.first >= 0 && k < idx.count; ++k) work.push_back(idx.first + k);
    }
    for (int i = 1; i < count; ++i) {
        const char* keys = T9KeyMap[digits[i] - '0'] + 1;
        std::vector<int> kept;
        for (int e : work) {
            const PinyinEntry& p = PinyinTable[e];
            // Skips pinyin too short to have a letter at this position.
            if (p.length <= i) continue;
            char c = p.pinyin[i];
            if (c >= 'a' && c <= 'z' && strchr(keys, c - 'a' + 'A')) kept.push_back(e);
        }
        work.swap(kept);
    }
    std::vector<int> exact;
    for (int e : work)
        if (PinyinTable[e].length == count) exact.push_back(e);
    // Full-length matches win over prefixes, so for "64" an entry "ni" hides "ning"; without one
    // the longer entries are offered.
    const std::vector<int>& result = exact.empty() ? work : exact;
    if (result.empty()) return -1;
    // Reset only once there is a result, so a failed lookup leaves the previous list in place.
    gListCount = 0;
    for (int e : result) {
        if (gListCount == kMaxCandidates) break;
        gList[gListCount++] = e;
    }
    return 0;
}

int PinyinCandidateCount() { return gListCount; }
int PinyinCandidate(int i) { return (i >= 0 && i < gListCount) ? gList[i] : -1; }

int ChineseInput(char* text, int maxLength, int timeout) {
    // maxLength counts bytes. A text already longer, up to 255 bytes, is accepted but cannot grow,
    // and the buffer must hold the result plus its terminating zero.
    if (!text || maxLength <= 0 || maxLength > kMaxLength) return CHN_ERR_ARGS;
    if (strnlen(text, kMaxText + 1) > static_cast<size_t>(kMaxText)) return CHN_ERR_ARGS;
    Editor editor(text, maxLength);
    KbFlush();
    // Counts cursor ticks, not the caller's units: 10 becomes 50 / 4 = 12. Each key restarts it,
    // so the limit is on idle time; zero or less waits without end.
    int remaining = timeout > 0 ? timeout * 5 / 4 : 0;
    bool cursorOn = true;
    editor.Draw();
    Set_Timer(kCursorTimer, 8);
    for (;;) {
        // Waiting for a key only while polling: a key's handling and drawing
        // are done before the editor counts as waiting again.
        bool hit;
        {
            KeyWaiter waiter(glKeyInput.dialog);
            hit = KbHit() == 0;
        }
        if (hit) {
            int r = editor.OnKey(GetKey());
            if (r != 1) {
                LcdClear();
                // Only Enter writes to the caller's buffer; cancel and timeout leave it unchanged.
                if (r == 0) strcpy(text, editor.Text().c_str());
                return r;
            }
            remaining = timeout > 0 ? timeout * 5 / 4 : 0;
            cursorOn = true;
            editor.Draw();
            Set_Timer(kCursorTimer, 8);
            continue;
        }
        if (Check_Timer(kCursorTimer) != 0) continue;
        cursorOn = !cursorOn;
        editor.DrawCursor(cursorOn);
        Set_Timer(kCursorTimer, 8);
        if (timeout > 0 && --remaining <= 0) {
            LcdClear();
            return CHN_ERR_TIMEOUT;
        }
    }
}
