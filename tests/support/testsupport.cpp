#include "tests/support/testsupport.h"

#include "db/connection.h"
#include "db/query.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace rp::test {

MessageRecorder::MessageRecorder()
{
    setMessageHandler([this](const MessageRequest &r) {
        m_messages.append(r);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel ? MsgResult::Yes : MsgResult::Ok;
    });
}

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

TerminationRecorder::TerminationRecorder()
{
    resetTerminationRequest();
    setTerminationHandler([] {});
}

TerminationRecorder::~TerminationRecorder()
{
    setTerminationHandler({});
    resetTerminationRequest();
}

QString serverHost()
{
    // Taken once: tests change the variable to play an unreachable server.
    static const QString host = [] {
        const QString h = qEnvironmentVariable("RPORTAL_SERVER_HOST");
        return h.isEmpty() ? u"127.0.0.2"_s : h;
    }();
    return host;
}

QString keepPicture(const QImage &image, const QString &name)
{
    const QString dir = QStringLiteral(RP_PICTURE_DIR);
    QDir().mkpath(dir);
    const QString path = dir + u'/' + name + u".png"_s;
    return image.save(path) ? path : QString();
}

QString keepPicture(QWidget *widget, const QString &name)
{
    return keepPicture(widget->grab().toImage(), name);
}

QString stateDir()
{
    return qEnvironmentVariable("RPORTAL_TEST_STATE");
}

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

static std::unique_ptr<db::Query> run(const QString &sql, const QVariantMap &binds)
{
    auto q = std::make_unique<db::Query>(admin(), sql);
    for (auto it = binds.begin(); it != binds.end(); ++it)
        q->bind(it.key(), it.value());
    q->exec();
    return q;
}

void adminExec(const QString &sql, const QVariantMap &binds)
{
    run(sql, binds);
    admin().commit();
}

QVariant adminValue(const QString &sql, const QVariantMap &binds)
{
    const auto q = run(sql, binds);
    QVariant v = q->next() ? q->value(0) : QVariant();
    q->close();
    admin().commit();
    return v;
}

QList<QVariantList> adminRows(const QString &sql, const QVariantMap &binds)
{
    const auto q = run(sql, binds);
    QList<QVariantList> rows;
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

} // namespace rp::test
