#include "db/writetransaction.h"

#include "db/native_p.h"

namespace rp::db {

WriteTransaction::WriteTransaction(Connection &connection)
    : m_connection(connection)
{
    ++m_connection.state().writeDepth;
}

WriteTransaction::~WriteTransaction()
{
    detail::ConnectionState &state = m_connection.state();
    state.writeDepth = qMax(0, state.writeDepth - 1);
    if (m_done)
        return;
    try {
        m_connection.endTransaction(false);
    } catch (...) {
        // The server drops the transaction with the connection in any case.
    }
}

void WriteTransaction::commit()
{
    if (m_done)
        return;
    if (m_connection.state().writeDepth == 1)
        m_connection.endTransaction(true); // on failure it rolls back and throws
    m_done = true;
}

} // namespace rp::db
