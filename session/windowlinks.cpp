/*
 * One process-wide set of links; selectedOperation falls back to a shared blank value when no
 * register is open.
 */
#include "session/windowlinks.h"

namespace rp::session {

WindowLinks &windowLinks()
{
    static WindowLinks links;
    return links;
}

grid::TValue *selectedOperation(const QString &column)
{
    static grid::TValue dummy;
    RegisterLink *r = windowLinks().Register;
    return r ? r->ValueByName(column) : &dummy;
}

} // namespace rp::session
