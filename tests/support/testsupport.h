#pragma once

#include "platform/messages.h"

#include <QApplication>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>

class QImage;
class QWidget;

namespace rp::test {

// Records every message box of the program and answers it: from the queue
// of answers while it lasts, then with Ok/Yes. Installed while it lives.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    void answer(MsgResult result) { m_answers.append(result); }
    const QList<MessageRequest> &messages() const { return m_messages; }
    QStringList texts() const;
    void clear() { m_messages.clear(); }

private:
    QList<MessageRequest> m_messages;
    QList<MsgResult> m_answers;
};

// Answers the program's real message boxes, each in its modal loop, as a
// user would: notes what a box showed and where, then presses its default
// button. For tests of what the boxes themselves do (placement, size, being
// shown at all); the recorder above answers without a box.
class BoxAnswerer
{
public:
    struct Box
    {
        QString caption;
        QString text;
        QRect geometry;   // the box's frame on the screen
        QRect owner; // the frame of the window it belongs to
        QFont font;
    };
    BoxAnswerer();
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer &) = delete;
    BoxAnswerer &operator=(const BoxAnswerer &) = delete;

    const QList<Box> &boxes() const { return m_boxes; }
    QStringList captions() const;

private:
    QTimer *m_timer;
    QList<Box> m_boxes;
};

// Acts on the modal window of the given class once it is up: a modal
// window runs a loop of its own, so the test acts from inside it.
template <class Window>
void whenModal(std::function<void(Window *)> action)
{
    auto *t = new QTimer;
    t->setInterval(20);
    QObject::connect(t, &QTimer::timeout, [t, action] {
        if (auto *w = qobject_cast<Window *>(QApplication::activeModalWidget())) {
            t->stop();
            t->deleteLater();
            action(w);
        }
    });
    t->start();
}

// Runs `action` once, as soon as `ready` holds, from inside a long action
// of a window that lets events through meanwhile (a transfer, a save).
void whenDuring(const std::function<bool()> &ready, const std::function<void()> &action);

// Records termination requests instead of quitting. Installed while it lives.
class TerminationRecorder
{
public:
    TerminationRecorder();
    ~TerminationRecorder();
    bool requested() const { return terminationRequested(); }
};

// The test run's server (RPORTAL_SERVER_HOST as it was when first asked),
// reached as its owner for
// preparing and checking data behind the program's back.
QString serverHost();
void adminExec(const QString &sql, const QVariantMap &binds = {});
QVariant adminValue(const QString &sql, const QVariantMap &binds = {});
QList<QVariantList> adminRows(const QString &sql, const QVariantMap &binds = {});
// The rows with their columns by upper-case name.
QList<QVariantMap> adminRecords(const QString &sql, const QVariantMap &binds = {});

// This run's tag: names made with it stay unique also when the suites run
// again against the same server.
QString runTag();
// prefix, a serial number of the run, "X" and the run's tag.
QString uniqueName(const QString &prefix);

// One account of its own per test, on a point of its own (K1 1.1, K2 1.25,
// NACINKA 15, director "Директор"), with the user's own CLIENT row (GROUP_COD
// 7) unless told otherwise, so tests never depend on each other's rows.
struct Account
{
    QString login;
    QString password;
    QString fio;
    qint64 id = 0;
};
Account makeAccount(const QString &password = QStringLiteral("secret"), int active = 1, int level = 2,
                    bool withOwnClientRow = true, const QString &login = {});

// Keeps a picture of a window or an image for people to look at: a record,
// not an assertion. Saved as <build>/pictures/<name>.png; returns the path
// (empty when it could not be written).
QString keepPicture(QWidget *widget, const QString &name);
QString keepPicture(const QImage &image, const QString &name);

// The operations (OPERATE) and list lines (RAHUNOK_DETAL) a suite adds,
// dropped again at its end so later suites do not find them in their
// periods and counts. Made before the suite writes.
class NewOperations
{
public:
    NewOperations();
    void drop();

private:
    qint64 m_operate = 0;
    qint64 m_lines = 0;
};

// The test servers' state folder (the Firebird launcher and the FTP servers).
QString stateDir();

} // namespace rp::test
