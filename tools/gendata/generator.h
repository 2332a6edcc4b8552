#pragma once

#include <QString>

#include <functional>

namespace rp::db {
class Connection;
}

namespace rp::gendata {

struct Options
{
    int models = 0;      // new device models, each with its own IMEI prefix
    int operations = 0;  // new intakes, with the lists and invoices they go through
    int history = 0;     // new login history rows
    int days = 730;      // the intakes spread over this many days up to now
    int listSize = 20;   // intakes per shipment list, invoice or financial report
    qint64 account = 0;  // new intakes and history are this account's (0: any active account)
    unsigned seed = 1;
};

struct Counts
{
    int models = 0;
    int prefixes = 0;
    int operations = 0;
    int lists = 0;
    int lines = 0;
    int history = 0;
};

// Adds the volumes of Options to the database of the connection, which must
// be open as a user that may write every table (the owner). Rows join the
// existing points, accounts, manufacturers and models, take their numbers and
// IDs from the database's generators and go through one prepared statement per
// table inside the connection's transaction; the caller commits or rolls back.
// Throws db::DbError when the database lacks what the rows need (a point with
// an active account, a manufacturer, a device type, a model) or refuses a row.
Counts generate(db::Connection &connection, const Options &options,
                const std::function<void(const QString &)> &progress = {});

} // namespace rp::gendata
