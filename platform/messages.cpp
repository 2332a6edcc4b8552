#include "platform/messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QMessageBox>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace rp {

namespace {
MessageHandler g_messageHandler;
FileDialogHandler g_fileHandler;
TextHandler g_textHandler;
std::function<QColor(const QColor &)> g_colorHandler;
std::function<void()> g_terminationHandler;
std::function<bool()> g_ctrlProbe;
bool g_terminationRequested = false;
double g_pauseScale = 1.0;
std::function<bool(const QString &)> g_starter;

QMessageBox::Icon toQt(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

MsgResult showMessage(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons, QWidget *parent)
{
    const MessageRequest request{text, caption, icon, buttons};
    if (g_messageHandler)
        return g_messageHandler(request);

    QMessageBox box(toQt(icon), caption, text, QMessageBox::NoButton, parent ? parent : QApplication::activeWindow());
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    }
    if (auto *b = box.button(QMessageBox::Yes)) b->setText(u"Так"_s);
    if (auto *b = box.button(QMessageBox::No)) b->setText(u"Ні"_s);
    if (auto *b = box.button(QMessageBox::Cancel)) b->setText(u"Скасувати"_s);
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    default: return buttons == MsgButtons::Ok || buttons == MsgButtons::OkCancel ? MsgResult::Ok : MsgResult::Cancel;
    }
}

void setMessageHandler(MessageHandler handler)
{
    g_messageHandler = std::move(handler);
}

namespace {

// The filter entry whose patterns match the path's extension, else the first.
QString filterOfPath(const QString &filters, const QString &path)
{
    const QStringList entries = filters.split(u";;"_s, Qt::SkipEmptyParts);
    const QString suffix = QFileInfo(path).suffix();
    if (!suffix.isEmpty()) {
        static const QRegularExpression patterns(u"\\(([^)]*)\\)"_s);
        for (const QString &entry : entries) {
            const QRegularExpressionMatch m = patterns.match(entry);
            for (const QString &p : (m.hasMatch() ? m.captured(1) : entry).split(u' ', Qt::SkipEmptyParts))
                if (p.startsWith(u"*."_s) && p.mid(2).compare(suffix, Qt::CaseInsensitive) == 0)
                    return entry;
        }
    }
    return entries.value(0);
}

FileDialogAnswer fileDialog(FileDialogKind kind, QWidget *parent, const QString &caption, const QString &dir,
                            const QString &filter)
{
    FileDialogAnswer answer;
    if (g_fileHandler) {
        answer = g_fileHandler(FileDialogRequest{kind, caption, dir, filter});
    } else {
        QString chosen;
        answer.path = kind == FileDialogKind::Open ? QFileDialog::getOpenFileName(parent, caption, dir, filter, &chosen)
                                                   : QFileDialog::getSaveFileName(parent, caption, dir, filter, &chosen);
        answer.filter = chosen;
    }
    if (!answer.path.isEmpty() && answer.filter.isEmpty())
        answer.filter = filterOfPath(filter, answer.path);
    return answer;
}

} // namespace

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return fileDialog(FileDialogKind::Open, parent, caption, dir, filter).path;
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                        QString *selectedFilter)
{
    const FileDialogAnswer answer = fileDialog(FileDialogKind::Save, parent, caption, dir, filter);
    if (selectedFilter)
        *selectedFilter = answer.filter;
    return answer.path;
}

void setFileDialogHandler(FileDialogHandler handler)
{
    g_fileHandler = std::move(handler);
}

bool askText(QWidget *parent, const QString &caption, const QString &label, QString &text)
{
    if (g_textHandler)
        return g_textHandler(TextRequest{caption, label, text}, text);
    bool ok = false;
    const QString typed = QInputDialog::getText(parent, caption, label, QLineEdit::Normal, text, &ok);
    if (ok)
        text = typed;
    return ok;
}

void setTextHandler(TextHandler handler)
{
    g_textHandler = std::move(handler);
}

QColor chooseColor(QWidget *parent, const QColor &initial)
{
    if (g_colorHandler)
        return g_colorHandler(initial);
    return QColorDialog::getColor(initial, parent);
}

void setColorHandler(std::function<QColor(const QColor &)> handler)
{
    g_colorHandler = std::move(handler);
}

void reportError(const QString &text, QWidget *parent)
{
    showMessage(text, QGuiApplication::applicationDisplayName(), MsgIcon::Error, MsgButtons::Ok, parent);
}

bool guarded(const std::function<void()> &action, QWidget *parent)
{
    try {
        action();
        return true;
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()), parent);
    } catch (...) {
        reportError(u"Невідома помилка"_s, parent);
    }
    return false;
}

void requestTermination()
{
    g_terminationRequested = true;
    if (g_terminationHandler) {
        g_terminationHandler();
        return;
    }
    if (QCoreApplication *app = QCoreApplication::instance())
        // exit() rather than quit(): windows get no say, as with a lost connection.
        QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

bool terminationRequested()
{
    return g_terminationRequested;
}

void setTerminationHandler(std::function<void()> handler)
{
    g_terminationHandler = std::move(handler);
}

void resetTerminationRequest()
{
    g_terminationRequested = false;
}

bool ctrlHeld()
{
    if (g_ctrlProbe)
        return g_ctrlProbe();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

void setCtrlHeldOverride(std::function<bool()> probe)
{
    g_ctrlProbe = std::move(probe);
}

} // namespace rp

namespace rp {

void pause(int milliseconds)
{
    const int ms = int(milliseconds * g_pauseScale);
    QCoreApplication::processEvents();
    if (ms <= 0)
        return;
    QDeadlineTimer deadline(ms);
    QTimer wake; // makes the wait below return at the deadline at the latest
    wake.setSingleShot(true);
    wake.start(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void setPauseScale(double scale)
{
    g_pauseScale = scale;
}

bool startProgram(const QString &path)
{
    if (g_starter)
        return g_starter(path);
    return QProcess::startDetached(path, {});
}

void setProgramStarter(std::function<bool(const QString &)> starter)
{
    g_starter = std::move(starter);
}

} // namespace rp
