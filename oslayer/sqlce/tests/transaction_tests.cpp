// Local transactions of a session at read-committed isolation.
#include <gtest/gtest.h>

#include "oledb_client.h"

using namespace sqlcetest;

namespace {

// Checks when the changes of a session become permanent and which errors the transaction interface
// gives in the wrong state. The fixture holds one client with an empty table and the
// ITransactionLocal of its session; statements run through the client take part in whatever
// transaction that interface has open. Results are checked either through the same client or by
// RowsSeenElsewhere, which opens the file again and so sees committed rows.
class Transactions : public ::testing::Test {
protected:
    void SetUp() override {
        path = NewDatabase();
        ASSERT_EQ(S_OK, db.Open(path));
        ASSERT_EQ(S_OK, db.Exec(L"CREATE TABLE t (v int)"));
        tx = db.Transactions();
        ASSERT_TRUE(tx);
    }
    // What another connection to the file sees.
    size_t RowsSeenElsewhere() {
        Client other;
        EXPECT_EQ(S_OK, other.Open(path));
        return other.Query(L"SELECT v FROM t").rows.size();
    }

    // Members are destroyed in reverse order: the transaction pointer goes first, then the client,
    // and the COM scope last.
    ComScope com;
    std::wstring path;
    Client db;
    Ptr<ITransactionLocal> tx;
};

TEST_F(Transactions, CommitKeepsAbortDrops) {
    ASSERT_EQ(S_OK, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO t VALUES (1)"));
    ASSERT_EQ(S_OK, tx->Abort(nullptr, FALSE, FALSE));
    // Read through the same client, which would have seen its own uncommitted row had the abort
    // not dropped it.
    EXPECT_EQ(0u, db.Query(L"SELECT v FROM t").rows.size());

    ASSERT_EQ(S_OK, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO t VALUES (2)"));
    ASSERT_EQ(S_OK, tx->Commit(FALSE, XACTTC_SYNC, 0));
    // Only the committed row with value 2 is left, and a separate connection can read it.
    EXPECT_EQ(1u, RowsSeenElsewhere());
}

TEST_F(Transactions, WithoutATransactionEachStatementCommits) {
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO t VALUES (1)"));
    EXPECT_EQ(1u, RowsSeenElsewhere());
}

TEST_F(Transactions, StateErrors) {
    EXPECT_EQ(XACT_E_NOTRANSACTION, tx->Commit(FALSE, XACTTC_SYNC, 0));
    EXPECT_EQ(XACT_E_NOTRANSACTION, tx->Abort(nullptr, FALSE, FALSE));
    // The unsupported level must not leave a transaction open, or the next start would fail.
    EXPECT_EQ(XACT_E_ISOLATIONLEVEL, tx->StartTransaction(ISOLATIONLEVEL_CHAOS, 0, nullptr, nullptr));
    ULONG level = 0;
    ASSERT_EQ(S_OK, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, &level));
    // The level returned for the outermost transaction is 1. Starting another inside it is
    // refused, so transactions do not nest.
    EXPECT_EQ(1u, level);
    EXPECT_EQ(XACT_E_XTIONEXISTS, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
    XACTTRANSINFO info{};
    ASSERT_EQ(S_OK, tx->GetTransactionInfo(&info));
    EXPECT_EQ(ISOLATIONLEVEL_READCOMMITTED, info.isoLevel);
    // The last argument asks for an asynchronous abort. The refusal leaves the transaction open,
    // which is why the plain abort after it still succeeds.
    EXPECT_EQ(XACT_E_NOASYNC, tx->Abort(nullptr, FALSE, TRUE));
    EXPECT_EQ(S_OK, tx->Abort(nullptr, FALSE, FALSE));
}

TEST_F(Transactions, RetainingCommitStartsTheNextOne) {
    ASSERT_EQ(S_OK, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO t VALUES (1)"));
    // With TRUE, the commit keeps row 1 and opens a new transaction at once. Row 2 falls into that
    // new one, and the abort removes it alone.
    ASSERT_EQ(S_OK, tx->Commit(TRUE, XACTTC_SYNC, 0));
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO t VALUES (2)"));
    ASSERT_EQ(S_OK, tx->Abort(nullptr, FALSE, FALSE));
    EXPECT_EQ(1u, db.Query(L"SELECT v FROM t").rows.size());
}

TEST_F(Transactions, FailedCommitRollsBackAndEnds) {
    ASSERT_EQ(S_OK, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO t VALUES (1)"));
    // Armed just before the commit, so that the insert has already succeeded and there is
    // something to roll back.
    oslayer::sqlce::InjectFailure(oslayer::sqlce::Hook::Commit, E_FAIL);
    EXPECT_EQ(E_FAIL, tx->Commit(FALSE, XACTTC_SYNC, 0));
    EXPECT_EQ(L"injected failure", ErrorText(tx.get(), IID_ITransaction));
    // The failed commit has already ended the transaction, so a caller must not expect to abort or
    // retry it. The row is gone and a new transaction can start.
    EXPECT_EQ(XACT_E_NOTRANSACTION, tx->Abort(nullptr, FALSE, FALSE));
    EXPECT_EQ(0u, db.Query(L"SELECT v FROM t").rows.size());
    EXPECT_EQ(S_OK, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
    EXPECT_EQ(S_OK, tx->Commit(FALSE, XACTTC_SYNC, 0));
}

TEST_F(Transactions, OtherSessionsShareTheOpenTransaction) {
    Ptr<IDBCreateSession> sessions;
    ASSERT_EQ(S_OK, db.source()->QueryInterface(IID_IDBCreateSession, sessions.outVoid()));
    Ptr<IDBCreateCommand> second;
    ASSERT_EQ(S_OK, sessions->CreateSession(nullptr, IID_IDBCreateCommand, second.outUnknown()));
    Ptr<ITransactionLocal> secondTx = second.As<ITransactionLocal>(IID_ITransactionLocal);

    ASSERT_EQ(S_OK, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
    // The open transaction covers the whole data source: a second session can neither start its
    // own nor work outside it. Its insert is therefore undone when the first session aborts.
    EXPECT_EQ(XACT_E_XTIONEXISTS, secondTx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
    Ptr<ICommandText> command;
    ASSERT_EQ(S_OK, second->CreateCommand(nullptr, IID_ICommandText, command.outUnknown()));
    ASSERT_EQ(S_OK, command->SetCommandText(DBGUID_DEFAULT, L"INSERT INTO t VALUES (5)"));
    ASSERT_EQ(S_OK, command->Execute(nullptr, IID_NULL, nullptr, nullptr, nullptr));
    ASSERT_EQ(S_OK, tx->Abort(nullptr, FALSE, FALSE));
    EXPECT_EQ(0u, db.Query(L"SELECT v FROM t").rows.size());
}

TEST_F(Transactions, ReleasingTheSessionAbortsItsTransaction) {
    ASSERT_EQ(S_OK, tx->StartTransaction(ISOLATIONLEVEL_READCOMMITTED, 0, nullptr, nullptr));
    ASSERT_EQ(S_OK, db.Exec(L"INSERT INTO t VALUES (1)"));
    // The transaction pointer is an interface of the session and would keep it alive, so it must
    // go before the client closes. Neither Commit nor Abort is called, and the row must still
    // disappear.
    tx.Reset();
    db.Close();
    EXPECT_EQ(0u, RowsSeenElsewhere());
}

}  // namespace
