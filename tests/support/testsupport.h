#pragma once

#include "platform/messages.h"

#include <QList>
#include <QString>
#include <QVariant>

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

// Keeps a picture of a window or an image for people to look at: a record,
// not an assertion. Saved as <build>/pictures/<name>.png; returns the path
// (empty when it could not be written).
QString keepPicture(QWidget *widget, const QString &name);
QString keepPicture(const QImage &image, const QString &name);

// The test servers' state folder (the Firebird launcher and the FTP servers).
QString stateDir();

} // namespace rp::test
