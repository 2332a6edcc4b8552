#pragma once

#include "grid/memorygrid.h"

#include <functional>

namespace rp::db {
class Query;
}

namespace rp::session {

// Copies the rows of an executed statement into a memory table: the one way
// every window fills its grid from the server.
//
// The table's columns are matched to the statement's columns by name, letter
// case aside, once per load; a table column the statement lacks stays empty,
// a statement column the table lacks is not read. Each column gets the setter
// of its pair of types once (integer, int64, float, date, text); NULL leaves
// the cell empty (0, the zero date, ""). Rows are appended.
//
// The rows come in chunks, every ChunkRows rows or ChunkMs milliseconds,
// whichever is first. Between chunks OnChunk runs with the rows loaded so
// far: a window shows them, moves its progress and lets events through.
// Returning false, or calling Cancel() meanwhile, stops the load: the cursor
// is closed and the table keeps the complete rows loaded so far.
//
//   db::Query q(sql);  q.bind(…).exec();
//   session::TableLoader load(q, view->Data());
//   load.OnChunk = [&](int rows) { view->RefreshData(); pumpEvents(); return true; };
//   load.Run();
class TableLoader
{
public:
    TableLoader(db::Query &query, grid::TMemoryGrid &table);

    int ChunkRows = 2000;
    int ChunkMs = 50;
    std::function<bool(int rowsSoFar)> OnChunk;

    // Loads to the end (or the stop); returns the number of rows appended.
    // A failing fetch throws DbError; the rows before it stay.
    int Run();
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }

private:
    db::Query &m_query;
    grid::TMemoryGrid &m_table;
    bool m_cancelled = false;
};

// Runs a statement into a table in one go (no chunks): the dictionaries'
// and the small lists' way.
int loadTable(db::Query &query, grid::TMemoryGrid &table);

} // namespace rp::session
