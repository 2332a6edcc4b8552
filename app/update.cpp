/*
 * Downloads and starts the update installer, and answers the menu's update check.
 * downloadInstaller reports each step in a status label through showStatus, connects to the update
 * FTP server on the user's server host, reads the installer's size for the progress bar and saves
 * the file to the path installerPath resolves. startInstaller then marks that file executable,
 * starts it and requests termination. checkForUpdate downloads nothing: it asks the session
 * functions for newer versions and, when one exists, tells where to get it and requests
 * termination.
 */
#include "app/update.h"

#include "app/statusline.h"
#include "session/account.h"
#include "session/usercontext.h"
#include "db/connection.h"
#include "db/hosts.h"
#include "db/query.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/ftp.h"
#include "platform/messages.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>

using namespace Qt::StringLiterals;

namespace {

const QString kInstaller = u"RPortal_installer.exe"_s;
const QString kSearch = u"Пошук сервера оновлень ..."_s;
const QString kLoading = u"Завантажую оновлення ..."_s;

// Both the download and the start use this one path, so startInstaller runs the very file
// downloadInstaller wrote.
QString installerPath()
{
    return rp::resolveProgramPath(u"\\update\\RPortal_installer.exe"_s);
}

} // namespace

bool downloadInstaller(QLabel *status, QProgressBar *gauge)
{
    showStatus(status, kSearch);
    rp::FtpClient ftp({userContext().SERVER_HOST, rp::db::kUpdateFtpPort, u"ftp_rportal_update"_s,
                       u"kelmo7"_s, true});
    if (!ftp.connect()) {
        showStatus(status, kSearch + u" незнайдено, спробуйте знову!"_s);
        return false;
    }
    showStatus(status, kLoading);
    gauge->show();
    const qint64 size = ftp.size(kInstaller);
    // Without a size the bar just shows that something is happening.
    gauge->setRange(0, size > 0 ? int(qMin<qint64>(size, INT_MAX)) : 0);
    gauge->setValue(0);
    // Each progress call moves the bar, never past size, and processes events so the window
    // repaints during the transfer.
    const bool ok = ftp.download(kInstaller, installerPath(), [&](qint64 received, qint64) {
        if (size > 0)
            gauge->setValue(int(qMin(received, size)));
        QCoreApplication::processEvents();
        return true;
    });
    // The bar is hidden and the connection closed whether or not the transfer succeeded.
    gauge->hide();
    ftp.disconnect();
    if (!ok) {
        showStatus(status, kLoading + u" Помилка! Оновлення не завантажено, спробуйте знову."_s);
        return false;
    }
    showStatus(status, kLoading + u" ОК"_s);
    return true;
}

bool startInstaller()
{
    const QString path = installerPath();
    // Adds the owner and user execute bits to whatever permissions the file already has.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    if (!rp::startProgram(path)) {
        rp::showMessage(u"Не вдалося запустити інсталятор оновлення:\n%1\n"
                        "Запустіть його вручну або спробуйте ще раз."_s.arg(QDir::toNativeSeparators(path)),
                        u"Помилка"_s, rp::MsgIcon::Error);
        return false;
    }
    rp::requestTermination();
    return true;
}

void checkForUpdate(QWidget *parent)
{
    rp::db::Connection &c = rp::db::Connection::main();
    // Any open transaction is rolled back before the version queries, and its uncommitted changes
    // are lost.
    if (c.inTransaction())
        c.rollback();
    const UserContext &uc = userContext();
    // A count of zero or less means no newer version exists.
    if (rp::session::newerVersionCount(uc.PROGRAM_VERSION) <= 0) {
        rp::showMessage(u"Шановиний(а)  %1 !\nУ Вас актуальна на сьогоднішній день версія\nПоточна версія: %2"_s
                            .arg(uc.FIO, uc.PROGRAM_VERSION),
                        u"Увага !"_s, rp::MsgIcon::Information, rp::MsgButtons::Ok, parent);
        return;
    }
    const QString reliz = rp::session::newestRelease();
    const QStringList lines{
        u"На "_s + rp::Formats::dateTimeToText(rp::Clock::now()),
        u"Доступна версія "_s + reliz,
        u"Завантажте нову версію з "_s,
        rp::db::vendorWebSite(),
        u"Розділ \"Файловий архів\""_s,
        QString(),
        u"Програма буде автоматично закрита!"_s,
    };
    rp::showMessage(lines.join(QLatin1Char('\n')), u"Увага !"_s, rp::MsgIcon::Information,
                    rp::MsgButtons::Ok, parent);
    rp::requestTermination();
}
