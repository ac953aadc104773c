// The keypad's text editor: pinyin lookup over the dictionary, multi-tap
// letters on the virtual clock, bounds and GBK-whole deletion.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ChineseInput.h"
#include "PayTestSupport.h"

namespace {

// Returns the pinyin in the order offered, or an empty list when the lookup fails. Candidates are
// row numbers of PinyinTable, not texts.
std::vector<std::string> Lookup(const char* digits) {
    std::vector<std::string> out;
    if (PinyinLookup(digits, static_cast<int>(strlen(digits))) != 0) return out;
    for (int i = 0; i < PinyinCandidateCount(); ++i) out.push_back(PinyinTable[PinyinCandidate(i)].pinyin);
    return out;
}

TEST(PinyinLookupTest, DigitSequencesOfferTheirPinyin) {
    struct Case {
        const char* digits;
        std::vector<std::string> pinyin;
    } cases[] = {
        {"9466", {"xiong", "zhong"}},  // no four-letter pinyin: the longer ones
        {"94664", {"xiong", "zhong"}},
        {"26", {"an", "ao", "bo"}},    // exact length first: no ang
        {"2", {"a", "b", "c"}},
        {"11", {}},
        {"0", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Lookup(c.digits), c.pinyin) << c.digits;
    // A failed lookup leaves the last list alone.
    ASSERT_EQ(PinyinLookup("26", 2), 0);
    EXPECT_EQ(PinyinLookup("11", 2), -1);
    EXPECT_EQ(PinyinCandidateCount(), 3);
}

// Checks that the index and the table agree: the letters' blocks must follow one another without
// gap or overlap and together cover all 415 rows.
TEST(PinyinTableTest, IndexCountsOrderAndGbkCandidates) {
    const std::map<char, int> counts = {{'A', 5},  {'B', 17}, {'C', 35}, {'D', 21}, {'E', 2},  {'F', 9},
                                        {'G', 18}, {'H', 20}, {'J', 15}, {'K', 19}, {'L', 25}, {'M', 20},
                                        {'N', 24}, {'O', 2},  {'P', 18}, {'Q', 15}, {'R', 15}, {'S', 36},
                                        {'T', 20}, {'W', 10}, {'X', 15}, {'Y', 17}, {'Z', 37}};
    // The row where the next letter's block must begin. A has 5 rows from 0, so B must start at 5
    // and, with its 17, C at 22.
    int next = 0;
    for (int i = 0; i < 26; ++i) {
        char letter = static_cast<char>('A' + i);
        auto it = counts.find(letter);
        // I, U and V are not in the map: no pinyin starts with them, and the index marks them with
        // -1 in both fields.
        if (it == counts.end()) {
            EXPECT_EQ(PinyinIndex[i].first, -1) << letter;
            EXPECT_EQ(PinyinIndex[i].count, -1) << letter;
            continue;
        }
        EXPECT_EQ(PinyinIndex[i].first, next) << letter;
        EXPECT_EQ(PinyinIndex[i].count, it->second) << letter;
        // The letter alone comes first.
        EXPECT_EQ(std::string(PinyinTable[next].pinyin), std::string(1, static_cast<char>(letter + 32)));
        next += it->second;
    }
    EXPECT_EQ(next, 415);
    for (int e = 0; e < 415; ++e) {
        const PinyinEntry& p = PinyinTable[e];
        EXPECT_EQ(p.length, static_cast<int>(strlen(p.pinyin))) << p.pinyin;
        if (e > 0) {
            // Strictly ascending order also rules out a pinyin listed twice.
            EXPECT_LT(strcmp(PinyinTable[e - 1].pinyin, p.pinyin), 0) << p.pinyin;
        }
        size_t n = strlen(p.candidates);
        // Candidates are packed two bytes to a character without separators, so the length is
        // even; 110 characters take 220 bytes.
        EXPECT_TRUE(n > 0 && n % 2 == 0 && n / 2 <= 110) << p.pinyin;
        for (size_t k = 0; k + 1 < n; k += 2) {
            auto lead = static_cast<unsigned char>(p.candidates[k]);
            auto trail = static_cast<unsigned char>(p.candidates[k + 1]);
            // A trail byte may be as low as 0x40, inside the ASCII range, so characters can only
            // be told apart by stepping in pairs from the start.
            EXPECT_TRUE(lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
                << p.pinyin << " " << k;
        }
    }
    EXPECT_STREQ(PinyinTable[3].pinyin, "ang");
    EXPECT_STREQ(PinyinTable[3].candidates, "昂肮盎");
}

class PayChineseInput : public paytest::Terminal {
protected:
    // Runs the editor on `text` and types `keys`; the result code.
    int Edit(std::string& text, int maxLength, const std::vector<int>& keys, int timeout = 0) {
        // The zeroed buffer and the copy of at most 299 bytes keep the text terminated. The editor
        // works on this buffer in place, and the outcome goes back through `text` after the worker
        // has finished.
        char buffer[300] = {};
        strncpy(buffer, text.c_str(), sizeof buffer - 1);
        int result = 1;
        Start([&] { result = ChineseInput(buffer, maxLength, timeout); });
        Type(keys);
        EXPECT_TRUE(Finish());
        text = buffer;
        return result;
    }
};

// In the first row KEY_DOWN moves from xiong to zhong, one Enter takes the pinyin, the next takes
// its first character and the last ends the editor. With "abc" and a limit of 4 one byte is free:
// a two-byte character is refused, while '2' fits and the '3' after it does not. In the cursor row
// two KEY_UP go left to the start and KEY_DOWN steps right over the whole Chinese character, so
// backspace deletes that and leaves "a".
TEST_F(PayChineseInput, KeysEditTheText) {
    oslayer::clock::SetScale(0.1);
    struct Case {
        const char* name;
        std::string text;
        int maxLength;
        std::vector<int> keys;
        int result;
        std::string edited;
    } cases[] = {
        {"pinyin 9466, second pinyin, first character", "", 40, {'9', '4', '6', '6', KEY_DOWN, KEY_ENTER, KEY_ENTER, KEY_ENTER}, 0, "中"},
        {"second character of a pinyin", "a", 40, {'2', '6', KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_ENTER}, 0, "a按"},
        {"maxLength - 1: no Chinese character", "abc", 4, {'2', '6', KEY_ENTER, KEY_ENTER, KEY_CANCEL, KEY_CANCEL, KEY_ENTER}, 0, "abc"},
        {"maxLength - 1: a letter fits", "abc", 4, {KEY_ALPHA, '2', '3', KEY_ENTER}, 0, "abc2"},
        {"backspace deletes a GBK character whole", "a中", 40, {KEY_BACKSPACE, KEY_ENTER}, 0, "a"},
        {"cursor moves by characters", "中a", 40, {KEY_UP, KEY_UP, KEY_DOWN, KEY_BACKSPACE, KEY_ENTER}, 0, "a"},
        {"cancel drops a pending sequence only", "xy", 40, {'2', '6', KEY_CANCEL, KEY_ENTER}, 0, "xy"},
        {"backspace drops the last digit", "", 40, {'9', '4', KEY_BACKSPACE, KEY_BACKSPACE, KEY_ALPHA, '5', KEY_ENTER}, 0, "5"},
        {"cancel ends the editor unchanged", "old", 40, {KEY_DOWN, KEY_CANCEL}, CHN_ERR_CANCEL, "old"},
        {"other keys beep and change nothing", "q", 40, {KEY_CLEAR + 100, KEY_ENTER}, 0, "q"},
    };
    for (const auto& c : cases) {
        // Edit overwrites its text, so it gets a copy and the table row stays as it was.
        std::string text = c.text;
        EXPECT_EQ(Edit(text, c.maxLength, c.keys), c.result) << c.name;
        EXPECT_EQ(text, c.edited) << c.name;
    }
}

TEST_F(PayChineseInput, PinyinCandidatesShowOnTheScreen) {
    char buffer[64] = {};
    Start([&] { ChineseInput(buffer, 40, 0); });
    Type({'9', '4', '6', '6'});
    std::wstring screen = ScreenWhenWaiting();
    EXPECT_NE(screen.find(L"[拼音汉字输入]"), std::wstring::npos);
    EXPECT_NE(screen.find(L"xiong zhong"), std::wstring::npos);
    EXPECT_NE(screen.find(L"熊兄雄"), std::wstring::npos);
    Type({KEY_ALPHA});  // not a pinyin key: beeps
    // Cancel first drops the pending digits; only then does KEY_ALPHA switch to capitals, where
    // the same key was refused a moment before.
    Type({KEY_CANCEL, KEY_ALPHA});
    EXPECT_NE(ScreenWhenWaiting().find(L"[大写字母输入]"), std::wstring::npos);
    Type({KEY_CANCEL});
    EXPECT_TRUE(Finish());
}

// "0123456789" occurs three times in the long text, so the hidden part is the longer run with
// ABCDEF, which occurs only at the start.
TEST_F(PayChineseInput, TheWindowShowsTheCursorAndNeverSplitsACharacter) {
    struct Case {
        const char* text;
        std::vector<std::wstring> shown, hidden;
    } cases[] = {
        // 15 letters: the GBK character does not start in the last column.
        {"abcdefghijklmno中", {L"abcdefghijklmno\n中"}, {}},
        // 60 letters: the end is shown, the start scrolled away.
        {"0123456789ABCDEFGHIJ0123456789abcdefghij0123456789KLMNOPQRST", {L"KLMNOPQRST"}, {L"0123456789ABCDEF"}},
    };
    for (const auto& c : cases) {
        char buffer[128] = {};
        strcpy(buffer, c.text);
        Start([&] { ChineseInput(buffer, 100, 0); });
        std::wstring screen = ScreenWhenWaiting();
        for (const auto& s : c.shown) EXPECT_NE(screen.find(s), std::wstring::npos) << c.text;
        for (const auto& s : c.hidden) EXPECT_EQ(screen.find(s), std::wstring::npos) << c.text;
        // The worker writes into this round's buffer, so the editor has to end before the buffer
        // goes out of scope.
        Type({KEY_CANCEL});
        ASSERT_TRUE(Finish());
    }
}

// A key's cycle starts with its digit: three quick presses of '2' go 2, A, B and leave one letter,
// while three slow ones each start a new character and give "222". Key 1 in lower case reaches z
// at the third press and is back at its digit at the fourth. One KEY_ALPHA selects capitals, two
// select lower case.
TEST_F(PayChineseInput, MultiTapFollowsTheVirtualClock) {
    // Ten real milliseconds for one virtual: quick presses stay well inside 250 ms.
    oslayer::clock::SetScale(10);
    struct Case {
        const char* name;
        std::vector<int> mode;
        int key;
        int presses;
        bool slow;
        std::string edited;
    } cases[] = {
        {"upper case, quick", {KEY_ALPHA}, '2', 3, false, "B"},
        {"upper case, slow", {KEY_ALPHA}, '2', 3, true, "222"},
        {"lower case key 1", {KEY_ALPHA, KEY_ALPHA}, '1', 3, false, "z"},
        {"lower case key 1 wraps to its digit", {KEY_ALPHA, KEY_ALPHA}, '1', 4, false, "1"},
        {"symbols on key 0", {KEY_ALPHA}, '0', 3, false, "*"},
    };
    for (const auto& c : cases) {
        char buffer[64] = {};
        int result = 1;
        Start([&] { result = ChineseInput(buffer, 40, 0); });
        Type(c.mode);
        for (int i = 0; i < c.presses; ++i) {
            if (c.slow && i > 0) {
                // The pause comes before the jump so that the last press is taken at the old time.
                // Were the clock moved first, that press could be timed after the jump and the
                // next one would count as quick. The 300 ms added exceed the 250 ms limit.
                usleep(50000);  // the last press is handled
                oslayer::clock::Advance(300);
            }
            Type({c.key});
        }
        Type({KEY_ENTER});
        ASSERT_TRUE(Finish()) << c.name;
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_STREQ(buffer, c.edited.c_str()) << c.name;
    }
}

// The calls with bad arguments run on the test's own thread with no key typed, so they must return
// before the editor waits for one. The limit is refused at 129 as well as at 0.
TEST_F(PayChineseInput, BoundsAndTimeOut) {
    char text[300];
    memset(text, 'a', 256);
    text[256] = '\0';
    EXPECT_EQ(ChineseInput(text, 40, 0), CHN_ERR_ARGS);
    text[255] = '\0';
    EXPECT_EQ(ChineseInput(text, 129, 0), CHN_ERR_ARGS);
    EXPECT_EQ(ChineseInput(nullptr, 40, 0), CHN_ERR_ARGS);
    EXPECT_EQ(ChineseInput(text, 0, 0), CHN_ERR_ARGS);

    oslayer::clock::SetScale(0.01);
    char name[64] = "keep";
    int result = 1;
    // The time-out counts tenths of a second: 30 is 3000 virtual milliseconds, which pass in about
    // 30 real ones at this scale.
    Start([&] { result = ChineseInput(name, 40, 30); });  // three seconds
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, CHN_ERR_TIMEOUT);
    EXPECT_STREQ(name, "keep");
}

}  // namespace
