#pragma once
// What the data-access tests share: a fresh database made from the test's own schema, one
// connection to it, and the query, statement and explicit transaction most tests work with.
// The query and the statement are made on first use, so that a test that counts the data
// sets of its connection sees only its own; everything goes in the reverse order of its
// making.

#include "Qel.Ibdac.Connection.h"
#include "Qel.Ibdac.Query.h"
#include "Qel.Ibdac.SQL.h"
#include "Qel.Ibdac.Transaction.h"
#include "QelTestDatabase.h"

#include <gtest/gtest.h>
#include <memory>

class TIbdacTest : public ::testing::Test {
protected:
  // Where the query and the statement of the fixture run.
  enum TWork {
    wkDefault, // in the default transaction of the connection
    wkOwn,     // in Transaction(), the test's explicit transaction
  };

  // A fresh database from aSchema (see TTestDatabase); ends the connection to the one before.
  void CreateDatabase(const QString& aSchema = QString()) {
    Disconnect();
    FDb = std::make_unique<TTestDatabase>(aSchema);
  }
  // A fresh connection to the database (auto-commit as asked), with a transaction of its
  // own for wkOwn; ends the connection before with its query, statement and transaction.
  void Connect(bool aAutoCommit = true, TWork aWork = wkDefault) {
    Disconnect();
    FConnection = FDb->Connect(aAutoCommit);
    if (aWork == wkOwn) {
      FTransaction = std::make_unique<TIBCTransaction>(nullptr);
      FTransaction->SetDefaultConnection(FConnection.get());
    }
  }
  // Frees the statement, the query, the transaction and the connection, in this order.
  void Disconnect() {
    FSql.reset();
    FQuery.reset();
    FTransaction.reset();
    FConnection.reset();
  }

  const TTestDatabase& Db() const { return *FDb; }
  TIBCConnection& Connection() const { return *FConnection; }
  // Only after Connect(..., wkOwn).
  TIBCTransaction& Transaction() const { return *FTransaction; }
  TIBCQuery& Query() { return Made(FQuery); }
  TIBCSQL& Sql() { return Made(FSql); }

private:
  template <class T> T& Made(std::unique_ptr<T>& aObject) const {
    if (!aObject) {
      aObject = std::make_unique<T>(nullptr);
      aObject->SetConnection(FConnection.get());
      if (FTransaction)
        aObject->SetTransaction(FTransaction.get());
    }
    return *aObject;
  }

  std::unique_ptr<TTestDatabase> FDb;
  std::unique_ptr<TIBCConnection> FConnection;
  std::unique_ptr<TIBCTransaction> FTransaction;
  std::unique_ptr<TIBCQuery> FQuery;
  std::unique_ptr<TIBCSQL> FSql;
};
