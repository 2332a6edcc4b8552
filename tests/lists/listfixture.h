#pragma once

// Rows the lists tests make behind the program's back, and the steps they
// share: logging in as the fixture's DEMO user (point 1 "Мобі-Сервіс
// Хрещатик", own client row 5), answering modal windows, catching the act.

#include "db/connection.h"
#include "platform/paths.h"
#include "reports/engine/previewwindow.h"
#include "session/account.h"
#include "session/usercontext.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <functional>

namespace listtest {

inline const QString kPoint = QStringLiteral("Мобі-Сервіс Хрещатик");
inline const QString kOtherPoint = QStringLiteral("Зв'язок Плюс Львів");
inline const QString kDemoClient = QStringLiteral("Демченко Ольга Іванівна"); // CLIENT 5, DEMO's own row

inline void login()
{
    rp::db::Connection::main().open(rp::test::serverHost());
    userContext() = UserContext();
    if (!rp::session::loadAccount(QStringLiteral("DEMO"), QStringLiteral("demo123"), userContext()))
        qFatal("The fixture's DEMO account is missing");
    rp::session::loadOwnClientRow(userContext());
    userContext().DB_COD = 1; // "Київ", as the dictionaries would find it
}

// An intake operation (OPERCODE 1) of a point; its OPERATE.ID.
struct Intake
{
    qint32 number = 0;
    QDateTime data = QDateTime(QDate(2011, 3, 2), QTime(10, 15));
    QString point = kPoint;
    int model = 1; // TOVAR_LIST 1 "Nokia 6300"
    QString imei = QStringLiteral("356789012345678");
    double sumav = 0;
    int isGar = 0;
    int outGar = 0;
};

inline qint64 insertIntake(const Intake &i)
{
    return rp::test::adminValue(
               QStringLiteral("insert into operate (id, data, opercode, n_nakl, tovar_cod, ime, client_name, priyom_cod, "
                              "is_gar, out_gar, sumav, state, region_user_in) values (0, :data, 1, :n, :model, :ime, "
                              ":point, 5, :gar, :out, :sumav, 2, 1) returning id"),
               {{QStringLiteral("data"), i.data},
                {QStringLiteral("n"), i.number},
                {QStringLiteral("model"), i.model},
                {QStringLiteral("ime"), i.imei},
                {QStringLiteral("point"), i.point},
                {QStringLiteral("gar"), i.isGar},
                {QStringLiteral("out"), i.outGar},
                {QStringLiteral("sumav"), i.sumav}})
        .toLongLong();
}

// A list (OPERCODE 6) as the point or the service centre made it.
struct List
{
    qint32 number = 0;
    QDateTime data = QDateTime(QDate(2011, 3, 2), QTime(12, 0));
    QString point = kPoint;
    int optype = 1;
    int isExecr = 1;
    int isExecv = 0;
    double suma = 0;
    int maker = 5; // PRIYOM_COD: the CLIENT row shown as "Виконавець"
};

inline qint64 insertList(const List &l)
{
    return rp::test::adminValue(
               QStringLiteral("insert into operate (id, relcod, data, opercode, n_nakl, tovar_cod, client_name, priyom_cod, "
                              "suma, optype, is_execr, is_execv, region_user_in) values (0, 0, :data, 6, :n, 0, :point, "
                              ":maker, :suma, :type, :execr, :execv, 1) returning id"),
               {{QStringLiteral("data"), l.data},
                {QStringLiteral("n"), l.number},
                {QStringLiteral("point"), l.point},
                {QStringLiteral("maker"), l.maker},
                {QStringLiteral("suma"), l.suma},
                {QStringLiteral("type"), l.optype},
                {QStringLiteral("execr"), l.isExecr},
                {QStringLiteral("execv"), l.isExecv}})
        .toLongLong();
}

inline void insertLine(qint64 listId, qint32 order, const QString &model, double cina)
{
    rp::test::adminExec(QStringLiteral("insert into rahunok_detal (id, tovar_name, od_vym, kilkist, cina, n_nakl, relcod) "
                                       "values (0, :model, 'шт.', 1, :cina, :n, :list)"),
                        {{QStringLiteral("model"), model},
                         {QStringLiteral("cina"), cina},
                         {QStringLiteral("n"), order},
                         {QStringLiteral("list"), listId}});
}

// Runs action on the first modal window of type T that comes up, once;
// polls until then (or gives up after 10 s). stopWaiting() ends a watch
// that found nothing, so it cannot catch a later test's window.
template <class T>
QPointer<QTimer> whenModal(std::function<void(T *)> action)
{
    auto *timer = new QTimer;
    auto started = std::make_shared<QDateTime>(QDateTime::currentDateTime());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action, started] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(w);
        } else if (started->msecsTo(QDateTime::currentDateTime()) > 10000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return timer;
}

inline void stopWaiting(QPointer<QTimer> timer)
{
    delete timer.data();
}

// Catches the acts the windows show instead of opening their preview.
class ActSpy
{
public:
    ActSpy()
    {
        rp::report::PreviewWindow::setShowHandler([this](rp::report::PreviewWindow &w) {
            shown << w.report();
        });
    }
    ~ActSpy() { rp::report::PreviewWindow::setShowHandler({}); }
    QList<rp::report::PreparedReport> shown;

    // The texts of a prepared report's items, page after page.
    static QStringList texts(const rp::report::PreparedReport &r)
    {
        QStringList out;
        for (const auto &page : r.pages)
            for (const auto &item : page.items)
                out << item.text;
        return out;
    }
};

// A program folder whose two act templates print their variables plainly:
// one band line per record, the list's values in the summary.
class ActFolder
{
public:
    ActFolder()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("Source"));
        write(QStringLiteral("akt_priyom_pered.frf"), QStringLiteral("ACT-PRIYOM"));
        write(QStringLiteral("akt_fin_pered.frf"), QStringLiteral("ACT-FIN"));
        rp::setProgramDir(m_dir.path());
    }
    ~ActFolder() { rp::setProgramDir({}); }
    QString path() const { return m_dir.path(); }

private:
    void write(const QString &name, const QString &title)
    {
        QFile f(m_dir.path() + QStringLiteral("/Source/") + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<report title="%1">
  <page size="A4" margins="10 10 10 10">
    <band type="masterData" height="5" dataset="InfoDataset">
      <text x="0" y="0" w="190" h="5">ROW|[ext_datain]|[ext_n_nakl]|[ext_tovar]|[ext_imei]|[sumav]</text>
    </band>
    <band type="reportSummary" height="5">
      <text x="0" y="0" w="190" h="5">SUM|[kilkist]|[all_sumav]|[znakl]|[zklient]|[zuser]|[zadres]|[data]</text>
    </band>
  </page>
</report>
)").arg(title).toUtf8());
    }
    QTemporaryDir m_dir;
};

inline QStringList linesStarting(const QStringList &texts, const QString &prefix)
{
    QStringList out;
    for (const QString &t : texts)
        if (t.startsWith(prefix))
            out << t;
    return out;
}

} // namespace listtest
