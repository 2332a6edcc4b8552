#pragma once

#include "db/connection.h"

namespace rp::db {

// The writes of one save, done together or not at all. commit() commits the
// shared transaction; leaving the scope without it (an exception, an early
// return) rolls the transaction back at once, so a save whose second
// statement failed is never committed later by another window's commit.
// While a guard lives, commit, rollback and the search reset from outside it
// are refused (a window processing events during a long save cannot end it
// half way). Guards nest: the outermost one commits.
//
//   db::WriteTransaction write;
//   insertList.exec(); for (…) insertLine.exec(); updateTotal.exec();
//   write.commit();
class WriteTransaction
{
public:
    explicit WriteTransaction(Connection &connection = Connection::main());
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    void commit();

private:
    Connection &m_connection;
    bool m_done = false;
};

} // namespace rp::db
