// Opening a data source: password, missing and damaged files, properties.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "oledb_client.h"
#include "oslayer/files.h"
#include "testsupport/device_root.h"

using namespace sqlcetest;

namespace {

// Checks how the provider opens a database file and what it reports when it refuses. The tests
// build a file with NewDatabase or FilledDatabase, sometimes spoil it on the host side through
// Host, then call OpenDataSource and compare the HRESULT and often the error text. The source
// pointer is still used after a failed open, because the error information is read from that same
// object. The last test skips the helper and drives the property and initialize interfaces
// directly, where the order of calls decides the result.
std::string Host(const std::wstring& path) { return oslayer::files::HostPath(path); }

// Overwrites bytes of the file at `offset`.
void Scribble(const std::wstring& path, long offset, size_t count, char byte) {
    // Opening for both input and output keeps the existing contents, so the bytes outside the
    // written range survive. Output mode alone would truncate the file.
    std::fstream f(Host(path), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    std::string junk(count, byte);
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// A database with enough rows to span many pages.
std::wstring FilledDatabase() {
    std::wstring path = NewDatabase();
    Client db;
    EXPECT_EQ(S_OK, db.Open(path));
    EXPECT_EQ(S_OK, db.Exec(L"CREATE TABLE t (id int PRIMARY KEY, body nvarchar(1000))"));
    Ptr<ITransactionLocal> tx = db.Transactions();
    // One transaction spans all the inserts, so they are committed together instead of one by one.
    EXPECT_EQ(S_OK, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
    // 200 rows of 1000 characters make at least 200,000 bytes of text, which carries the file well
    // past offset 82,020, where the damage test writes.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(S_OK, db.Exec(L"INSERT INTO t VALUES (" + std::to_wstring(i) + L", '" + std::wstring(1000, L'x') + L"')"));
    EXPECT_EQ(S_OK, tx->Commit(FALSE, XACTTC_SYNC, 0));
    return path;
}

TEST(OpenDataSource, RightPasswordOpensWrongPasswordLeavesItClosed) {
    ComScope com;
    std::wstring path = NewDatabase(L"Pw.sdf", L"Secret-Pass-123");
    Client good;
    EXPECT_EQ(S_OK, good.Open(path, L"Secret-Pass-123"));

    Ptr<IDBInitialize> source;
    // The password differs from the right one only in letter case, so this also pins down that the
    // comparison is case-sensitive.
    EXPECT_EQ(DB_SEC_E_AUTH_FAILED, OpenDataSource(path, L"secret-pass-123", source));
    EXPECT_NE(std::wstring::npos, ErrorText(source.get(), IID_IDBInitialize).find(L"password"));
    // The object exists and answers QueryInterface after the failed open, but it stays
    // uninitialized, so creating a session on it must fail.
    Ptr<IDBCreateSession> sessions = source.As<IDBCreateSession>(IID_IDBCreateSession);
    Ptr<IUnknown> session;
    EXPECT_EQ(E_UNEXPECTED, sessions->CreateSession(nullptr, IID_IUnknown, session.out()));
}

TEST(OpenDataSource, FileKeepsOnlyASaltedHashOfThePassword) {
    ComScope com;
    std::wstring a = NewDatabase(L"A.sdf", L"Secret-Pass-123");
    std::wstring b = NewDatabase(L"B.sdf", L"Secret-Pass-123");
    std::string bytesA = testsupport::ReadHostFile(Host(a));
    EXPECT_EQ(std::string::npos, bytesA.find("Secret-Pass-123"));
    // Same password, different salt: the two records differ.
    auto record = [](const std::wstring& path) {
        // Reads the stored record with the sqlite3 command line tool, bypassing the provider. If
        // the tool cannot run, the output is empty and the 65-character check below fails.
        std::string command = "sqlite3 '" + Host(path) + "' \"SELECT value FROM __sqlce_meta WHERE name='hash'\"";
        FILE* p = popen(command.c_str(), "r");
        std::string out;
        char buf[256];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        if (p) pclose(p);
        return out;
    };
    std::string hashA = record(a), hashB = record(b);
    EXPECT_EQ(65u, hashA.size());  // 64 hex digits and the line end
    EXPECT_NE(hashA, hashB);
}

TEST(OpenDataSource, MissingFileIsNotCreated) {
    ComScope com;
    Ptr<IDBInitialize> source;
    // The macro wraps the Win32 code in a failure HRESULT: 2 becomes 0x80070002.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), OpenDataSource(L"\\ZRPda\\Modules\\None.sdf", kPassword, source));
    EXPECT_FALSE(std::ifstream(Host(L"\\ZRPda\\Modules\\None.sdf")).good());
}

TEST(OpenDataSource, DamagedFilesGiveEFail) {
    ComScope com;
    struct Damage {
        const char* what;
        long offset;
        size_t count;
    };
    // The first case wipes the 100-byte SQLite file header. The second starts at 4096 * 20 + 100 =
    // 82,020 and leaves the header intact, so the open itself has to look beyond the header to
    // notice it.
    const Damage cases[] = {
        {"header", 0, 100},
        {"a page in the middle", 4096 * 20 + 100, 2000},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        // Each case needs a fresh database, since the previous one was ruined.
        std::wstring path = FilledDatabase();
        Scribble(path, d.offset, d.count, '\x5A');
        Ptr<IDBInitialize> source;
        EXPECT_EQ(E_FAIL, OpenDataSource(path, kPassword, source));
        EXPECT_FALSE(ErrorText(source.get(), IID_IDBInitialize).empty());
        DeleteFile(path.c_str());
    }
}

TEST(OpenDataSource, ASqliteFileThatIsNotOursIsRefused) {
    ComScope com;
    std::string host = Host(L"\\ZRPda\\Modules\\Plain.sdf");
    // Produces a valid SQLite database that the provider did not create, so being readable by
    // SQLite is not enough to be accepted.
    ASSERT_EQ(0, system(("sqlite3 '" + host + "' 'CREATE TABLE x (a int)'").c_str()));
    Ptr<IDBInitialize> source;
    EXPECT_EQ(E_FAIL, OpenDataSource(L"\\ZRPda\\Modules\\Plain.sdf", kPassword, source));
}

TEST(OpenDataSource, InjectedOpenFailure) {
    ComScope com;
    std::wstring path = NewDatabase();
    // Armed after NewDatabase, so the failure is still pending when OpenDataSource runs.
    oslayer::sqlce::InjectFailure(oslayer::sqlce::Hook::Open, DB_E_TABLEINUSE);
    Ptr<IDBInitialize> source;
    EXPECT_EQ(DB_E_TABLEINUSE, OpenDataSource(path, kPassword, source));
    EXPECT_EQ(L"injected failure", ErrorText(source.get(), IID_IDBInitialize));
    // One shot: the next open works.
    Client db;
    EXPECT_EQ(S_OK, db.Open(path));
}

TEST(OpenDataSource, PropertyStatuses) {
    ComScope com;
    std::wstring path = NewDatabase();
    Ptr<IDBProperties> properties;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SQLSERVERCE, nullptr, CLSCTX_INPROC_SERVER, IID_IDBProperties,
                                     properties.outVoid()));
    DBPROP p[3] = {};
    p[0].dwPropertyID = DBPROP_INIT_DATASOURCE;
    p[0].vValue.vt = VT_I4;  // wrong type
    p[1].dwPropertyID = 9999;  // unknown
    p[2].dwPropertyID = DBPROP_INIT_DATASOURCE;
    p[2].vValue.vt = VT_BSTR;
    p[2].vValue.bstrVal = Bstr(path);
    // One good property among three gives the success code DB_S_ERRORSOCCURRED; the set of the two
    // bad ones alone gives the failure code DB_E_ERRORSOCCURRED. The caller has to read dwStatus
    // to learn which entry was refused.
    DBPROPSET set{p, 3, DBPROPSET_DBINIT};
    EXPECT_EQ(DB_S_ERRORSOCCURRED, properties->SetProperties(1, &set));
    EXPECT_EQ(DBPROPSTATUS_BADVALUE, p[0].dwStatus);
    EXPECT_EQ(DBPROPSTATUS_NOTSUPPORTED, p[1].dwStatus);
    EXPECT_EQ(DBPROPSTATUS_OK, p[2].dwStatus);
    DBPROPSET onlyBad{p, 2, DBPROPSET_DBINIT};
    EXPECT_EQ(DB_E_ERRORSOCCURRED, properties->SetProperties(1, &onlyBad));

    DBPROP password{};
    password.dwPropertyID = DBPROP_SSCE_DBPASSWORD;
    password.vValue.vt = VT_BSTR;
    password.vValue.bstrVal = Bstr(kPassword);
    DBPROPSET ssce{&password, 1, DBPROPSET_SSCE_DBINIT};
    EXPECT_EQ(S_OK, properties->SetProperties(1, &ssce));

    Ptr<IDBInitialize> init = properties.As<IDBInitialize>(IID_IDBInitialize);
    EXPECT_EQ(S_OK, init->Initialize());
    EXPECT_EQ(DB_E_ALREADYINITIALIZED, init->Initialize());
    // The same property set was accepted before Initialize. Once the source is initialized, the
    // password can no longer be changed.
    EXPECT_EQ(DB_E_ERRORSOCCURRED, properties->SetProperties(1, &ssce));
    EXPECT_EQ(DBPROPSTATUS_NOTSETTABLE, password.dwStatus);

    // Uninitialize waits for the sessions to go.
    Ptr<IUnknown> session;
    ASSERT_EQ(S_OK, init.As<IDBCreateSession>(IID_IDBCreateSession)->CreateSession(nullptr, IID_IUnknown, session.out()));
    EXPECT_EQ(DB_E_OBJECTOPEN, init->Uninitialize());
    session.Reset();
    EXPECT_EQ(S_OK, init->Uninitialize());
    // The BSTRs belong to the test, so it frees them itself.
    VariantClear(&p[2].vValue);
    VariantClear(&password.vValue);
}

}  // namespace
