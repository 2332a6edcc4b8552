#include "grid/view/mgtools.h"

#include "platform/messages.h"

namespace rp::grid {

TMGViewTools &MGViewTools()
{
    static TMGViewTools tools;
    return tools;
}

void MGToolNotReady(const QString &what, QWidget *parent)
{
    showMessage(QStringLiteral("Функція «%1» з'явиться в наступній версії програми.").arg(what),
                QStringLiteral("Увага"), MsgIcon::Information, MsgButtons::Ok, parent);
}

} // namespace rp::grid
