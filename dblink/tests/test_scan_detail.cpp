// The per-task scan journal: record bytes, replay into a scanned set and a
// keyed list, truncated files, refused task codes and labels.
#include <gtest/gtest.h>

#include <string>

#include "CZrList.h"
#include "CZrScanDetail.h"
#include "CZrScannedList.h"
#include "DbTestSupport.h"

namespace {

using dbtest::Host;

// Writes scan records through CZrScanDetail and checks both the raw file bytes and what a replay
// makes of them. An insert appends one record to the task's file. GetScanDataFromDetailText
// replays the records in order into a set, and SelectScanedDpList into a list of items keyed by
// label. Later records win, so a removal cancels earlier scans of the same label. The tests use
// different task codes, so their files do not mix.
class ScanDetailTest : public ::testing::Test {
protected:
    CZrScanDetail detail{L"Load"};
    static std::string File(const std::string& code) { return Host(L"\\ZRPda\\Modules\\ScanDetail\\Load\\task" + std::wstring(code.begin(), code.end())); }
    // The caller owns the selected items. Each is deleted before its entry is removed, since the
    // list holds the only pointer to it; the cast is needed for delete to see the real type. Index
    // 0 is taken every time because the list shrinks.
    static void FreeItems(CZrList& list) {
        while (list.Size() > 0) {
            delete static_cast<ScanDetailItem*>(list.GetValue(0));
            list.Remove(0);
        }
    }
};

TEST_F(ScanDetailTest, OneRecordIsLengthLabelFlag) {
    ASSERT_EQ(detail.InsertScanDataToDetailText(L"T1", L"470891562204", 1), 1);
    // 0x0c is the label's length 12, so a record takes 1 + 12 + 1 = 14 bytes. The literal is split
    // because a hex escape would swallow the digits after it.
    EXPECT_EQ(dbtest::ReadBytes(File("T1")), std::string("\x0c" "470891562204" "\x01", 14));
    ASSERT_EQ(detail.InsertScanDataToDetailText(L"T1", L"470891562204", 0), 1);
    EXPECT_EQ(dbtest::ReadBytes(File("T1")).size(), 28u);  // appended, never rewritten
}

TEST_F(ScanDetailTest, ReplayRebuildsTheScannedSetInOrder) {
    detail.InsertScanDataToDetailText(L"T2", L"470891562204", 1);
    detail.InsertScanDataToDetailText(L"T2", L"4708915629911", 1);  // 13 characters: 470891562 / 9911
    detail.InsertScanDataToDetailText(L"T2", L"4708915629911", 1);
    // One removal cancels both scans of this label, because the set holds it once.
    detail.InsertScanDataToDetailText(L"T2", L"4708915629911", 0);
    detail.InsertScanDataToDetailText(L"T2", L"470891560001", 1);
    detail.InsertScanDataToDetailText(L"T2", L"470891560001", 0);
    detail.InsertScanDataToDetailText(L"T2", L"470891560001", 1);  // scanned, removed, scanned again
    CZrScannedList set;
    ASSERT_EQ(detail.GetScanDataFromDetailText(L"T2", &set), 1);
    // The last four characters are split off: 470891562204 and 470891560001 both belong to
    // 47089156. The 13-character label belongs to 470891562 and ended as removed.
    EXPECT_EQ(set.CurrentNumbers(L"47089156"), 2);
    EXPECT_EQ(set.CurrentNumbers(L"470891562"), 0);
}

TEST_F(ScanDetailTest, TruncatedLastRecordEndsTheReplay) {
    detail.InsertScanDataToDetailText(L"T3", L"470891562204", 1);
    std::string bytes = dbtest::ReadBytes(File("T3"));
    testsupport::WriteHostFile(File("T3"), bytes + std::string("\x0c" "470891560001", 13));  // no flag byte
    CZrScannedList set;
    // The replay still succeeds: the complete record counts and the cut one is dropped.
    ASSERT_EQ(detail.GetScanDataFromDetailText(L"T3", &set), 1);
    EXPECT_EQ(set.CurrentNumbers(L"47089156"), 1);
}

TEST_F(ScanDetailTest, SelectByWaybillPicksItsLabelsOnly) {
    detail.InsertScanDataToDetailText(L"T4", L"470891562204", 1);
    detail.InsertScanDataToDetailText(L"T4", L"470891560001", 1);
    // Its waybill 470891562 begins with 47089156, so selecting by prefix would wrongly include
    // this label.
    detail.InsertScanDataToDetailText(L"T4", L"4708915629911", 1);
    detail.InsertScanDataToDetailText(L"T4", L"470891560001", 0);
    detail.InsertScanDataToDetailText(L"T4", L"470891562204", 1);  // already listed
    CZrList list;
    ASSERT_EQ(detail.SelectScanedDpList(L"47089156", L"T4", &list), 1);
    ASSERT_EQ(list.Size(), 1);
    auto* item = static_cast<ScanDetailItem*>(list.GetValue(L"470891562204"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->taskCode, L"T4");
    EXPECT_EQ(item->waybill, L"47089156");
    FreeItems(list);

    // Without a waybill the whole task is selected: 470891562204 once and 4708915629911, while
    // 470891560001 was removed.
    ASSERT_EQ(detail.SelectScanedDpList(L"T4", &list), 1);
    EXPECT_EQ(list.Size(), 2);
    FreeItems(list);
}

TEST_F(ScanDetailTest, DeleteRemovesTheTaskFile) {
    detail.InsertScanDataToDetailText(L"T5", L"470891562204", 1);
    EXPECT_NE(detail.DelScanDataFromDetailText(L"T5"), 0);
    EXPECT_TRUE(dbtest::ReadBytes(File("T5")).empty());
    // The file is already gone, so a second delete gives 0.
    EXPECT_EQ(detail.DelScanDataFromDetailText(L"T5"), 0);
    CZrScannedList set;
    EXPECT_EQ(detail.GetScanDataFromDetailText(L"T5", &set), 0);
}

TEST_F(ScanDetailTest, UnsafeOrEmptyTaskCodesTouchNoFile) {
    CZrScannedList set;
    CZrList list;
    // The code becomes part of a file name. Separators, "..", a colon and an empty code could lead
    // to another place, so all four calls answer 0.
    for (const wchar_t* code : {L"", L"..", L"..\\..\\Windows\\x", L"a/b", L"a\\b", L"c:d"}) {
        EXPECT_EQ(detail.InsertScanDataToDetailText(code, L"470891562204", 1), 0) << dbtest::U8(code);
        EXPECT_EQ(detail.DelScanDataFromDetailText(code), 0);
        EXPECT_EQ(detail.GetScanDataFromDetailText(code, &set), 0);
        EXPECT_EQ(detail.SelectScanedDpList(code, &list), 0);
    }
    EXPECT_TRUE(dbtest::ReadBytes(Host(L"\\ZRPda\\Modules\\ScanDetail\\task")).empty());
    EXPECT_TRUE(dbtest::ReadBytes(Host(L"\\ZRPda\\Windows\\x")).empty());
}

TEST_F(ScanDetailTest, LabelsOf256BytesOrMoreAreRefused) {
    // The length is stored in one byte, so 255 is the most it can hold. The limit applies to
    // encoded bytes, not characters.
    EXPECT_EQ(detail.InsertScanDataToDetailText(L"T6", std::wstring(255, L'7'), 1), 1);
    EXPECT_EQ(detail.InsertScanDataToDetailText(L"T6", std::wstring(256, L'7'), 1), 0);
    EXPECT_EQ(detail.InsertScanDataToDetailText(L"T6", std::wstring(128, L'北'), 1), 0);  // 256 GBK bytes
    EXPECT_EQ(detail.InsertScanDataToDetailText(L"T6", L"", 1), 0);
    // Just the first record was written: 1 + 255 + 1 bytes.
    EXPECT_EQ(dbtest::ReadBytes(File("T6")).size(), 257u);
}

}  // namespace
