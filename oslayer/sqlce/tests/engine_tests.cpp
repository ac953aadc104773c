// The engine object: create, compact and repair through connection texts.
#include <gtest/gtest.h>

#include <fstream>

#include "oledb_client.h"
#include "oslayer/files.h"
#include "testsupport/device_root.h"

using namespace sqlcetest;

namespace {

// Drives the engine object through create, compact and repair and checks the files it leaves
// behind. Results are looked at from two sides: through the OLE DB client, and on the host with
// file reads and the sqlite3 command, which don't go through the provider. The fixture turns paths
// and passwords into connection texts, and Filled supplies a table with a known number of rows.
// Tests then run an operation from that file to the temp path, some after overwriting bytes in the
// source, and check what survived and that the source is unchanged.
std::string Host(const std::wstring& path) { return oslayer::files::HostPath(path); }
// Tries to open the file for reading, so a file that can't be read counts as absent.
bool Exists(const std::wstring& path) { return std::ifstream(Host(path)).good(); }

// Runs the command through the shell and returns its output with the final newline, which is why
// expected texts end in \n. Error output is merged in, so a failed query shows up in the
// comparison. The SQL sits inside double quotes: it may hold single quotes but no double ones.
std::wstring Sqlite3(const std::wstring& path, const std::string& sql) {
    std::string command = "sqlite3 '" + Host(path) + "' \"" + sql + "\" 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return std::wstring(out.begin(), out.end());
}

class Engine : public ::testing::Test {
protected:
    // Repair and compaction connection texts, as database maintenance writes them.
    HRESULT Repair(const std::wstring& from, const std::wstring& to, const std::wstring& password = kPassword) {
        // The one password goes into both texts, and both ask for exclusive mode. The strings
        // belong to the caller and are freed after the call, whatever it returned.
        BSTR a = Bstr(ConnectionText(from, password, true)), b = Bstr(ConnectionText(to, password, true));
        HRESULT hr = engine->Repair(a, b, REPAIROPTION_RECOVERCORRUPTED);
        SysFreeString(a);
        SysFreeString(b);
        return hr;
    }
    // The source is opened with kPassword in each case; only the password of the copy can differ.
    HRESULT Compact(const std::wstring& from, const std::wstring& to, const std::wstring& toPassword = kPassword) {
        BSTR a = Bstr(ConnectionText(from, kPassword, true)), b = Bstr(ConnectionText(to, toPassword, true));
        HRESULT hr = engine->CompactDatabase(a, b);
        SysFreeString(a);
        SysFreeString(b);
        return hr;
    }
    // Creates a table with ids 0 to rows - 1 and returns its path. The client is local, so session
    // and data source are released before the caller touches the file.
    std::wstring Filled(int rows) {
        std::wstring path = NewDatabase(L"ZRBusinessDB.sdf");
        Client db;
        EXPECT_EQ(S_OK, db.Open(path));
        EXPECT_EQ(S_OK, db.Exec(L"CREATE TABLE t (id int PRIMARY KEY, code nvarchar(20), body nvarchar(1000))"));
        EXPECT_EQ(S_OK, db.Exec(L"CREATE INDEX t_code ON t(code)"));
        Ptr<ITransactionLocal> tx = db.Transactions();
        // One transaction covers the inserts, since Exec creates its commands from this same
        // session.
        EXPECT_EQ(S_OK, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
        for (int i = 0; i < rows; ++i)
            EXPECT_EQ(S_OK, db.Exec(L"INSERT INTO t VALUES (?, ?, ?)",
                                    {Scalar(DBTYPE_I4, int32_t(i)), Text(std::to_wstring(i).c_str()),
                                     Text(std::wstring(1000, L'b').c_str())}));
        EXPECT_EQ(S_OK, tx->Commit(FALSE, XACTTC_SYNC, 0));
        return path;
    }

    ComScope com;
    // The qualification is needed: inside this class, plain Engine means the fixture and not the
    // helper function.
    Ptr<ISSCEEngine> engine = sqlcetest::Engine();
    const std::wstring temp = L"\\ZRPda\\Modules\\ZRBusinessDB_Temp.sdf";
};

TEST_F(Engine, CreateMarksTheFileAsOurs) {
    std::wstring path = NewDatabase();
    EXPECT_EQ(L"1397834565\n", Sqlite3(path, "PRAGMA application_id"));
    EXPECT_EQ(L"format\nhash\niterations\nkdf\nsalt\n", Sqlite3(path, "SELECT name FROM __sqlce_meta ORDER BY name"));
    EXPECT_EQ(L"ok\n", Sqlite3(path, "PRAGMA integrity_check"));
}

TEST_F(Engine, CreateRefusesAnExistingFile) {
    std::wstring path = NewDatabase();
    // The whole file is compared before and after, because a refused create must not change a
    // byte.
    std::string before = testsupport::ReadHostFile(Host(path));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), CreateDatabase(path));
    EXPECT_EQ(before, testsupport::ReadHostFile(Host(path)));
}

TEST_F(Engine, ConnectionTexts) {
    struct Case {
        const wchar_t* text;
        HRESULT hr;
    };
    // Accepted: any letter case, spaces around '=' and ';', an unquoted path, no password.
    // Refused: no data source, an unknown key, an unclosed quote, text after a closing quote
    // ('a'b'), an unknown mode. Each text with a path names its own file, since an existing one
    // would be refused.
    const Case cases[] = {
        {L"Data Source='\\ZRPda\\Modules\\A.sdf'; SSCE:Database Password='zq';", S_OK},
        {L"data source = '\\ZRPda\\Modules\\B.sdf' ; ssce:database password = 'zq' ;ssce: mode=Exclusive;", S_OK},
        {L"Data Source=\\ZRPda\\Modules\\C.sdf", S_OK},
        {L"SSCE:Database Password='zq';", E_INVALIDARG},
        {L"Data Source='\\ZRPda\\Modules\\D.sdf'; Color='red';", E_INVALIDARG},
        {L"Data Source='\\ZRPda\\Modules\\E.sdf", E_INVALIDARG},
        {L"Data Source='\\ZRPda\\Modules\\F.sdf'; SSCE:Database Password='a'b';", E_INVALIDARG},
        {L"Data Source='\\ZRPda\\Modules\\G.sdf'; ssce: mode=Sideways;", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        BSTR text = Bstr(c.text);
        EXPECT_EQ(c.hr, engine->CreateDatabase(text)) << std::string(c.text, c.text + wcslen(c.text));
        SysFreeString(text);
    }
    EXPECT_FALSE(Exists(L"\\ZRPda\\Modules\\D.sdf"));
    EXPECT_FALSE(Exists(L"\\ZRPda\\Modules\\F.sdf"));
}

TEST_F(Engine, CompactKeepsDataAndCanChangeThePassword) {
    std::wstring path = Filled(50);
    ASSERT_EQ(S_OK, Compact(path, temp, L"new-password"));
    // The source still opens with its old password, so compaction left it usable as it was.
    Client old;
    ASSERT_EQ(S_OK, old.Open(path));
    Client copy;
    ASSERT_EQ(S_OK, copy.Open(temp, L"new-password"));
    Result r = copy.Query(L"SELECT COUNT(*) FROM t");
    ASSERT_EQ(1u, r.rows.size());
    EXPECT_EQ(50, r.Get<int32_t>(0, 0));
    copy.Close();
    Ptr<IDBInitialize> wrong;
    // The copy took the new password, so the old one no longer opens it.
    EXPECT_EQ(DB_SEC_E_AUTH_FAILED, OpenDataSource(temp, kPassword, wrong));
    // The destination must not exist yet.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), Compact(path, temp));
}

TEST_F(Engine, RepairOfAHealthyFileKeepsEverything) {
    std::wstring path = Filled(30);
    ASSERT_EQ(S_OK, Repair(path, temp));
    EXPECT_EQ(L"30\n", Sqlite3(temp, "SELECT COUNT(*) FROM t"));
    EXPECT_EQ(L"t_code\n", Sqlite3(temp, "SELECT name FROM sqlite_master WHERE type='index' AND name='t_code'"));
    Client copy;
    EXPECT_EQ(S_OK, copy.Open(temp));
}

TEST_F(Engine, RepairRecoversTheReadableRowsOfADamagedFile) {
    std::wstring path = Filled(300);
    // Damage one leaf page of the table somewhere in the middle.
    {
        // Opening for both input and output keeps the existing content, so the write replaces
        // bytes in place. The enclosing block closes the stream, and so flushes it, before the
        // engine opens the file.
        std::fstream f(Host(path), std::ios::in | std::ios::out | std::ios::binary);
        // Starts at byte 164040 and writes 3000 bytes, up to 167040. That ends before 4096 * 41 =
        // 167936, so one 4096-byte stretch is hit.
        f.seekp(4096 * 40 + 200);
        std::string junk(3000, '\x7F');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    Ptr<IDBInitialize> damaged;
    ASSERT_EQ(E_FAIL, OpenDataSource(path, kPassword, damaged));
    std::string original = testsupport::ReadHostFile(Host(path));

    ASSERT_EQ(S_OK, Repair(path, temp));
    EXPECT_EQ(original, testsupport::ReadHostFile(Host(path)));
    Client copy;
    ASSERT_EQ(S_OK, copy.Open(temp));
    Result r = copy.Query(L"SELECT COUNT(*) FROM t");
    ASSERT_EQ(1u, r.rows.size());
    int kept = r.Get<int32_t>(0, 0);
    // How many rows are lost depends on how they fall on pages, so the test sets bounds: some rows
    // must be gone, but more than 100 must remain.
    EXPECT_GT(kept, 100);
    EXPECT_LT(kept, 300);
    EXPECT_EQ(L"ok\n", Sqlite3(temp, "PRAGMA integrity_check"));
}

TEST_F(Engine, RepairThatCannotReadTheFileLeavesNothingBehind) {
    std::wstring path = Filled(5);
    {
        std::fstream f(Host(path), std::ios::in | std::ios::out | std::ios::binary);
        std::string junk(4096, '\x01');
        // No seek comes first, so this overwrites the first 4096 bytes, the start of the file, and
        // not just some rows.
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    std::string original = testsupport::ReadHostFile(Host(path));
    EXPECT_TRUE(FAILED(Repair(path, temp)));
    EXPECT_FALSE(Exists(temp));
    EXPECT_EQ(original, testsupport::ReadHostFile(Host(path)));
    // No temporary file is left in the folder either.
    std::string folder = Host(L"\\ZRPda\\Modules");
    std::string listing;
    FILE* p = popen(("ls '" + folder + "'").c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) listing += buf;
    if (p) pclose(p);
    EXPECT_EQ(std::string::npos, listing.find(".tmp-"));
}

TEST_F(Engine, RepairChecksThePassword) {
    std::wstring path = Filled(5);
    EXPECT_EQ(DB_SEC_E_AUTH_FAILED, Repair(path, temp, L"wrong"));
    EXPECT_FALSE(Exists(temp));
}

TEST_F(Engine, InjectedRepairFailureAndTheErrorCollection) {
    std::wstring path = Filled(5);
    // The failure is used up by one repair: the Repair call at the end of this test succeeds
    // without any reset.
    oslayer::sqlce::InjectFailure(oslayer::sqlce::Hook::Repair, E_OUTOFMEMORY);
    EXPECT_EQ(E_OUTOFMEMORY, Repair(path, temp));
    EXPECT_FALSE(Exists(temp));

    Ptr<ISSCEError> errors;
    // This object is created apart from the engine and still sees the engine's failure, so the
    // collection isn't tied to one engine object.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SSCEError, nullptr, CLSCTX_INPROC_SERVER, IID_ISSCEError, errors.outVoid()));
    LONG count = 0;
    ASSERT_EQ(S_OK, errors->get_Count(&count));
    ASSERT_EQ(1, count);
    HRESULT hr = S_OK;
    BSTR text = nullptr;
    ASSERT_EQ(S_OK, errors->GetRecord(0, &hr, &text));
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    EXPECT_EQ(std::wstring(L"injected failure"), text);
    SysFreeString(text);
    // The same description must also reach the thread's error object, the other way a caller can
    // ask for it.
    EXPECT_EQ(L"injected failure", ErrorText(engine.get(), IID_ISSCEEngine));

    // The next repair is a real one again and clears the collection.
    EXPECT_EQ(S_OK, Repair(path, temp));
    errors->get_Count(&count);
    EXPECT_EQ(0, count);
}

}  // namespace
