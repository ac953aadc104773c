// Label barcodes: one table of forms through every parser, then the scan
// sets built on them.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "CDazovari.h"
#include "CZrScannedList.h"
#include "CZrSerialSet.h"

namespace {

// One label with the answers expected from every parser. Narrow and wide parsers have separate
// columns because they disagree on some forms; an expected null text goes with a null output
// pointer.
struct LabelCase {
    const char* label;
    // Narrow parsers; null means the parser answers 0.
    const char* waybill;
    const char* seq;
    // Wide parsers.
    const char* wideWaybill;
    const char* wideSeq;
    int weightResult;  // narrow; the wide one differs only for bad digits
    int wideWeightResult;
    // Expected from both parsers, even where the result is 0: the output is then set to 0.
    double weight;
    // A result of 1 does not promise a department. The plain 13-digit label gives 1 with both
    // texts null.
    int deptResult;
    const char* finalOut;
    const char* dest;
};

// The length picks the form. "1234567800021507550200" splits into waybill 12345678, piece 0002,
// weight 150 (0.15, in thousandths), final-out department 755 and destination 0200. "B" and "C"
// labels lose their last four characters, so "B1234567890123" gives B123456789. With "2x0" as
// weight the narrow parser answers 1 and the wide one 0. Of the fourteen-digit labels, the narrow
// parser cuts the one ending in 0001 to ten digits but keeps the one ending in 0002 whole as the
// waybill.
constexpr LabelCase kLabels[] = {
    // "B" or "C" labels carry piece 1.
    {"B1234567890123", "B123456789", "0001", "B123456789", "0001", 0, 0, 0, 0, nullptr, nullptr},
    {"C123456789012345", "C12345678901", "0001", "C12345678901", "0001", 0, 0, 0, 0, nullptr, nullptr},
    {"B12345678901234567", "B1234567890123", "0001", "B1234567890123", "0001", 0, 0, 0, 0, nullptr, nullptr},
    // Eight-digit waybills.
    {"123456780003", "12345678", "0003", "12345678", "0003", 0, 0, 0, 0, nullptr, nullptr},
    {"1234567800031234", "12345678", "0003", "12345678", "0003", 0, 0, 0, 0, nullptr, nullptr},
    {"1234567800021507550200", "12345678", "0002", "12345678", "0002", 1, 1, 0.15, 1, "755", "0200"},
    // Nine-digit waybills.
    {"1234567890007", "123456789", "0007", "123456789", "0007", 1, 1, 0, 1, nullptr, nullptr},
    {"12345678900071234", "123456789", "0007", "123456789", "0007", 0, 0, 0, 0, nullptr, nullptr},
    {"12345678900052x07550200", "123456789", "0005", "123456789", "0005", 1, 0, 0, 1, "755", "0200"},
    {"12345678900059997550200", "123456789", "0005", "123456789", "0005", 1, 1, 0.999, 1, "755", "0200"},
    // Fourteen: narrow knows a sequence, wide only the ten-digit waybill.
    {"12345678900001", "1234567890", "0001", "1234567890", nullptr, 0, 0, 0, 0, nullptr, nullptr},
    {"12345678900002", "12345678900002", "0002", "1234567890", nullptr, 0, 0, 0, 0, nullptr, nullptr},
    // Eighteen without "B"/"C": narrow only.
    {"123456789000031234", "1234567890", "0003", nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr},
    // Unknown lengths.
    {"12345678901", nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr},
    {"", nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr},
};

// Turns null into a visible text, so that a missing output and an expected null compare equal and
// print readably.
std::string Str(const char* s) { return s ? s : "(none)"; }
std::string Str(const wchar_t* s) { return s ? CDazovari::WCToString(s) : "(none)"; }

TEST(LabelParsing, EveryFormThroughEveryParser) {
    for (const LabelCase& c : kLabels) {
        SCOPED_TRACE(c.label);
        // Both families get the same label, so a difference in the answers comes from the parser.
        std::wstring wide = CDazovari::CToWString(c.label);

        // The parsers allocate the text and the caller frees it with delete[]. The pointer is not
        // reset between calls, so each parser must overwrite it, with null on failure; otherwise
        // the next delete[] would free the same array twice.
        char* out = nullptr;
        EXPECT_EQ(CDazovari::GetWayBillNo(c.label, out), c.waybill ? 1 : 0);
        EXPECT_EQ(Str(out), Str(c.waybill));
        delete[] out;
        EXPECT_EQ(CDazovari::GetSEQ(c.label, out), c.seq ? 1 : 0);
        EXPECT_EQ(Str(out), Str(c.seq));
        delete[] out;

        wchar_t* wout = nullptr;
        EXPECT_EQ(CDazovari::GetWayBillNo(wide.c_str(), wout), c.wideWaybill ? 1 : 0);
        EXPECT_EQ(Str(wout), Str(c.wideWaybill));
        delete[] wout;
        EXPECT_EQ(CDazovari::GetSEQ(wide.c_str(), wout), c.wideSeq ? 1 : 0);
        EXPECT_EQ(Str(wout), Str(c.wideSeq));
        delete[] wout;

        // Starting at -1 shows that the parser writes the weight itself, also when it answers 0.
        double weight = -1;
        EXPECT_EQ(CDazovari::GetWeight(c.label, weight), c.weightResult);
        EXPECT_DOUBLE_EQ(weight, c.weight);
        weight = -1;
        EXPECT_EQ(CDazovari::GetWeight(wide.c_str(), weight), c.wideWeightResult);
        EXPECT_DOUBLE_EQ(weight, c.weight);

        // The department parsers are exercised in wide form only, with the same ownership of the
        // output.
        EXPECT_EQ(CDazovari::GetFinalOutDept(wide.c_str(), wout), c.deptResult);
        EXPECT_EQ(Str(wout), Str(c.finalOut));
        delete[] wout;
        EXPECT_EQ(CDazovari::GetDestinationDept(wide.c_str(), wout), c.deptResult);
        EXPECT_EQ(Str(wout), Str(c.dest));
        delete[] wout;
    }
}

TEST(LabelParsing, NullLabels) {
    // An invalid, non-null start value shows that the parser clears the output before it gives up
    // on a null label. It must never be freed or read.
    char* out = reinterpret_cast<char*>(1);
    EXPECT_EQ(CDazovari::GetWayBillNo(static_cast<const char*>(nullptr), out), 0);
    EXPECT_EQ(out, nullptr);
    wchar_t* wout = reinterpret_cast<wchar_t*>(1);
    EXPECT_EQ(CDazovari::GetSEQ(static_cast<const wchar_t*>(nullptr), wout), 0);
    EXPECT_EQ(wout, nullptr);
    double weight = 5;
    EXPECT_EQ(CDazovari::GetWeight(static_cast<const char*>(nullptr), weight), 0);
    EXPECT_EQ(CDazovari::GetFinalOutDept(nullptr, wout), 0);
}

// A 13-character label: waybill 123456789, piece n.
std::string Label(int n) {
    char text[16];
    // Four padded digits make 13 characters plus terminator for pieces 0 to 9999: Label(3) is
    // "1234567890003".
    std::snprintf(text, sizeof text, "123456789%04d", n);
    return text;
}

TEST(ScannedList, AppendCountsEachPieceOnce) {
    CZrScannedList list;
    // Append takes the piece number out of the label, while AppendSerial gets it as text. Both
    // answer true only for a piece that is new under its waybill, whether the texts are narrow or
    // wide.
    EXPECT_TRUE(list.Append("123456789", Label(3).c_str()));
    EXPECT_FALSE(list.Append("123456789", Label(3).c_str()));
    EXPECT_TRUE(list.Append(L"123456789", L"1234567890004"));
    EXPECT_TRUE(list.AppendSerial("W2", "7"));
    // Votes are the distinct waybills, here 2, and the scanned count is the pieces under all of
    // them, here 3.
    EXPECT_EQ(list.CurrentVotes(), 2);
    EXPECT_EQ(list.CurrentScannedCount(), 3);
    EXPECT_EQ(list.CurrentNumbers("123456789"), 2);
    EXPECT_EQ(list.CurrentNumbers(L"W2"), 1);
    EXPECT_EQ(list.CurrentNumbers("nope"), 0);
    // A null waybill asks for the total over all waybills, whereas an unknown one gives 0.
    EXPECT_EQ(list.CurrentNumbers(static_cast<const char*>(nullptr)), 3);
    EXPECT_EQ(list.IsExist(Label(3).c_str()), 1);
    EXPECT_EQ(list.IsExist(L"1234567890004"), 1);
    EXPECT_EQ(list.IsExist(Label(5).c_str()), 0);
    // The same piece 3 under another waybill is not a match; IsExist splits the label and checks
    // both parts.
    EXPECT_EQ(list.IsExist("999999999" "0003"), 0);
}

TEST(ScannedList, BlockGrowsAndKeepsEarlierPieces) {
    CZrScannedList list;
    list.AppendSerial("W", "5");
    // A new waybill starts with 8 words of 32 bits, enough for pieces up to 255.
    EXPECT_EQ(list.CurrentMAP().at("W").size() * sizeof(uint32_t), 32u);
    // Piece 300 lies in word 300 / 32 = 9, so the block has to grow to 16 words, and the bit of
    // piece 5 must be carried over.
    EXPECT_TRUE(list.AppendSerial("W", "300"));
    CZrScannedList::LabelBlock block = list.CurrentMAP().at("W");
    EXPECT_EQ(block.size() * sizeof(uint32_t), 64u);
    EXPECT_TRUE(CZrScannedList::IsLabelExist(block, 5));
    EXPECT_TRUE(CZrScannedList::IsLabelExist(block, 300));
    EXPECT_EQ(CZrScannedList::GetLabelNum(block), 2);
    // Being refused as a duplicate confirms that piece 5 outlived the growth in the list itself,
    // not just in the copied block.
    EXPECT_FALSE(list.AppendSerial("W", "5"));
}

TEST(ScannedList, RemovingAbsentPiecesChangesNothing) {
    CZrScannedList list;
    list.AppendSerial("W", "5");
    list.AppendSerial("W", "6");
    // RemoveSerial answers 0 for absent pieces and also for the present piece 5 further down, so
    // only the counts tell whether something was removed.
    EXPECT_EQ(list.RemoveSerial("W", "7"), 0);
    // Piece 5000 would be in word 156 of an 8-word block. Removal has to check the block's size
    // and must not grow it.
    EXPECT_EQ(list.RemoveSerial("W", "5000"), 0);  // beyond the block
    EXPECT_EQ(list.RemoveSerial("X", "5"), 0);
    EXPECT_EQ(list.CurrentVotes(), 1);
    EXPECT_EQ(list.CurrentScannedCount(), 2);

    EXPECT_EQ(list.RemoveSerial(L"W", L"5"), 0);
    EXPECT_EQ(list.CurrentScannedCount(), 1);
    EXPECT_EQ(list.CurrentVotes(), 1);
    // Taking the last piece also drops the waybill's entry from the map, so a waybill without
    // pieces is not counted as a vote.
    list.RemoveSerial("W", "6");
    EXPECT_EQ(list.CurrentScannedCount(), 0);
    EXPECT_EQ(list.CurrentVotes(), 0);
    EXPECT_TRUE(list.CurrentMAP().empty());
}

TEST(ScannedList, PieceNumbersAreBounded) {
    CZrScannedList list;
    list.AppendSerial("W", "2");
    // Zero, no digits, negative, too large and overflowing numbers are
    // refused: no negative bit index, no huge block.
    for (const char* bad : {"0", "", "abc", "-5", "10000", "99999999999", "4294967297"}) {
        EXPECT_FALSE(list.AppendSerial("W", bad)) << bad;
        // A refused piece must not leave an empty entry for a new waybill behind; the single vote
        // checked below depends on it.
        EXPECT_FALSE(list.AppendSerial("NEW", bad)) << bad;
        EXPECT_EQ(list.RemoveSerial("W", bad), 0);
    }
    EXPECT_FALSE(list.Append("W", "1234567890000"));  // sequence 0000
    EXPECT_FALSE(list.Append("W", "not a label"));
    EXPECT_FALSE(list.AppendSerial(static_cast<const char*>(nullptr), "3"));
    EXPECT_EQ(list.CurrentVotes(), 1);
    EXPECT_EQ(list.CurrentScannedCount(), 1);
    // Still the first 8 words, so none of the refused numbers enlarged the block.
    EXPECT_EQ(list.CurrentMAP().at("W").size(), 8u);
    // 9999 is the upper limit, the largest number that four digits can hold.
    EXPECT_TRUE(list.AppendSerial("W", "9999"));
    EXPECT_TRUE(list.AppendSerial("W", "  12"));  // "%4d" texts read back
}

TEST(ScannedList, RemoveAllClearCopyAndForceScan) {
    CZrScannedList list;
    list.AppendSerial("A", "1");
    list.AppendSerial("A", "2");
    list.AppendSerial("B", "1");
    list.AppendSerial("C", "9");
    // Copied before the removals, so that the later checks can tell a copy of its own from a
    // shared one.
    CZrScannedList copy(list);

    // Removes the waybill with all its pieces at once: two of the four pieces and one of the three
    // waybills go. An unknown waybill changes nothing.
    list.RemoveAll("A");
    EXPECT_EQ(list.CurrentVotes(), 2);
    EXPECT_EQ(list.CurrentScannedCount(), 2);
    list.RemoveAll(L"missing");
    EXPECT_EQ(list.CurrentVotes(), 2);

    // Returns the waybills in the list that are not among the names passed in. B is named, so only
    // C remains; its value is 0 and not its piece count of 1.
    std::map<std::string, int> force = list.GetForceScanVector({L"B"});
    ASSERT_EQ(force.size(), 1u);
    EXPECT_EQ(force.at("C"), 0);

    list.Clear();
    EXPECT_EQ(list.CurrentVotes(), 0);
    EXPECT_EQ(list.CurrentScannedCount(), 0);
    EXPECT_EQ(copy.CurrentVotes(), 3);
    EXPECT_EQ(copy.CurrentScannedCount(), 4);
    EXPECT_EQ(copy.CurrentNumbers("A"), 2);
    CZrScannedList assigned;
    assigned = copy;
    EXPECT_EQ(assigned.CurrentNumbers("C"), 1);
}

TEST(ScannedList, BlockHelpers) {
    // The helpers use the piece number directly as the bit index, so 8 words cover pieces 1 to
    // 255.
    CZrScannedList::LabelBlock block(8, 0);
    EXPECT_TRUE(CZrScannedList::SaveLabel(block, 1, true));
    EXPECT_TRUE(CZrScannedList::SaveLabel(block, 255, true));
    // Piece 256 would be the first bit of a ninth word. SaveLabel refuses it and leaves growing
    // the block to its callers.
    EXPECT_FALSE(CZrScannedList::SaveLabel(block, 256, true));
    EXPECT_FALSE(CZrScannedList::SaveLabel(block, 0, true));
    EXPECT_FALSE(CZrScannedList::SaveLabel(block, -1, true));
    EXPECT_EQ(CZrScannedList::GetLabelNum(block), 2);
    // Sets the unused bit by hand to show that the count skips it.
    block[0] |= 1;  // bit 0 is not a piece
    EXPECT_EQ(CZrScannedList::GetLabelNum(block), 2);
    EXPECT_TRUE(CZrScannedList::SaveLabel(block, 255, false));
    EXPECT_FALSE(CZrScannedList::IsLabelExist(block, 255));
    EXPECT_FALSE(CZrScannedList::IsLabelExist(block, -3));
    // The last four digits become a number, 0012 giving 12, and a "C" label always stands for
    // piece 1. Unreadable labels give 0, the value that appending refuses.
    EXPECT_EQ(CZrScannedList::GetIntSEQ("1234567890012"), 12);
    EXPECT_EQ(CZrScannedList::GetIntSEQ(L"C123456789012345"), 1);
    EXPECT_EQ(CZrScannedList::GetIntSEQ("1234567890000"), 0);
    EXPECT_EQ(CZrScannedList::GetIntSEQ("junk"), 0);
}

TEST(SerialSet, TextFormOfPiecesOneAndThirtyThree) {
    CZrSerialSet set;
    EXPECT_TRUE(set.Append(1));
    EXPECT_TRUE(set.Append(33));
    EXPECT_FALSE(set.Append(33));
    // Here piece n is bit (n - 1) % 32 of word (n - 1) / 32, so pieces 1 and 33 are each the
    // lowest bit of their word. Words are written in hex, each closed by "|". CZrScannedList
    // leaves bit 0 unused, so blocks of the two classes are not interchangeable.
    EXPECT_EQ(set.GetSerialStr(), "1|1|0|0|0|0|0|0|");
    EXPECT_EQ(set.GetMaxLabel(), 33);
    EXPECT_EQ(set.CurrentScannedCount(), 2);
    EXPECT_EQ(set.GetLabelNum(), 2);
    EXPECT_EQ(set.GetIntSEQV(), (std::vector<int>{1, 33}));
}

TEST(SerialSet, SetSerialStrAndSplit) {
    CZrSerialSet set;
    set.Append(40);
    // The text replaces the old block, piece 40 included. The word ff has its low eight bits set,
    // which gives pieces 1 to 8, and the empty field ends the reading.
    EXPECT_EQ(set.SetSerialStr("ff||"), 1);
    EXPECT_EQ(set.CurrentScannedCount(), 1);  // the running count stays
    // Counted from the bits, unlike the running count above, which loading a text does not touch.
    EXPECT_EQ(set.CurrentNumbers(), 8);
    std::vector<std::string> pieces = set.SerialSplitToVector();
    ASSERT_EQ(pieces.size(), 8u);
    // Piece texts are padded with blanks to four places.
    EXPECT_EQ(pieces[0], "   1");
    EXPECT_EQ(pieces[7], "   8");
    EXPECT_EQ(set.GetSerialStr(), "ff|");

    CZrSerialSet back;
    // 80000000 is the top bit of the first word, piece 32, and the 1 in the second word is piece
    // 33: the two sides of a word boundary.
    EXPECT_EQ(back.SetSerialStr("80000000|1|"), 1);
    EXPECT_EQ(back.GetIntSEQV(), (std::vector<int>{32, 33}));
    // The padded texts can be fed back in. The receiving block has a single word after "ff|", so
    // piece 33 also makes it grow.
    for (const std::string& text : back.SerialSplitToVector()) EXPECT_TRUE(set.AppendFormSeq(text.c_str()));
    EXPECT_TRUE(set.IsLabelExist(33));
}

TEST(SerialSet, LabelsRemovalAndRelease) {
    CZrSerialSet set;
    EXPECT_TRUE(set.AppendFormBarcode("1234567890005"));
    // Piece 300 falls in word 299 / 32 = 9, past the first eight words, so this append needs a
    // larger block.
    EXPECT_TRUE(set.AppendFormBarcode(L"1234567890300"));
    EXPECT_TRUE(set.AppendFormSeq(L"0007"));
    EXPECT_TRUE(set.IsExist("1234567890300"));
    EXPECT_TRUE(set.IsExist(L"1234567890005"));
    EXPECT_FALSE(set.IsExist("1234567890006"));
    EXPECT_EQ(set.GetMaxLabel(), 300);
    EXPECT_EQ(set.CurrentScannedCount(), 3);

    // Remove reports whether the piece was there, and a miss leaves the running count alone.
    EXPECT_FALSE(set.Remove("1234567890006"));
    EXPECT_EQ(set.CurrentScannedCount(), 3);
    EXPECT_TRUE(set.Remove(L"1234567890300"));
    EXPECT_TRUE(set.RemoveFormSeq("5"));
    EXPECT_TRUE(set.RemoveFormSeq(L"0007"));
    EXPECT_EQ(set.CurrentScannedCount(), 0);
    EXPECT_EQ(set.GetSerialStr(), "");  // the block is released
    EXPECT_EQ(set.GetMaxLabel(), 0);
    // After the release the next append has to start a fresh block of eight words; piece 2 is bit
    // 1, hence the 2.
    EXPECT_TRUE(set.Append(2));
    EXPECT_EQ(set.GetSerialStr(), "2|0|0|0|0|0|0|0|");
}

TEST(SerialSet, PieceNumbersAreBounded) {
    CZrSerialSet set;
    // The bit index comes from n - 1, so the range 1 to 9999 has to be checked first: INT_MIN - 1
    // would overflow, and zero or negative numbers would point before the block.
    for (int bad : {0, -1, -32, 10000, INT_MAX, INT_MIN}) {
        EXPECT_FALSE(set.Append(bad)) << bad;
        EXPECT_FALSE(set.IsLabelExist(bad)) << bad;
        EXPECT_FALSE(set.SaveLabel(bad, true)) << bad;
    }
    EXPECT_FALSE(set.AppendFormSeq("99999999999"));
    EXPECT_FALSE(set.AppendFormBarcode("1234567890000"));
    EXPECT_EQ(set.CurrentScannedCount(), 0);
    // After nothing but refused calls the text is eight zero words, not the empty text that
    // follows a release.
    EXPECT_EQ(set.GetSerialStr(), "0|0|0|0|0|0|0|0|");
}

TEST(SerialSet, SaveLabelClearCopy) {
    CZrSerialSet set;
    // SaveLabel sets or clears the bit without changing the running count, which is why that count
    // stays 0 while the piece exists. Unlike the list's helper it accepts a piece beyond the first
    // eight words.
    EXPECT_TRUE(set.SaveLabel(500, true));
    EXPECT_TRUE(set.IsLabelExist(500));
    EXPECT_EQ(set.CurrentScannedCount(), 0);
    EXPECT_TRUE(set.SaveLabel(500, false));
    EXPECT_FALSE(set.IsLabelExist(500));
    set.Append(4);
    // The copy must own its block, since Clear empties the original right after.
    CZrSerialSet copy = set;
    set.Clear();
    EXPECT_EQ(set.CurrentScannedCount(), 0);
    EXPECT_EQ(set.GetSerialStr(), "");
    EXPECT_TRUE(copy.IsLabelExist(4));
    EXPECT_EQ(copy.CurrentScannedCount(), 1);
    EXPECT_EQ(CZrSerialSet::GetIntSEQ("B1234567890123"), 1);
}

}  // namespace
