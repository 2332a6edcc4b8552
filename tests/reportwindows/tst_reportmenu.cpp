/*
 * Checks how TMainForm wires its menu to report windows, and stops each modal preview with
 * PreviewSpy to see what would have been shown. Each fixed-document entry must sit at its menu
 * path, load its template into the form's report object and produce one preview. A missing
 * template must give one error. Child windows must open maximized in the MDI area, and the
 * point-users dialog must list only the accounts of CLIENT_COD 1. initTestCase opens the database
 * and fills the user context that the dialogs read.
 */
#include "app/mainform.h"
#include "db/connection.h"
#include "grid/view/mgview.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "reports/report.h"
#include "reports/windows/fixeddocuments.h"
#include "reports/windows/pointusers.h"
#include "session/usercontext.h"
#include "session/windowlinks.h"
#include "tests/reportwindows/previewspy.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace rp;

namespace {

// The captions from the menu bar down to an entry.
QStringList menuPath(QAction *action)
{
    QStringList path{action->text()};
    // Prepends each parent menu's title and stops at the first parent that is not a QMenu, so the
    // menu bar itself is left out.
    for (QObject *p = action->parent(); auto *menu = qobject_cast<QMenu *>(p); p = menu->parent())
        path.prepend(menu->title());
    return path;
}

QStringList rowsOf(grid::TMemoryGrid &t)
{
    QStringList rows;
    // Each row becomes "fio / name", sorted so that comparisons ignore database order.
    for (int r = 0; r < t.RowCount(); ++r)
        rows << t.ValueByName(u"fio"_s, r)->AsString() + u" / "_s + t.ValueByName(u"name"_s, r)->AsString();
    rows.sort();
    return rows;
}

} // namespace

class TstReportMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setPauseScale(0);
        db::Connection::main().open(test::serverHost());
        UserContext &uc = userContext();
        uc.CLIENT_COD = u"1"_s;
        uc.NAME = u"Мобі-Сервіс Хрещатик"_s;
        uc.ADRES = u"м. Київ, вул. Хрещатик, 22"_s;
        uc.FIO = u"Демченко Ольга Іванівна"_s;
        uc.LOGIN = u"DEMO"_s;
        uc.ID = u"1"_s;
    }

    void cleanupTestCase()
    {
        db::Connection::main().close();
        userContext() = UserContext();
        // Clears the opener that TMainForm registers, so it does not outlive the test.
        session::windowLinks().ShowDocuments = {};
    }

    void fixedDocuments_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("file");
        const QString docs = u"Документи"_s;
        const QString samples = u"Зразки заповнення гар.талонів"_s;
        QTest::newRow("cost approval") << u"mi_pogodzhennya"_s << QStringList{docs, u"На погодження вартості робіт"_s}
                                       << u"z_pogod.frf"_s;
        QTest::newRow("intake memo") << u"mi_pamyatka"_s << QStringList{docs, u"Пам'ятка прийомки"_s} << u"z_pam_pr.frf"_s;
        QTest::newRow("price list") << u"mi_preyskurant"_s << QStringList{docs, u"Прейскурант"_s} << u"z_prejsk.frf"_s;
        QTest::newRow("repair rules") << u"mi_pravyla"_s << QStringList{docs, u"Правила ремонту"_s} << u"z_pravila.frf"_s;
        const struct
        {
            const char *maker;
            const char *file;
        } makers[] = {{"Nokia", "nokia"}, {"Samsung", "samsung"}, {"LG", "lg"}, {"SonyEricsson", "se"}, {"Motorola", "moto"}};
        for (const auto &m : makers) {
            const QString maker = QString::fromLatin1(m.maker);
            const QString file = QString::fromLatin1(m.file);
            QTest::addRow("%s rules", m.maker) << u"mi_%1_zrazok"_s.arg(file)
                                               << QStringList{docs, samples, maker, u"Правила заповнення"_s}
                                               << file + u"_zrazok.frf"_s;
            QTest::addRow("%s photo", m.maker) << u"mi_%1_foto"_s.arg(file)
                                               << QStringList{docs, samples, maker, u"Фото"_s} << file + u"_foto.frf"_s;
        }
    }
    void fixedDocuments()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, path);
        QFETCH(QString, file);
        test::MessageRecorder messages;
        test::PreviewSpy preview;
        TMainForm form;
        QAction *a = form.findChild<QAction *>(action);
        QVERIFY(a);
        QCOMPARE(menuPath(a), path);
        a->trigger();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(preview.shown, 1);
        QVERIFY(!preview.last.title.isEmpty());
        // Loaded into the main window's report object, without value callback.
        QCOMPARE(QFileInfo(form.report().FileName()).fileName(), file);
        QVERIFY(!form.report().OnGetValue);
    }

    void samplesMenuHasOneEntryPerManufacturer()
    {
        TMainForm form;
        auto *samples = form.findChild<QMenu *>(u"mi_zrazky"_s);
        QVERIFY(samples);
        QStringList makers;
        for (QAction *a : samples->actions())
            makers << a->text();
        QCOMPARE(makers, (QStringList{u"Nokia"_s, u"Samsung"_s, u"LG"_s, u"SonyEricsson"_s, u"Motorola"_s}));
        // The 14 matches the rows built in fixedDocuments_data.
        QCOMPARE(reports::fixedDocuments().size(), 14);
    }

    void missingTemplate()
    {
        QTemporaryDir dir;
        // The empty temporary folder has no Source folder, so loading any template fails.
        setProgramDir(dir.path());
        test::MessageRecorder messages;
        test::PreviewSpy preview;
        TMainForm form;
        form.findChild<QAction *>(u"mi_preyskurant"_s)->trigger();
        // The program dir is reset before any check can fail and leave it pointing at a folder
        // that is about to be deleted.
        setProgramDir({});
        QCOMPARE(preview.shown, 0);
        // The expected path is built with resolvePath from a backslash-separated relative path,
        // the same way the message text is built.
        QCOMPARE(messages.texts(), QStringList{u"Cannot open file "_s + rp::resolvePath(dir.path(), u"\\source\\z_prejsk.frf"_s)});
        QCOMPARE(messages.messages().first().icon, MsgIcon::Error);
    }

    void documentsOpenerRegisteredAtStart()
    {
        // Cleared first, so only TMainForm's constructor can have set it.
        session::windowLinks().ShowDocuments = {};
        TMainForm form;
        QVERIFY(bool(session::windowLinks().ShowDocuments));
    }

    void childWindowsOpenMaximized_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("statistics") << u"mi_statystyka"_s << u"2"_s << u"statf"_s << u"Статистика по виконаній роботі"_s;
        QTest::newRow("parts portal") << u"mi_zapchastyny"_s << u"3"_s << u"zapchform"_s << u"Портал запчастин"_s;
    }
    void childWindowsOpenMaximized()
    {
        QFETCH(QString, action);
        QFETCH(QString, level);
        QFETCH(QString, name);
        QFETCH(QString, title);
        test::MessageRecorder messages;
        // Each row sets the access level its entry needs before the form builds its menu.
        userContext().ACCESS_LEVEL = level;
        TMainForm form;
        form.resize(1000, 700);
        form.findChild<QAction *>(action)->trigger();
        form.findChild<QAction *>(action)->trigger();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        // Chosen twice: the first window made way for a fresh one.
        QTRY_COMPARE(form.mdiArea()->subWindowList().size(), 1);
        QMdiSubWindow *sub = form.mdiArea()->subWindowList().first();
        QCOMPARE(sub->widget()->objectName(), name);
        QCOMPARE(sub->widget()->windowTitle(), title);
        QVERIFY(sub->isMaximized());
        QPointer<QWidget> child = sub->widget();
        sub->close();
        // Closing the subwindow must destroy the child widget, which the QPointer reports as null.
        QTRY_VERIFY(child.isNull());
    }

    // The point's five accounts, none of another point, through the menu.
    void pointUsers()
    {
        test::MessageRecorder messages;
        TMainForm form;
        QStringList rows;
        QString point;
        QString title;
        // trigger blocks in the modal dialog until the dialog ends, so a 20 ms timer polls for it,
        // reads its contents, then accepts it to let trigger return.
        auto *t = new QTimer(this);
        t->setInterval(20);
        connect(t, &QTimer::timeout, this, [&] {
            auto *users = qobject_cast<TPointUsersForm *>(QApplication::activeModalWidget());
            if (!users)
                return;
            t->stop();
            rows = rowsOf(users->View->Data());
            point = users->Label2->text();
            title = users->windowTitle();
            test::keepPicture(users, u"pointusers"_s);
            users->accept();
        });
        t->start();
        form.findChild<QAction *>(u"mi_users"_s)->trigger();
        // deleteLater runs only after trigger has returned, so the timer is not deleted while its
        // own slot is running.
        t->deleteLater();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(title, u"Користувачі точки"_s);
        QCOMPARE(point, u"Мобі-Сервіс Хрещатик"_s);
        QCOMPARE(rows, (QStringList{u"Блоха Віктор Андрійович / BLOCKED"_s, u"Демченко Ольга Іванівна / DEMO"_s,
                                    u"Запорожець Петро Миколайович / PARTS"_s, u"Касьяненко Марія Степанівна / KASA"_s,
                                    u"Новак Ірина Олегівна / NEWUSER"_s}));
    }

    void pointUsersColumns()
    {
        TPointUsersForm w;
        QCOMPARE(w.View->Columns().Count(), 2);
        QCOMPARE(w.View->Columns().Items(0)->Caption(), u"Ім'я та прізвище"_s);
        QCOMPARE(w.View->Columns().Items(1)->Caption(), u"Логін доступу"_s);
        // The statement reads no more than it shows.
        grid::TMemoryGrid t;
        t.Columns().Add(u"fio"_s, grid::vtString);
        t.Columns().Add(u"name"_s, grid::vtString);
        t.Columns().Add(u"pass"_s, grid::vtString);
        reports::loadPointUsers(u"2"_s, t);
        QCOMPARE(rowsOf(t), QStringList{u"Гнатишин Оксана Романівна / LVIV"_s});
        // The pass column stays empty because the statement never fills it.
        QCOMPARE(t.ValueByName(u"pass"_s, 0)->AsString(), QString());
    }
};

QTEST_MAIN(TstReportMenu)
#include "tst_reportmenu.moc"
