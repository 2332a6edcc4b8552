#include "grid/view/mgtools.h"

#include "platform/messages.h"

using namespace Qt::StringLiterals;

namespace rp::grid {

TMGViewTools &MGViewTools()
{
    static TMGViewTools tools;
    return tools;
}

void MGToolNotReady(const QString &what, QWidget *parent)
{
    showMessage(u"Функція «%1» з'явиться в наступній версії програми."_s.arg(what),
                u"Увага"_s, MsgIcon::Information, MsgButtons::Ok, parent);
}

} // namespace rp::grid
