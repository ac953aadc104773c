// CDbLink and the process-wide pair: engine by extension, open failures and
// their notices, repair through a temporary file, the password setting, and
// the handles used from several threads.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "CDbLink.h"
#include "CModuleDA.h"
#include "DbTestSupport.h"
#include "ZrMessageDef.h"
#include "oslayer/dialog.h"
#include "oslayer/message.h"
#include "oslayer/sqlce.h"

namespace {

using dbtest::Host;
namespace fs = std::filesystem;

// The files behind the two process-wide handles, m_BusinessDB and m_BaseDataDB. The tests use the
// paths to prepare, damage or inspect the files around the handles.
const wchar_t* const kBusiness = L"\\ZRPda\\Modules\\ZRBusinessDB.sdf";
const wchar_t* const kBaseData = L"\\ZRPda\\Modules\\ZRBaseDataDB.db3";

// Leaves all messages to the default handling; the tests take the posted ones out of the queue
// themselves.
LRESULT Quiet(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// The frame window that receives DbLink's notices, on the test's thread.
class HandleTest : public dbtest::ComTest {
protected:
    void SetUp() override {
        dbtest::ComTest::SetUp();
        WNDCLASS wc{};
        wc.lpfnWndProc = Quiet;
        wc.lpszClassName = L"DbLinkTestFrame";
        // The result is not checked: this runs for each test, and a class left registered by an
        // earlier one serves just as well. What counts is that the window below exists.
        RegisterClass(&wc);
        frame = CreateWindowEx(0, L"DbLinkTestFrame", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        // Done before any database is opened, so that a notice about a failed open already has a
        // window to go to.
        CDbLink::InitHwnd(frame);
    }
    void TearDown() override {
        // Closes the pair even when a failed ASSERT left the test early, and does so while the
        // frame still exists.
        CModuleDA::CloseDbConnect();
        oslayer::sqlce::ClearInjectedFailures();
        DestroyWindow(frame);
        dbtest::ComTest::TearDown();
    }
    // The WM_MODULE_NOTIFY codes posted so far (taken out of the queue).
    std::vector<WPARAM> Notices() {
        std::vector<WPARAM> codes;
        MSG msg;
        // Limited to one message number, so other messages stay in the queue. Posted messages
        // belong to the thread that made the window, so this works only on the test's own thread.
        while (PeekMessage(&msg, frame, WM_MODULE_NOTIFY, WM_MODULE_NOTIFY, PM_REMOVE)) {
            EXPECT_EQ(msg.lParam, 1);
            codes.push_back(msg.wParam);
        }
        return codes;
    }
    // Leaves a business file with table T and the row (1, 'eins') on disk, and the pair closed. A
    // test that uses it must call InitDbConnect itself before touching the handles. Its ASSERTs
    // leave only this helper, not the test.
    static void MakeBusinessDatabase() {
        CModuleDA::InitDbConnect();
        CModuleDA::OpenDbConnect();
        CModuleDA da;
        da.InitModuleDA(CModuleDA::m_BusinessDB);
        ASSERT_TRUE(da.Execute(L"CREATE TABLE T (ID int, NAME nvarchar(20))"));
        ASSERT_TRUE(da.Execute(L"INSERT INTO T (ID, NAME) VALUES (1, 'eins')"));
        CModuleDA::CloseDbConnect();
    }

    HWND frame = nullptr;
};

TEST_F(HandleTest, EngineFollowsTheExtension) {
    struct Case {
        const wchar_t* path;
        const wchar_t* type;
    } cases[] = {
        {L"\\ZRPda\\Modules\\a.SDF", L"SQLCE"},   {L"\\ZRPda\\Modules\\b.sdf", L"SQLCE"},
        {L"\\ZRPda\\Modules\\c.db3", L"SQLITE"},  {L"\\ZRPda\\Modules\\d.sdf.bak", L"SQLITE"},
        {L"\\ZRPda\\Modules\\e.", L"SQLITE"},
    };
    // The table covers upper and lower case, and a name with two dots, where the last one counts:
    // d.sdf.bak goes to SQLite. A dot with nothing behind it is enough for SQLite as well.
    for (const Case& c : cases) {
        CDbLink db;
        db.SetDBPath(c.path);
        db.SetDBPassword(L"zq");
        ASSERT_TRUE(db.OpenDatabase()) << dbtest::U8(c.path);
        EXPECT_EQ(db.GetConnection()->GetType(), c.type) << dbtest::U8(c.path);
    }
    // Without a dot there is no engine to choose, so the open fails and an error is logged.
    CDbLink nodot;
    nodot.SetDBPath(L"\\ZRPda\\Modules\\nodot");
    EXPECT_FALSE(nodot.OpenDatabase());
    EXPECT_NE(dbtest::LogText().find("[ERROR][Open DB] db url Error"), std::string::npos);
}

TEST_F(HandleTest, SecondOpenLeavesTheConnectionAlone) {
    CDbLink db;
    db.SetDBPath(kBaseData);
    ASSERT_TRUE(db.OpenDatabase());
    CDbConnection* conn = db.GetConnection();
    ASSERT_TRUE(db.OpenDatabase());
    // Pointers to the connection taken before the second open stay good, and the single log line
    // confirms that nothing was opened again.
    EXPECT_EQ(db.GetConnection(), conn);
    EXPECT_EQ(dbtest::Count(dbtest::LogText(), "[DB] open database"), 1u);
}

TEST_F(HandleTest, OverlongPathOrUnsafePasswordIsRefused) {
    CDbLink longPath;
    // The 260 letters alone already fill MAX_PATH, before the folder and the extension are added.
    longPath.SetDBPath(L"\\ZRPda\\Modules\\" + std::wstring(260, L'x') + L".db3");
    EXPECT_FALSE(longPath.OpenDatabase());
    for (const wchar_t* password : {L"a'b", L"a;b", L""}) {
        CDbLink db;
        db.SetDBPath(kBusiness);
        db.SetDBPassword(password);
        // Only the empty password is expected to open; the quote and the semicolon are refused,
        // which gives the two log lines counted below.
        EXPECT_EQ(db.OpenDatabase(), std::wstring(password).empty()) << dbtest::U8(password);
        db.CloseDatabase();
        // The next password starts without a file again. For the refused ones there may be nothing
        // to remove, and fs::remove then simply returns false.
        fs::remove(Host(kBusiness));
    }
    std::string log = dbtest::LogText();
    EXPECT_EQ(dbtest::Count(log, "[ERROR][Open DB] invalid db password"), 2u);
    // The refusal is logged without the password that caused it.
    EXPECT_EQ(log.find("a'b"), std::string::npos);
}

TEST_F(HandleTest, PasswordSettingIsNeverWrittenOut) {
    // Must be set before the pair is made and opened, as the business file is created with it.
    setenv("TERMINAL_DB_PASSWORD", "Kw9-secret", 1);
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    ASSERT_TRUE(CModuleDA::m_BusinessDB->IsOpen());
    CModuleDA da;
    da.InitModuleDA(CModuleDA::m_BusinessDB);
    // A failing statement makes the handles log an error, one of the places where the password
    // could slip out.
    EXPECT_FALSE(da.Execute(L"SELEKT 1"));
    // Closed before the bytes of the file are searched.
    CModuleDA::CloseDbConnect();
    unsetenv("TERMINAL_DB_PASSWORD");
    EXPECT_EQ(dbtest::LogText().find("Kw9-secret"), std::string::npos);
    EXPECT_EQ(dbtest::ReadBytes(Host(kBusiness)).find("Kw9-secret"), std::string::npos);
    CDbLink withDefault;  // "zq" does not open it
    withDefault.SetDBPath(kBusiness);
    withDefault.SetDBPassword(L"zq");
    // The refusal also proves that the file was really created with the setting and not with the
    // default.
    EXPECT_FALSE(withDefault.OpenDatabase());
}

TEST_F(HandleTest, DefaultPasswordOpensExistingFiles) {
    // Creates the file through the pair with no password setting in the environment, so it carries
    // the default one that the separate link uses below.
    MakeBusinessDatabase();
    CDbLink db;
    db.SetDBPath(kBusiness);
    db.SetDBPassword(L"zq");
    EXPECT_TRUE(db.OpenDatabase());
}

TEST_F(HandleTest, FirstOpenFailureIsNoticedOnceThenReported) {
    // Folders where the files should be: neither database can open.
    fs::create_directories(Host(kBusiness));
    // A folder with the name of the file makes the open fail, and it can be taken away later in
    // the test.
    fs::create_directories(Host(kBaseData));
    oslayer::dialog::ClearBoxLog();
    oslayer::dialog::SetAutoAnswer({IDOK, IDCANCEL});
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    // Two databases failed but only one notice was posted, and no box was shown yet.
    EXPECT_EQ(Notices(), std::vector<WPARAM>{DB_OPEN_FAILED});
    EXPECT_TRUE(oslayer::dialog::BoxLog().empty());
    // From the second call on, failures are shown in a box and no longer posted.
    CModuleDA::OpenDbConnect();
    EXPECT_TRUE(Notices().empty());
    // With this folder gone the base data file can be created, so only the business database can
    // still fail in the next call. That is why its box comes second.
    fs::remove(Host(kBaseData));
    CModuleDA::OpenDbConnect();
    EXPECT_TRUE(Notices().empty());
    std::vector<oslayer::dialog::BoxRecord> boxes = oslayer::dialog::BoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, L"基础资料数据库打开失败，请联系推广专员");
    EXPECT_EQ(boxes[1].text, L"业务数据库打开失败，请联系推广专员");
    for (const auto& box : boxes) {
        EXPECT_EQ(box.caption, L"提示");
        EXPECT_EQ(box.type & MB_TYPEMASK, MB_OKCANCEL);
        EXPECT_EQ(box.owner, frame);
    }
    // An empty list takes the prepared answers away again.
    oslayer::dialog::SetAutoAnswer({});
}

TEST_F(HandleTest, CorruptBusinessFileAsksForOneRepair) {
    // The second failed open shows a box; nobody is there to answer it.
    oslayer::dialog::SetAutoAnswer({IDOK, IDOK});
    // 8192 letters are no database, but unlike a missing file they are something the engine finds
    // and cannot open.
    testsupport::WriteHostFile(Host(kBusiness), std::string(8192, 'x'));
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    CModuleDA da;
    da.InitModuleDA(CModuleDA::m_BusinessDB);
    // With the handle not open, Execute and ExecReader return false and do not throw.
    EXPECT_FALSE(da.Execute(L"SELECT 1"));
    CSqlCeDataReader reader;
    EXPECT_FALSE(da.ExecReader(L"SELECT 1", reader));
    CModuleDA::OpenDbConnect();
    // Counted over all the attempts above: two opens, a statement and a reader on the broken file
    // lead to one notice.
    EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(HandleTest, DamageFoundByAStatementAsksOncePerHandle) {
    MakeBusinessDatabase();
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    // The file is sound, so opening it posts nothing; the notice below comes from the statements.
    EXPECT_TRUE(Notices().empty());
    CModuleDA da;
    da.InitModuleDA(CModuleDA::m_BusinessDB);
    // Two rounds with a reader and a statement each make four failures, and still only one request
    // for repair.
    for (int i = 0; i < 2; ++i) {
        oslayer::sqlce::InjectFailure(oslayer::sqlce::Hook::Execute, E_FAIL);
        CSqlCeDataReader reader;
        EXPECT_FALSE(da.ExecReader(L"SELECT ID FROM T", reader));
        oslayer::sqlce::InjectFailure(oslayer::sqlce::Hook::Execute, E_FAIL);
        EXPECT_FALSE(da.Execute(L"DELETE FROM T"));
    }
    EXPECT_EQ(Notices(), std::vector<WPARAM>{STATUS_REPAIR_DB});
    CModuleDA::CloseDbConnect();  // a new handle may ask again
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    oslayer::sqlce::InjectFailure(oslayer::sqlce::Hook::Execute, E_FAIL);
    // da was bound before the close and is not bound again; it reaches the new handle through the
    // slot.
    EXPECT_FALSE(da.Execute(L"DELETE FROM T"));
    EXPECT_EQ(Notices(), std::vector<WPARAM>{STATUS_REPAIR_DB});
}

TEST_F(HandleTest, FailedRepairLeavesTheFileByteForByte) {
    MakeBusinessDatabase();
    std::string before = dbtest::ReadBytes(Host(kBusiness));
    const std::wstring temp = L"\\ZRPda\\Modules\\ZRBusinessDB_Temp.sdf";
    // A file already lying at the temporary path must not get in the way of the repair, nor
    // survive it.
    testsupport::WriteHostFile(Host(temp), "left over from an earlier run");
    // The pair is made but not opened, so the repair works on a file that no handle holds.
    CModuleDA::InitDbConnect();
    oslayer::sqlce::InjectFailure(oslayer::sqlce::Hook::Repair, E_FAIL);
    CModuleDA::m_BusinessDB->RepairDatabase(temp);
    // A failed repair must not cost the user the data that is still readable, so the original is
    // compared byte for byte.
    EXPECT_EQ(dbtest::ReadBytes(Host(kBusiness)), before);
    EXPECT_FALSE(fs::exists(Host(temp)));
    std::string log = dbtest::LogText();
    EXPECT_NE(log.find("[数据库修复] ----------------修复开始----------------------"), std::string::npos);
    EXPECT_NE(log.find("[数据库修复] ----------------修复失败----------------------"), std::string::npos);
    // Failure is logged in place of success, never both.
    EXPECT_EQ(log.find("修复成功"), std::string::npos);
}

TEST_F(HandleTest, RepairReplacesTheFileAndKeepsTheRows) {
    MakeBusinessDatabase();
    const std::wstring temp = L"\\ZRPda\\Modules\\ZRBusinessDB_Temp.sdf";
    CModuleDA::InitDbConnect();
    CModuleDA::m_BusinessDB->RepairDatabase(temp);
    // The temporary file is gone once its content has taken the place of the original.
    EXPECT_FALSE(fs::exists(Host(temp)));
    EXPECT_NE(dbtest::LogText().find("[数据库修复] ----------------修复成功----------------------"), std::string::npos);
    CModuleDA::OpenDbConnect();
    CModuleDA da;
    da.InitModuleDA(CModuleDA::m_BusinessDB);
    CDataReader* r = nullptr;
    ASSERT_TRUE(da.ExecReader(L"SELECT NAME FROM T WHERE ID = 1", &r));
    ASSERT_TRUE(r->Read());
    // Finding the row written by MakeBusinessDatabase shows that the repaired file carries the old
    // data and is not merely a fresh one.
    EXPECT_EQ(da.GetStr(r, 0), L"eins");
}

TEST_F(HandleTest, RepairNeverTouchesTheBaseDataFile) {
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    // Opening creates the file and closing releases it, so the bytes read next are its settled
    // state.
    CModuleDA::CloseDbConnect();
    std::string before = dbtest::ReadBytes(Host(kBaseData));
    ASSERT_FALSE(before.empty());
    CModuleDA::InitDbConnect();
    // The first call names a temporary .sdf file, the second a path without an extension. Between
    // them they log a success and an invalid data source, and neither changes a byte of the SQLite
    // file.
    CModuleDA::m_BaseDataDB->RepairDatabase(L"\\ZRPda\\Modules\\ZRBaseDataDB_Temp.sdf");
    CModuleDA::m_BaseDataDB->RepairDatabase(L"\\ZRPda\\Modules\\nodot");
    EXPECT_EQ(dbtest::ReadBytes(Host(kBaseData)), before);
    std::string log = dbtest::LogText();
    EXPECT_NE(log.find("[数据库修复] ----------------修复成功----------------------"), std::string::npos);
    EXPECT_NE(log.find("[数据库修复] ----------------无效的数据源----------------------"), std::string::npos);
}

TEST_F(HandleTest, ClosingNothingWritesNothing) {
    // SetUp makes no handles, so there is nothing to close, and the call must not log a close that
    // did not happen.
    CModuleDA::CloseDbConnect();
    EXPECT_EQ(dbtest::LogText().find("CloseDbConnect"), std::string::npos);
}

TEST_F(HandleTest, BoundObjectsFollowTheirSlotAcrossCloseAndReopen) {
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    CModuleDA da;
    // Binds da to the slot and not to the handle in it now. That is what lets the same object fail
    // cleanly after the close and work again after the reopen.
    da.InitModuleDA(CModuleDA::m_BaseDataDB);
    ASSERT_TRUE(da.Execute(L"CREATE TABLE T (ID int)"));
    CModuleDA::CloseDbConnect();
    EXPECT_FALSE(da.Execute(L"INSERT INTO T VALUES (1)"));  // a closed slot reads as not open
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    EXPECT_TRUE(da.Execute(L"INSERT INTO T VALUES (2)"));
    // Only the 2 is there: the insert made while the slot was empty was refused and not saved up
    // for later.
    EXPECT_EQ(dbtest::Sqlite3(Host(kBaseData), "SELECT ID FROM T;"), "2\n");
}

// Statements, readers and transactions of both databases from two threads at
// once, with the pair closed and reopened in between.
TEST_F(HandleTest, ProcessWideConnectionsFromTwoThreads) {
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    {
        CModuleDA setup;
        setup.InitModuleDA(CModuleDA::m_BusinessDB);
        ASSERT_TRUE(setup.Execute(L"CREATE TABLE Q (ID int, W int)"));
        setup.InitModuleDA(CModuleDA::m_BaseDataDB);
        ASSERT_TRUE(setup.Execute(L"CREATE TABLE Q (ID int, W int)"));
    }
    constexpr int kRows = 150;
    std::atomic<int> readFailures{0};
    auto worker = [&](int who) {
        // COM is set up per thread, so each worker does it for itself before its first statement.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CModuleDA business, base;
        business.InitModuleDA(CModuleDA::m_BusinessDB);
        base.InitModuleDA(CModuleDA::m_BaseDataDB);
        for (int i = 0; i < kRows; ++i) {
            // Even numbers go to the base data and odd ones to the business database, which gives
            // each thread 75 rows in both.
            CModuleDA& da = i % 2 ? business : base;
            // Multiples of 10 are even, so the explicit transactions all run on the base data
            // handle, 15 per thread.
            if (i % 10 == 0) {
                // A transaction keeps the other thread out until it ends.
                ASSERT_TRUE(da.BeginTransaction());
                ASSERT_TRUE(da.Execute(L"INSERT INTO Q (ID, W) VALUES (" + std::to_wstring(i) + L", " +
                                       std::to_wstring(who) + L")"));
                da.CommitTransaction();
            } else {
                ASSERT_TRUE(da.Execute(L"INSERT INTO Q (ID, W) VALUES (" + std::to_wstring(i) + L", " +
                                       std::to_wstring(who) + L")"));
            }
            CDataReader* r = nullptr;
            // Counts only this thread's rows, right after its own insert and while the other
            // thread uses the same handle. A failed query and a missing row both count as a
            // failure; the Read is skipped when there is no reader.
            if (!da.ExecReader(L"SELECT COUNT(*) FROM Q WHERE W = " + std::to_wstring(who), &r) || !r->Read())
                ++readFailures;
        }
        CoUninitialize();
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    EXPECT_EQ(readFailures.load(), 0);
    CModuleDA check;
    for (CDbLink* db : {CModuleDA::m_BusinessDB, CModuleDA::m_BaseDataDB}) {
        check.InitModuleDA(db);
        CDataReader* r = nullptr;
        ASSERT_TRUE(check.ExecReader(L"SELECT COUNT(*) FROM Q", &r));
        ASSERT_TRUE(r->Read());
        EXPECT_EQ(r->GetInt(0), kRows);  // 75 rows per thread and database
    }

    // One thread closes and reopens the pair while the other keeps working.
    std::atomic<bool> stop{false};
    std::thread user([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CModuleDA da;
        da.InitModuleDA(CModuleDA::m_BaseDataDB);
        while (!stop) {
            CDataReader* r = nullptr;
            // No result is checked. ExecReader may fail while the pair is closed, and a reader
            // caught by a close ends its loop because Read then returns false. The point is that
            // neither thread hangs or crashes.
            if (da.ExecReader(L"SELECT ID FROM Q", &r))
                while (r->Read()) r->GetInt(0);
        }
        CoUninitialize();
    });
    for (int i = 0; i < 5; ++i) {
        CModuleDA::CloseDbConnect();
        CModuleDA::InitDbConnect();
        CModuleDA::OpenDbConnect();
    }
    // Set only after the last reopen, so the other thread stays busy through all five rounds.
    stop = true;
    user.join();
}

}  // namespace

namespace {

TEST_F(HandleTest, CloseWaitsForAnotherThreadsTransactionToEnd) {
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    CModuleDA da;
    da.InitModuleDA(CModuleDA::m_BaseDataDB);
    ASSERT_TRUE(da.Execute(L"CREATE TABLE T (ID int)"));
    std::atomic<bool> begun{false}, closed{false};
    std::thread owner([&] {
        CModuleDA mine;
        mine.InitModuleDA(CModuleDA::m_BaseDataDB);
        ASSERT_TRUE(mine.BeginTransaction());
        // Raised only once the transaction is running, so the closer cannot start before there is
        // something to wait for.
        begun = true;
        while (!closed) {
            // The closer has emptied the slot and now waits for this
            // transaction: its end must still reach the handle.
            if (CModuleDA::m_BaseDataDB == nullptr) break;
            std::this_thread::yield();
        }
        // The slot may be empty by now. The commit has to find the handle on which the transaction
        // began, or the closer would wait forever.
        mine.CommitTransaction();
    });
    while (!begun) std::this_thread::yield();
    std::thread closer([&] {
        CModuleDA::CloseDbConnect();
        closed = true;
    });
    // If the close did not wait correctly, or the commit never reached the handle, the test would
    // hang here or fail in the owner.
    closer.join();
    owner.join();
    EXPECT_TRUE(closed);
}

TEST_F(HandleTest, ReaderOutlivingItsHandleReadsNothing) {
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    CModuleDA da;
    da.InitModuleDA(CModuleDA::m_BaseDataDB);
    ASSERT_TRUE(da.Execute(L"CREATE TABLE T (ID int)"));
    ASSERT_TRUE(da.Execute(L"INSERT INTO T VALUES (1)"));
    ASSERT_TRUE(da.Execute(L"INSERT INTO T VALUES (2)"));
    CDataReader* r = nullptr;
    ASSERT_TRUE(da.ExecReader(L"SELECT ID FROM T ORDER BY ID", &r));
    ASSERT_TRUE(r->Read());
    // One row of two has been read, so the false below is due to the close and not to the end of
    // the data.
    CModuleDA::CloseDbConnect();
    // r is still used after its handle is gone, so the reader object has to outlive the handle and
    // know that it is closed.
    EXPECT_FALSE(r->Read());
    // The default 0, not the 1 of the row it last stood on.
    EXPECT_EQ(r->GetInt(0), 0);
}

TEST_F(HandleTest, ReaderOfOneThreadSurvivesStatementsOfAnother) {
    CModuleDA::InitDbConnect();
    CModuleDA::OpenDbConnect();
    CModuleDA da;
    da.InitModuleDA(CModuleDA::m_BusinessDB);
    ASSERT_TRUE(da.Execute(L"CREATE TABLE T (ID int)"));
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(da.Execute(L"INSERT INTO T (ID) VALUES (" + std::to_wstring(i) + L")"));
    CDataReader* r = nullptr;
    ASSERT_TRUE(da.ExecReader(L"SELECT ID FROM T ORDER BY ID", &r));
    ASSERT_TRUE(r->Read());
    // On the same thread a new statement would take over the command and end the reader. Another
    // thread has a command of its own, so r must keep its place.
    std::thread other([] {
        CModuleDA mine;
        mine.InitModuleDA(CModuleDA::m_BusinessDB);
        // No row has ID 9, so the statement runs in full without changing what r is reading.
        EXPECT_TRUE(mine.Execute(L"UPDATE T SET ID = ID WHERE ID = 9"));
        CDataReader* own = nullptr;
        EXPECT_TRUE(mine.ExecReader(L"SELECT COUNT(*) FROM T", &own));
    });
    other.join();
    // Row 1 was taken before the other thread ran; the reader goes on with 2 and does not start
    // over.
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetInt(0), 2);
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetInt(0), 3);
}

TEST_F(HandleTest, CountersArePostedToTheFrame) {
    // Both calls are static and need no open database, only the window given to InitHwnd.
    CDbLink::UpdateUnSendCount(L"T_PDA_UNSENDSCANDATA", 7);
    CDbLink::AddUnSendCount(L"T_PDA_UNSENDSCANDATA");
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, frame, WM_TITLE_COUNTER, WM_TITLE_COUNTER, PM_REMOVE));
    // wParam carries a pointer to the table name, which must still be valid when the message is
    // taken out, after the posting call has returned.
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(msg.wParam), L"T_PDA_UNSENDSCANDATA");
    EXPECT_EQ(msg.lParam, 7);
    ASSERT_TRUE(PeekMessage(&msg, frame, WM_TITLE_COUNTER_INC, WM_TITLE_COUNTER_INC, PM_REMOVE));
    // This message carries the step to add, not a new total like the one before.
    EXPECT_EQ(msg.lParam, 1);
}

TEST_F(HandleTest, ExcutSqlRunsItsStatement) {
    CDbLink db;
    db.SetDBPath(kBaseData);
    std::wstring create = L"CREATE TABLE T (ID int)";
    // The return value is 1 for success and 0 for failure, and no failure throws: neither the
    // closed handle nor the table that already exists.
    EXPECT_EQ(db.ExcutSql(create), 0);  // not open
    ASSERT_TRUE(db.OpenDatabase());
    EXPECT_EQ(db.ExcutSql(create), 1);
    EXPECT_EQ(db.ExcutSql(create), 0);  // exists already
    db.execWSQL(L"INSERT INTO T VALUES (1)");
    db.execSQL("INSERT INTO T VALUES (2)");
    // Closed before the file is read by its host path. The count of 2 covers the wide and the
    // narrow variant, one row each.
    db.CloseDatabase();
    EXPECT_EQ(dbtest::Sqlite3(Host(kBaseData), "SELECT COUNT(*) FROM T;"), "2\n");
}

TEST_F(HandleTest, CreateAndCompactThroughTheEngine) {
    CDbLink db;
    db.SetDBPath(L"\\ZRPda\\Modules\\made.sdf");
    db.SetDBPassword(L"zq");
    // Creates the file only; the link still has to be opened before it takes statements.
    EXPECT_TRUE(db.CreateDB());
    EXPECT_TRUE(fs::exists(Host(L"\\ZRPda\\Modules\\made.sdf")));
    ASSERT_TRUE(db.OpenDatabase());
    std::wstring sql = L"CREATE TABLE T (ID int)";
    ASSERT_EQ(db.ExcutSql(sql), 1);
    sql = L"INSERT INTO T (ID) VALUES (5)";
    ASSERT_EQ(db.ExcutSql(sql), 1);
    // The link is closed before compacting and opened again afterwards, as the file is rebuilt by
    // way of the temporary one.
    db.CloseDatabase();
    db.CompactDatabase(L"\\ZRPda\\Modules\\made_Temp.sdf");
    EXPECT_FALSE(fs::exists(Host(L"\\ZRPda\\Modules\\made_Temp.sdf")));
    std::string log = dbtest::LogText();
    EXPECT_NE(log.find("[创建数据库] ----------------创建成功----------------------"), std::string::npos);
    EXPECT_NE(log.find("[压缩数据库] ----------------压缩成功----------------------"), std::string::npos);
    ASSERT_TRUE(db.OpenDatabase());
    CModuleDA da;
    // A link outside the process-wide pair can be bound as well.
    da.InitModuleDA(&db);
    CDataReader* r = nullptr;
    ASSERT_TRUE(da.ExecReader(L"SELECT ID FROM T", &r));
    ASSERT_TRUE(r->Read());
    // The row was written before compacting, so the data came through it.
    EXPECT_EQ(r->GetInt(0), 5);
}

}  // namespace

// Lines of the handles, module data access and schema steps follow the log
// level: INFO up to 2, ERROR up to 3.
TEST_F(HandleTest, LinesFollowTheLogLevelGates) {
    struct Case {
        LONG level;
        bool info, error;
    } cases[] = {{2, true, true}, {3, false, true}, {4, false, false}};
    // The failing statement gives the ERROR line and the close gives the INFO line. Level 2 lets
    // both through, 3 only the error, and 4 neither.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        CLogger::nLogLevel = c.level;
        CModuleDA::InitDbConnect();
        CModuleDA::OpenDbConnect();
        CModuleDA da;
        da.InitModuleDA(CModuleDA::m_BaseDataDB);
        EXPECT_FALSE(da.Execute(L"SELEKT 1"));
        CModuleDA::CloseDbConnect();
        // Set back before the checks, so that the tests that follow log everything again.
        CLogger::nLogLevel = 0;
        std::string log = dbtest::LogText();
        EXPECT_EQ(log.find("[INFO ][CloseDbConnect]") != std::string::npos, c.info);
        EXPECT_EQ(log.find("[ERROR]") != std::string::npos, c.error);
        // The paths are collected first and removed afterwards, as the iterator need not cope with
        // files vanishing under it. Without the removal, the lines of one level would still be
        // found in the next round.
        std::vector<fs::path> logs;
        for (const auto& e : fs::recursive_directory_iterator(testsupport::DeviceRoot()))
            if (e.path().extension() == ".zrlg") logs.push_back(e.path());
        for (const auto& file : logs) fs::remove(file);
    }
}
