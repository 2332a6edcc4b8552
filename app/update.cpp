#include "app/update.h"

#include "app/statusline.h"
#include "app/usercontext.h"
#include "db/connection.h"
#include "db/hosts.h"
#include "db/query.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/ftp.h"
#include "platform/messages.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>

namespace {

const QString kInstaller = QStringLiteral("RPortal_installer.exe");
const QString kSearch = QStringLiteral("Пошук сервера оновлень ...");
const QString kLoading = QStringLiteral("Завантажую оновлення ...");

QString installerPath()
{
    return rp::resolveProgramPath(QStringLiteral("\\update\\RPortal_installer.exe"));
}

} // namespace

bool downloadInstaller(QLabel *status, QProgressBar *gauge)
{
    showStatus(status, kSearch);
    rp::FtpClient ftp({userContext().SERVER_HOST, rp::db::kUpdateFtpPort, QStringLiteral("ftp_rportal_update"),
                       QStringLiteral("kelmo7"), true});
    if (!ftp.connect()) {
        showStatus(status, kSearch + QStringLiteral(" незнайдено, спробуйте знову!"));
        return false;
    }
    showStatus(status, kLoading);
    gauge->show();
    const qint64 size = ftp.size(kInstaller);
    // Without a size the bar just shows that something is happening.
    gauge->setRange(0, size > 0 ? int(qMin<qint64>(size, INT_MAX)) : 0);
    gauge->setValue(0);
    const bool ok = ftp.download(kInstaller, installerPath(), [&](qint64 received, qint64) {
        if (size > 0)
            gauge->setValue(int(qMin(received, size)));
        QCoreApplication::processEvents();
        return true;
    });
    gauge->hide();
    ftp.disconnect();
    if (!ok) {
        showStatus(status, kLoading + QStringLiteral(" Помилка! Оновлення не завантажено, спробуйте знову."));
        return false;
    }
    showStatus(status, kLoading + QStringLiteral(" ОК"));
    return true;
}

void startInstaller()
{
    const QString path = installerPath();
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    if (!rp::startProgram(path)) {
        rp::reportError(QStringLiteral("Не вдалося запустити інсталятор %1").arg(path));
        return;
    }
    rp::requestTermination();
}

void checkForUpdate(QWidget *parent)
{
    rp::db::Connection &c = rp::db::Connection::main();
    if (c.inTransaction())
        c.rollback();
    const UserContext &uc = userContext();
    rp::db::Query q(QStringLiteral("select count(id) from m_program where version>:version"));
    q.bind(QStringLiteral("version"), uc.PROGRAM_VERSION).exec();
    const qint64 newer = q.next() ? q.integer(QStringLiteral("COUNT")) : 0;
    q.close();
    if (newer <= 0) {
        rp::showMessage(QStringLiteral("Шановиний(а)  %1 !\nУ Вас актуальна на сьогоднішній день версія\nПоточна версія: %2")
                            .arg(uc.FIO, uc.PROGRAM_VERSION),
                        QStringLiteral("Увага !"), rp::MsgIcon::Information, rp::MsgButtons::Ok, parent);
        return;
    }
    q.setSql(QStringLiteral("select reliz from m_program order by version desc"));
    q.exec();
    const QString reliz = q.next() ? q.text(QStringLiteral("RELIZ")) : QString();
    q.close();
    const QStringList lines{
        QStringLiteral("На ") + rp::Formats::dateTimeToText(rp::Clock::now()),
        QStringLiteral("Доступна версія ") + reliz,
        QStringLiteral("Завантажте нову версію з "),
        rp::db::vendorWebSite(),
        QStringLiteral("Розділ \"Файловий архів\""),
        QString(),
        QStringLiteral("Програма буде автоматично закрита!"),
    };
    rp::showMessage(lines.join(QLatin1Char('\n')), QStringLiteral("Увага !"), rp::MsgIcon::Information,
                    rp::MsgButtons::Ok, parent);
    rp::requestTermination();
}
