// Rowsets, accessors and the reference counts that tie the objects together.
#include <gtest/gtest.h>

#include <thread>

#include "oledb_client.h"

using namespace sqlcetest;

namespace {

// Exercises forward-only rowsets, their accessors and the lifetime of the COM objects behind them.
// The fixture opens a database with two rows, runs an ordered SELECT and creates one accessor,
// whose handle the tests pass to GetData. Data moves in a fixed cycle: GetNextRows yields row
// handles, GetData copies a row into a buffer laid out by the accessor, and ReleaseRows gives the
// handles back before the next fetch. The reference count and thread tests do not use the fixture
// and build their own chain from data source to session to command.
class Rowsets : public ::testing::Test {
protected:
    void SetUp() override {
        path = NewDatabase();
        ASSERT_EQ(S_OK, db.Open(path));
        ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE t (id int, name nvarchar(10))"));
        ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO t VALUES (1, 'one'), (2, 'two')"));
        // ORDER BY fixes the sequence, so the tests can expect id 1 first and id 2 second.
        command = db.Command(L"SELECT id, name FROM t ORDER BY id");
        ASSERT_EQ(S_OK, command->Execute(nullptr, IID_IRowset, nullptr, nullptr, rowset.outUnknown()));
        accessor = rowset.As<IAccessor>(IID_IAccessor);
        // Lays out a 16-byte buffer with the status at offset 0 and the 4-byte integer at offset
        // 8. IdOf relies on these offsets. cbMaxLen can stay 0 because DBTYPE_I4 has a fixed size.
        DBBINDING b{};
        b.iOrdinal = 1;
        b.dwPart = DBPART_VALUE | DBPART_STATUS;
        b.obStatus = 0;
        b.obValue = 8;
        b.wType = DBTYPE_I4;
        ASSERT_EQ(S_OK, accessor->CreateAccessor(DBACCESSOR_ROWDATA, 1, &b, 0, &handle, nullptr));
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the accessor may never
        // have been obtained. AccessorRulesAndCounts also clears it on purpose.
        if (accessor) accessor->ReleaseAccessor(handle, nullptr);
    }
    int32_t IdOf(HROW row) {
        BYTE buffer[16] = {};
        EXPECT_EQ(S_OK, rowset->GetData(row, handle, buffer));
        int32_t v;
        // Copies from the value offset of the SetUp binding; memcpy avoids reading the byte buffer
        // through an int32_t pointer.
        std::memcpy(&v, buffer + 8, 4);
        return v;
    }

    // Declared first and therefore destroyed last, after the interface pointers below have been
    // released.
    ComScope com;
    std::wstring path;
    Client db;
    Ptr<ICommandText> command;
    Ptr<IRowset> rowset;
    Ptr<IAccessor> accessor;
    HACCESSOR handle = 0;
};

TEST_F(Rowsets, OneRowAtATimeIntoTheCallersHandle) {
    HROW row = 0;
    // A non-null array pointer tells the provider to write the handles into the caller's memory
    // instead of allocating an array. The pointer must come back unchanged.
    HROW* rows = &row;
    DBCOUNTITEM got = 0;
    ASSERT_EQ(S_OK, rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows));
    EXPECT_EQ(1u, got);
    EXPECT_EQ(&row, rows);
    EXPECT_EQ(1, IdOf(row));
    // Rows must be released before the next fetch.
    EXPECT_EQ(DB_E_ROWSNOTRELEASED, rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows));
    ASSERT_EQ(S_OK, rowset->ReleaseRows(1, &row, nullptr, nullptr, nullptr));
    BYTE buffer[16];
    // Releasing the last reference ends the row handle, so using the old value is an error.
    EXPECT_EQ(DB_E_BADROWHANDLE, rowset->GetData(row, handle, buffer));
    ASSERT_EQ(S_OK, rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows));
    EXPECT_EQ(2, IdOf(row));
    ASSERT_EQ(S_OK, rowset->ReleaseRows(1, &row, nullptr, nullptr, nullptr));
    // Both rows have been consumed, so the third fetch reports the end and a count of zero.
    EXPECT_EQ(DB_S_ENDOFROWSET, rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows));
    EXPECT_EQ(0u, got);
}

TEST_F(Rowsets, ProviderAllocatedHandlesAndRestart) {
    // A null array pointer asks the provider to allocate the handle array, which the caller must
    // later free with CoTaskMemFree.
    HROW* rows = nullptr;
    DBCOUNTITEM got = 0;
    // Five rows are requested and two exist. The end-of-rowset code still delivers those two, so a
    // caller has to look at the count and not just the result.
    ASSERT_EQ(DB_S_ENDOFROWSET, rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 5, &got, &rows));
    ASSERT_EQ(2u, got);
    ASSERT_NE(nullptr, rows);
    EXPECT_EQ(2, IdOf(rows[1]));
    DBREFCOUNT refs[2] = {};
    DBROWSTATUS status[2] = {};
    // The fetch gave row 0 one reference; this adds a second.
    ASSERT_EQ(S_OK, rowset->AddRefRows(1, rows, refs, status));
    EXPECT_EQ(2u, refs[0]);
    // One real handle and one invented one. The real row is still released, dropping from 2 to 1,
    // while the other is flagged in its own status slot.
    HROW bogus[2] = {rows[0], 77};
    EXPECT_EQ(DB_S_ERRORSOCCURRED, rowset->ReleaseRows(2, bogus, nullptr, refs, status));
    EXPECT_EQ(1u, refs[0]);
    EXPECT_EQ(DBROWSTATUS_E_INVALID, status[1]);
    // Restarting is refused while rows are held: both rows still have one reference here.
    EXPECT_EQ(DB_E_ROWSNOTRELEASED, rowset->RestartPosition(DB_NULL_HCHAPTER));
    ASSERT_EQ(S_OK, rowset->ReleaseRows(2, rows, nullptr, nullptr, nullptr));
    // Releasing the rows does not free the array that carried their handles.
    CoTaskMemFree(rows);
    ASSERT_EQ(S_OK, rowset->RestartPosition(DB_NULL_HCHAPTER));
    HROW row = 0;
    HROW* mine = &row;
    // An offset of 1 skips the row with id 1, so the single row fetched has id 2.
    ASSERT_EQ(S_OK, rowset->GetNextRows(DB_NULL_HCHAPTER, 1, 1, &got, &mine));
    EXPECT_EQ(2, IdOf(row));
    rowset->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
    // A negative count asks to fetch backwards, which this rowset refuses.
    EXPECT_EQ(DB_E_CANTFETCHBACKWARDS, rowset->GetNextRows(DB_NULL_HCHAPTER, 0, -1, &got, &mine));
}

TEST_F(Rowsets, AccessorRulesAndCounts) {
    auto binding = [](DBORDINAL ordinal, DBTYPE type) {
        DBBINDING b{};
        b.iOrdinal = ordinal;
        b.dwPart = DBPART_VALUE;
        b.wType = type;
        b.cbMaxLen = 8;
        return b;
    };
    struct Case {
        DBACCESSORFLAGS flags;
        DBBINDING binding;
        HRESULT hr;
        DBBINDSTATUS status;
    };
    // The SELECT has two columns, so ordinals 3 and 0 are both out of range. In the last two cases
    // the accessor flags are at fault, not the binding, so the binding status stays OK.
    const Case cases[] = {
        {DBACCESSOR_ROWDATA, binding(3, DBTYPE_I4), DB_E_ERRORSOCCURRED, DBBINDSTATUS_BADORDINAL},
        {DBACCESSOR_ROWDATA, binding(0, DBTYPE_I4), DB_E_ERRORSOCCURRED, DBBINDSTATUS_BADORDINAL},
        {DBACCESSOR_ROWDATA, binding(1, 9), DB_E_ERRORSOCCURRED, DBBINDSTATUS_UNSUPPORTEDCONVERSION},
        {DBACCESSOR_ROWDATA, binding(1, DBTYPE_WSTR | DBTYPE_BYREF), DB_E_ERRORSOCCURRED, DBBINDSTATUS_BADBINDINFO},
        {DBACCESSOR_PARAMETERDATA, binding(1, DBTYPE_I4), DB_E_BADACCESSORFLAGS, DBBINDSTATUS_OK},
        {DBACCESSOR_ROWDATA | DBACCESSOR_PASSBYREF, binding(1, DBTYPE_I4), DB_E_BYREFACCESSORNOTSUPPORTED,
         DBBINDSTATUS_OK},
    };
    for (const Case& c : cases) {
        // Starts with a non-null value to prove that a failed call resets the handle.
        HACCESSOR h = 99;
        DBBINDSTATUS status = DBBINDSTATUS_OK;
        EXPECT_EQ(c.hr, accessor->CreateAccessor(c.flags, 1, &c.binding, 0, &h, &status));
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(DB_NULL_HACCESSOR, h);
    }
    HACCESSOR h = 0;
    EXPECT_EQ(DB_E_NULLACCESSORNOTSUPPORTED, accessor->CreateAccessor(DBACCESSOR_ROWDATA, 0, nullptr, 0, &h, nullptr));

    DBREFCOUNT refs = 0;
    // SetUp's CreateAccessor left the count at 1. It goes to 2 here, back to 1 and then to 0
    // below, after which the handle is no longer valid.
    ASSERT_EQ(S_OK, accessor->AddRefAccessor(handle, &refs));
    EXPECT_EQ(2u, refs);
    DBACCESSORFLAGS flags = 0;
    DBCOUNTITEM count = 0;
    DBBINDING* bindings = nullptr;
    // The returned binding matches the one made in SetUp, including value offset 8. The array is
    // the caller's to free.
    ASSERT_EQ(S_OK, accessor->GetBindings(handle, &flags, &count, &bindings));
    EXPECT_EQ(DBACCESSOR_ROWDATA, flags);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(8u, bindings[0].obValue);
    CoTaskMemFree(bindings);
    ASSERT_EQ(S_OK, accessor->ReleaseAccessor(handle, &refs));
    EXPECT_EQ(1u, refs);
    ASSERT_EQ(S_OK, accessor->ReleaseAccessor(handle, &refs));
    EXPECT_EQ(0u, refs);
    EXPECT_EQ(DB_E_BADACCESSORHANDLE, accessor->ReleaseAccessor(handle, &refs));
    // The accessor handle is already gone, so clearing the pointer makes TearDown skip its
    // release.
    accessor.Reset();
}

TEST_F(Rowsets, ColumnInformation) {
    Ptr<IColumnsInfo> info = rowset.As<IColumnsInfo>(IID_IColumnsInfo);
    DBORDINAL count = 0;
    DBCOLUMNINFO* columns = nullptr;
    OLECHAR* names = nullptr;
    ASSERT_EQ(S_OK, info->GetColumnInfo(&count, &columns, &names));
    ASSERT_EQ(2u, count);
    EXPECT_EQ(std::wstring(L"name"), columns[1].pwszName);
    EXPECT_EQ(2u, columns[1].iOrdinal);
    EXPECT_EQ(DBTYPE_WSTR, columns[1].wType);
    // The size of a text column is counted in characters, as declared by nvarchar(10).
    EXPECT_EQ(10u, columns[1].ulColumnSize);
    DBID ids[2] = {};
    ids[0].eKind = DBKIND_NAME;
    // The upper-case name has to match the column declared as "name", so the lookup ignores case.
    // The unknown second name turns the result into a partial success.
    ids[0].uName.pwszName = const_cast<LPOLESTR>(L"NAME");
    ids[1].eKind = DBKIND_NAME;
    ids[1].uName.pwszName = const_cast<LPOLESTR>(L"missing");
    DBORDINAL ordinals[2] = {};
    EXPECT_EQ(DB_S_ERRORSOCCURRED, info->MapColumnIDs(2, ids, ordinals));
    EXPECT_EQ(2u, ordinals[0]);
    // Two separate allocations. The name pointers in the column array point into the names buffer,
    // so neither may be freed while the names are still read.
    CoTaskMemFree(columns);
    CoTaskMemFree(names);
}

TEST_F(Rowsets, InjectedFetchFailure) {
    oslayer::sqlce::InjectFailure(oslayer::sqlce::Hook::Fetch, E_FAIL);
    HROW row = 0;
    HROW* rows = &row;
    DBCOUNTITEM got = 0;
    EXPECT_EQ(E_FAIL, rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows));
    EXPECT_EQ(L"injected failure", ErrorText(rowset.get(), IID_IRowset));
    // The injected failure is used up by one fetch and leaves the rowset usable.
    EXPECT_EQ(S_OK, rowset->GetNextRows(DB_NULL_HCHAPTER, 0, 1, &got, &rows));
    rowset->ReleaseRows(1, &row, nullptr, nullptr, nullptr);
}

// Each object holds what it stands on: a rowset its command, a command its
// session, a session its data source; every count is exact.
TEST(ReferenceCounts, ObjectsHoldWhatTheyStandOn) {
    ComScope com;
    std::wstring path = NewDatabase();
    Ptr<IDBInitialize> source;
    ASSERT_EQ(S_OK, OpenDataSource(path, kPassword, source));
    // AddRef returns the new count, so a pair of AddRef and Release reads the count without
    // changing it. A result of 2 means one reference was held before.
    EXPECT_EQ(2u, source->AddRef());
    EXPECT_EQ(1u, source->Release());

    Ptr<IDBCreateSession> sessions = source.As<IDBCreateSession>(IID_IDBCreateSession);
    EXPECT_EQ(3u, source->AddRef());  // ours, the IDBCreateSession, this one
    source->Release();
    // Raw pointers from here on, so the test controls each Release and can check the count it
    // returns.
    IDBCreateCommand* session = nullptr;
    ASSERT_EQ(S_OK, sessions->CreateSession(nullptr, IID_IDBCreateCommand, reinterpret_cast<IUnknown**>(&session)));
    // Four references: the source pointer, the IDBCreateSession pointer, the one held by the
    // session, and this probe.
    EXPECT_EQ(4u, source->AddRef());
    source->Release();

    ICommandText* command = nullptr;
    ASSERT_EQ(S_OK, session->CreateCommand(nullptr, IID_ICommandText, reinterpret_cast<IUnknown**>(&command)));
    // Three references: ours, the command's and this probe. The rowset has the same effect on its
    // command below.
    EXPECT_EQ(3u, session->AddRef());
    session->Release();
    ASSERT_EQ(S_OK, command->SetCommandText(DBGUID_DEFAULT, L"SELECT 1"));
    IRowset* rowset = nullptr;
    ASSERT_EQ(S_OK, command->Execute(nullptr, IID_IRowset, nullptr, nullptr, reinterpret_cast<IUnknown**>(&rowset)));
    EXPECT_EQ(3u, command->AddRef());
    command->Release();
    IColumnsInfo* info = nullptr;
    ASSERT_EQ(S_OK, rowset->QueryInterface(IID_IColumnsInfo, reinterpret_cast<void**>(&info)));
    // The interfaces of a rowset share one count, so giving up this one leaves the reference held
    // through the rowset pointer.
    EXPECT_EQ(1u, info->Release());
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    rowset->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    rowset->QueryInterface(IID_IAccessor, reinterpret_cast<void**>(&b));
    IUnknown* c = nullptr;
    // COM identity: asking for IUnknown through any interface of an object must give the same
    // pointer.
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&c));
    EXPECT_EQ(a, c);  // one identity
    a->Release();
    b->Release();
    c->Release();
    // The order matters. The rowset's end gives up its hold on the command, and the command's end
    // its hold on the session, so each count can reach 0 in turn.
    EXPECT_EQ(0u, rowset->Release());
    EXPECT_EQ(0u, command->Release());
    EXPECT_EQ(0u, session->Release());
    EXPECT_EQ(3u, source->AddRef());
    source->Release();
    // On entry the pointer still has its old value, so the null check proves that a failed
    // QueryInterface clears the output.
    EXPECT_EQ(E_NOINTERFACE, source->QueryInterface(IID_IRowset, reinterpret_cast<void**>(&a)));
    EXPECT_EQ(nullptr, a);
}

TEST(Threads, SessionsOfOneDataSourceOnTwoThreads) {
    ComScope com;
    std::wstring path = NewDatabase();
    Client db;
    ASSERT_EQ(S_OK, db.Open(path));
    ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE t (worker int, n int)"));
    Ptr<IDBCreateSession> sessions;
    ASSERT_EQ(S_OK, db.source()->QueryInterface(IID_IDBCreateSession, sessions.outVoid()));
    auto work = [&](int worker) {
        // COM is set up per thread, so each worker needs its own scope.
        ComScope threadCom;
        Ptr<IDBCreateCommand> session;
        ASSERT_EQ(S_OK, sessions->CreateSession(nullptr, IID_IDBCreateCommand, session.outUnknown()));
        for (int i = 0; i < 50; ++i) {
            Ptr<ICommandText> command;
            ASSERT_EQ(S_OK, session->CreateCommand(nullptr, IID_ICommandText, command.outUnknown()));
            std::wstring sql = L"INSERT INTO t VALUES (" + std::to_wstring(worker) + L", " + std::to_wstring(i) + L")";
            ASSERT_EQ(S_OK, command->SetCommandText(DBGUID_DEFAULT, sql.c_str()));
            // IID_NULL says that no rowset is wanted, which suits an INSERT.
            ASSERT_EQ(S_OK, command->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr));
        }
    };
    std::thread a(work, 1), b(work, 2);
    // Both threads must finish before the count is read and before the locals they capture by
    // reference go away.
    a.join();
    b.join();
    Result r = db.Query(L"SELECT COUNT(*) FROM t");
    // Two workers with 50 inserts each give 100 rows; a lost or failed insert would lower the
    // count.
    EXPECT_EQ(100, r.Get<int32_t>(0, 0));
}

}  // namespace
