/*
 * Shared helpers for the test suites. A startup hook sends the program's user data to a temporary
 * folder for each process. Recorder objects replace the message and termination handlers for as
 * long as they live. Timer-driven helpers act from inside modal loops or long actions. All
 * database helpers go through one lazily opened owner connection: run() executes with one retry
 * after a lost connection, and each public wrapper reads its results, closes the query and
 * commits. makeAccount and NewOperations build on those wrappers to add rows for each test and to
 * remove what a suite added, while uniqueName keeps names distinct across runs.
 */
#include "tests/support/testsupport.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/query.h"
#include "platform/paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What the program keeps for its user (exports, printed documents) goes to
// a folder of this test process, never into the home folder of whoever
// runs the tests; a test that resets the folder gets Qt's test location.
QTemporaryDir *g_userData = nullptr;

// Runs from the QCoreApplication constructor, so the folder is in place before any test function
// runs. Test mode makes QStandardPaths hand out Qt's test locations instead of the real ones.
void useScratchUserData()
{
    QStandardPaths::setTestModeEnabled(true);
    // QTemporaryDir replaces the XXXXXX with random characters, so test processes running side by
    // side get separate folders.
    g_userData = new QTemporaryDir(QDir::tempPath() + u"/rportal-user-XXXXXX"_s);
    rp::setUserDataDir(g_userData->path());
    // Post routines run when the application object is destroyed, so the folder outlives every
    // test. Deleting the QTemporaryDir removes the folder from disk.
    qAddPostRoutine([] {
        delete g_userData;
        g_userData = nullptr;
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(useScratchUserData)

namespace rp::test {

// Each request is recorded before it is answered. Queued answers are used first, in FIFO order;
// once the queue is empty, Yes/No and Yes/No/Cancel requests get Yes and every other button set
// gets Ok. Example: answer(No), then two questions: the first gets No, the second Yes. The handler
// captures this, which is why copying is deleted.
MessageRecorder::MessageRecorder()
{
    setMessageHandler([this](const MessageRequest &r) {
        m_messages.append(r);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel ? MsgResult::Yes : MsgResult::Ok;
    });
}

// Uninstalls the handler so that no later message reaches a lambda holding a destroyed this.
MessageRecorder::~MessageRecorder()
{
    setMessageHandler({});
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const auto &m : m_messages)
        out << m.text;
    return out;
}

// Polls every 20 ms. Timer events keep firing inside a QMessageBox's own event loop, so the lambda
// runs while exec() still blocks the test. Only a visible QMessageBox is handled; other modal
// windows are left alone. The owner frame is an empty QRect when the box has no parent. The
// default button is clicked, else the first button. A box with no buttons at all stays open.
BoxAnswerer::BoxAnswerer()
    : m_timer(new QTimer)
{
    m_timer->setInterval(20);
    QObject::connect(m_timer, &QTimer::timeout, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        const QWidget *owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        m_boxes.append({box->windowTitle(), box->text(), box->frameGeometry(), owner ? owner->frameGeometry() : QRect(),
                        box->font()});
        QAbstractButton *button = box->defaultButton();
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        if (button)
            button->click();
    });
    m_timer->start();
}

BoxAnswerer::~BoxAnswerer()
{
    // The timer has no QObject parent, so it must be deleted here. Deleting it also stops it, so
    // the lambda holding this cannot fire afterwards.
    delete m_timer;
}

QStringList BoxAnswerer::captions() const
{
    QStringList out;
    for (const Box &b : m_boxes)
        out << b.caption;
    return out;
}

TerminationRecorder::TerminationRecorder()
{
    // Clears any earlier request first, so requested() only reports requests made while this
    // object lives. The empty handler takes the place of quitting.
    resetTerminationRequest();
    setTerminationHandler([] {});
}

TerminationRecorder::~TerminationRecorder()
{
    // The handler is removed before the flag is cleared, so the next test starts with no request
    // noted.
    setTerminationHandler({});
    resetTerminationRequest();
}

// The lambda runs once per process. An unset or empty variable falls back to the loopback address
// 127.0.0.2.
QString serverHost()
{
    // Taken once: tests change the variable to play an unreachable server.
    static const QString host = [] {
        const QString h = qEnvironmentVariable("RPORTAL_SERVER_HOST");
        return h.isEmpty() ? u"127.0.0.2"_s : h;
    }();
    return host;
}

// Polls every 10 ms using a parentless timer that deletes itself with deleteLater once ready
// holds. The timer is stopped before action runs, so an action that spins its own event loop does
// not enter the lambda again. If ready never holds, polling goes on until the process ends. Both
// function objects are copied into the lambda.
void whenDuring(const std::function<bool()> &ready, const std::function<void()> &action)
{
    auto *t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, ready, action] {
        if (!ready())
            return;
        t->stop();
        t->deleteLater();
        action();
    });
    t->start();
}

QString runTag()
{
    // Milliseconds since the epoch modulo 100000000, written in base 36 and upper-cased, fixed for
    // the process. Example: 12345678 gives "7CLZI".
    static const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000, 36).toUpper();
    return tag;
}

namespace {
// Process-wide counter shared by every uniqueName call.
int g_serial = 0;
}

QString uniqueName(const QString &prefix)
{
    // The pre-increment makes the first serial 1. The 'X' keeps serial 1 plus tag "2…" apart from
    // serial 12. Example: second call, prefix "A", tag "7CLZI" gives "A2X7CLZI".
    return prefix + QString::number(++g_serial) + u'X' + runTag();
}

// Each statement commits on its own, so a failure partway leaves the earlier rows in place. The
// point's id comes back through returning and is bound into the REGION_USER row. With no login
// given, it becomes "T" plus the tag, e.g. "T3X7CLZI"; the fio carries the same tag.
Account makeAccount(const QString &password, int active, int level, bool withOwnClientRow, const QString &login)
{
    const QString tag = uniqueName(QString());
    Account a;
    a.login = login.isEmpty() ? u"T"_s + tag : login;
    a.password = password;
    a.fio = u"Тестенко Ґео "_s + tag;
    const QVariant point = adminValue(
        u"insert into client (id, name, dyrector, np_pdv, k1, k2, nacinka, client_type, group_cod) "
        "values (0, :name, 'Директор', '1234567890', 1.1, 1.25, 15, 1, 0) returning id"_s,
        {{u"name"_s, QString(u"Тестова точка "_s + tag)}});
    if (withOwnClientRow)
        adminExec(u"insert into client (id, name, client_type, group_cod) values (0, :name, 1, 7)"_s,
                  {{u"name"_s, a.fio}});
    a.id = adminValue(u"insert into region_user (id, name, pass, access_level, is_active, comment, "
                      "client_cod, adres, fio, db_name) values (0, :login, :pass, :level, :active, "
                      "'', :point, 'м. Київ', :fio, 'Київ') returning id"_s,
                      {{u"login"_s, a.login},
                       {u"pass"_s, a.password},
                       {u"level"_s, level},
                       {u"active"_s, active},
                       {u"point"_s, point},
                       {u"fio"_s, a.fio}})
               .toLongLong();
    return a;
}

QString keepPicture(const QImage &image, const QString &name)
{
    // The folder comes from a compile-time macro and is created on demand. A failed save returns
    // an empty string rather than failing the test.
    const QString dir = QStringLiteral(RP_PICTURE_DIR);
    QDir().mkpath(dir);
    const QString path = dir + u'/' + name + u".png"_s;
    return image.save(path) ? path : QString();
}

QString keepPicture(QWidget *widget, const QString &name)
{
    // grab() renders the widget together with its children as they currently look.
    return keepPicture(widget->grab().toImage(), name);
}

// Marks the current highest ids, with coalesce giving 0 for an empty table. The object must
// therefore be created before the suite's first write.
NewOperations::NewOperations()
    : m_operate(adminValue(u"select coalesce(max(id), 0) from operate"_s).toLongLong())
    , m_lines(adminValue(u"select coalesce(max(id), 0) from rahunok_detal"_s).toLongLong())
{
}

void NewOperations::drop()
{
    // Lines go first, whether newer than the line mark or belonging (by relcod) to a newer
    // operation, so no line is left referring to an operation removed by the next statement.
    adminExec(u"delete from rahunok_detal where id > :l or relcod > :o"_s, {{u"l"_s, m_lines}, {u"o"_s, m_operate}});
    adminExec(u"delete from operate where id > :o"_s, {{u"o"_s, m_operate}});
}

QString stateDir()
{
    return qEnvironmentVariable("RPORTAL_TEST_STATE");
}

// A reference to a heap object that is never deleted. Each call reopens the connection if it is
// closed, which is what happens after run() closes it on a lost connection. The password file is
// trimmed of surrounding whitespace; a missing file aborts the whole test process.
static db::Connection &admin()
{
    // Never destroyed: the client library may be gone when statics are.
    static db::Connection &c = *new db::Connection(u"rportal-test-admin"_s);
    if (!c.isOpen()) {
        QFile f(stateDir() + u"/firebird/sysdba.password"_s);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("The test server's SYSDBA password is missing (RPORTAL_TEST_STATE)");
        c.open(serverHost(), u"SYSDBA"_s, QString::fromLatin1(f.readAll().trimmed()));
    }
    return c;
}

// Each attempt builds a fresh query on admin(), because the previous one belongs to a closed
// connection. On attempt 0, a lost connection closes the owner connection so that the next admin()
// call reopens it. Any other error, or a second failure, propagates. The executed query is
// returned so callers can read its rows.
static std::unique_ptr<db::Query> run(const QString &sql, const QVariantMap &binds)
{
    for (int attempt = 0;; ++attempt) {
        auto q = std::make_unique<db::Query>(admin(), sql);
        for (auto it = binds.begin(); it != binds.end(); ++it)
            q->bind(it.key(), it.value());
        try {
            q->exec();
            return q;
        } catch (const db::DbError &e) {
            // A suite that stopped and started the server meanwhile: the
            // owner connects again, once.
            if (attempt > 0 || !e.isConnectionLost())
                throw;
            admin().close();
        }
    }
}

void adminExec(const QString &sql, const QVariantMap &binds)
{
    // Any result set is discarded along with the query; only the commit matters here.
    run(sql, binds);
    admin().commit();
}

QVariant adminValue(const QString &sql, const QVariantMap &binds)
{
    const auto q = run(sql, binds);
    // Reads the first column of the first row; with no rows the value is a null QVariant. The
    // query is closed before the commit.
    QVariant v = q->next() ? q->value(0) : QVariant();
    q->close();
    admin().commit();
    return v;
}

QList<QVariantList> adminRows(const QString &sql, const QVariantMap &binds)
{
    const auto q = run(sql, binds);
    QList<QVariantList> rows;
    // Each row is a list in column order.
    while (q->next()) {
        QVariantList r;
        for (int i = 0; i < q->columnCount(); ++i)
            r << q->value(i);
        rows << r;
    }
    q->close();
    admin().commit();
    return rows;
}

QList<QVariantMap> adminRecords(const QString &sql, const QVariantMap &binds)
{
    const auto q = run(sql, binds);
    QList<QVariantMap> rows;
    while (q->next()) {
        QVariantMap r;
        for (int i = 0; i < q->columnCount(); ++i)
            r.insert(q->columnName(i).toUpper(), q->value(i));
        rows << r;
    }
    q->close();
    admin().commit();
    return rows;
}

} // namespace rp::test
