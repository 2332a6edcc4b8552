/*
 * Sorts a DbError's server error codes into the kinds that callers act on: a value too long or out
 * of its range, a character the code page lacks, and a connection that is gone.
 */
#include "db/dberror.h"

#include <ibase.h>

namespace rp::db {

bool DbError::isTruncation() const
{
    return has(isc_string_truncation) || has(isc_numeric_out_of_range) || has(isc_arith_except);
}

bool DbError::isTransliteration() const
{
    return has(isc_transliteration_failed) || has(isc_malformed_string);
}

bool DbError::isConnectionLost() const
{
    // The status vector can hold several codes, and any one matching code is enough.
    for (long code : m_codes) {
        switch (code) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_net_connect_err:
        case isc_lost_db_connection:
        case isc_conn_lost:
        case isc_shutdown:
        case isc_att_shutdown:
        case isc_bad_db_handle:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace rp::db
