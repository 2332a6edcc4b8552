/*
 * Routes message boxes, file, text and colour dialogs, program starts and the Ctrl-key query
 * through installable std::function slots at file scope: each entry point calls its handler when
 * one is set and otherwise uses the Qt dialog or asks Qt directly, and setting an empty function
 * restores the default. Termination has two paths: requestTermination() sets a flag and schedules
 * exitWhenIdle(), which checks again every 50 ms until the nested event loops have unwound, while
 * terminateNow() exits at once. pause() keeps events flowing for a time scaled by g_pauseScale.
 */
#include "platform/messages.h"

#include "platform/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QMessageBox>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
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
// Set by both termination calls and cleared only by resetTerminationRequest().
bool g_terminationRequested = false;
// Multiplies every pause() length; 1.0 leaves them unchanged.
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
    // MsgIcon::None and any value outside the enum give no icon.
    return QMessageBox::NoIcon;
}

// The window system draws the caption in its own, usually bold and larger,
// font beside an icon and three buttons; a box only as wide as its text
// shows a long caption cut ("ЗМІНІТЬ ПАРОЛЬ. ДОСТ…АНО!!!").
void fitCaption(QMessageBox &box)
{
    // Measures the caption in the MDI title-bar font, made bold and 20% larger to come close to
    // the window system's caption font.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    // Example: a caption 300 px wide gives a 460 px spacer; the extra 160 px allow for the icon
    // and the title buttons.
    const int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + 160;
    // The spacer sits in a new row spanning all columns, so it widens the box without moving its
    // contents.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

MsgResult resultOf(const QMessageBox &box, MsgButtons buttons)
{
    // A box closed without a click, for instance by QCoreApplication::exit(), maps to no standard
    // button and falls through to the second switch.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    default: break;
    }
    // Closed without an answer (the program is ending): never a consent.
    switch (buttons) {
    // Example: YesNo gives No and OkCancel gives Cancel; an Ok-only box reports Ok, since it
    // offered nothing to refuse.
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel: break;
    }
    return MsgResult::Cancel;
}
} // namespace

MsgResult showMessage(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons, QWidget *parent)
{
    const MessageRequest request{text, caption, icon, buttons};
    // An installed handler answers instead of a box, and its result is returned unchanged.
    if (g_messageHandler)
        return g_messageHandler(request);

    // Centred over the window it belongs to.
    QMessageBox box(toQt(icon), caption, text, QMessageBox::NoButton, parent ? parent : QApplication::activeWindow());
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    }
    // Yes, No and Cancel get Ukrainian labels; Ok keeps Qt's own text.
    if (auto *b = box.button(QMessageBox::Yes)) b->setText(u"Так"_s);
    if (auto *b = box.button(QMessageBox::No)) b->setText(u"Ні"_s);
    if (auto *b = box.button(QMessageBox::Cancel)) b->setText(u"Скасувати"_s);
    fitCaption(box);
    box.exec();
    return resultOf(box, buttons);
}

void setMessageHandler(MessageHandler handler)
{
    g_messageHandler = std::move(handler);
}

namespace {

// The filter entry whose patterns match the path's extension, else the first.
QString filterOfPath(const QString &filters, const QString &path)
{
    // Example: filters "DBF (*.dbf);;Text File (*.txt)" and path "a.TXT" return "Text File
    // (*.txt)"; an entry without parentheses is read as a list of patterns itself.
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
    // No suffix or no matching pattern gives the first entry; no entries give an empty string.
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
    // A cancel (empty path) keeps the filter as returned; a chosen path with no filter gets the
    // one a dialog would have shown.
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
    // The handler sees the proposed text in the request and writes its answer into the same text;
    // with the Qt dialog a cancel leaves text unchanged.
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
    // The caption is the application's display name; an installed message handler answers instead
    // of the box.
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
        // Exceptions not derived from std::exception get a fixed generic text.
        reportError(u"Невідома помилка"_s, parent);
    }
    return false;
}

namespace {
// Keeps repeated requestTermination() calls from starting a second chain of exitWhenIdle checks;
// cleared once exit is issued.
bool g_exitScheduled = false;

// Ends the program once no action is running any more. Leaving the event
// loops at once would close every message box the action opens afterwards
// before anybody sees it, so this looks again until the main event loop
// itself delivers the check. A modal window that merely waits for the user
// (not a message box, which is answered first) ends like the action that
// opened it would have it end.
void exitWhenIdle()
{
    // The number of event loops running in this thread; each nested exec() of a dialog adds one.
    const int loops = QThread::currentThread()->loopLevel();
    QWidget *modal = QApplication::activeModalWidget();
    if (dynamic_cast<Application *>(QCoreApplication::instance())) {
        const int depth = Application::eventDepth(); // this check's own delivery included
        // A depth of 1 means only this timer event is being delivered, so no action is on the
        // stack and the program can end.
        if (depth <= 1) {
            g_exitScheduled = false;
            // exit() rather than quit(): windows get no say, as with a lost connection.
            QCoreApplication::exit(0);
            return;
        }
        auto *dialog = qobject_cast<QDialog *>(modal);
        // When the depth equals the loop level and the modal window is a QDialog other than a
        // QMessageBox, it is rejected so its exec() returns and the unwinding can go on.
        if (depth == loops && dialog && !qobject_cast<QMessageBox *>(dialog))
            dialog->done(QDialog::Rejected);
    } else if (loops <= 1 && !modal) {
        g_exitScheduled = false;
        QCoreApplication::exit(0);
        return;
    }
    // Not idle yet: check again in 50 ms.
    QTimer::singleShot(50, QCoreApplication::instance(), exitWhenIdle);
}
} // namespace

void requestTermination()
{
    g_terminationRequested = true;
    // A handler replaces the scheduling; the flag is still set, so terminationRequested() reports
    // the request.
    if (g_terminationHandler) {
        g_terminationHandler();
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application nothing is scheduled; a request while one is pending adds nothing.
    if (!app || g_exitScheduled)
        return;
    g_exitScheduled = true;
    // A zero timeout makes the first check run only once control is back in an event loop.
    QTimer::singleShot(0, app, exitWhenIdle);
}

void terminateNow()
{
    g_terminationRequested = true;
    if (g_terminationHandler) {
        g_terminationHandler();
        return;
    }
    // exit() ends the event loops at once, so open boxes close unanswered and resultOf() picks the
    // refusing answer.
    QCoreApplication::exit(0);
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
    // Asks the window system for the current modifier state rather than the state of the last
    // input event.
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
    // Example: 500 ms at scale 0.1 gives 50 ms; a scale of 0 or a result under 1 ms gives a single
    // pass over pending events and no wait.
    const int ms = int(milliseconds * g_pauseScale);
    QCoreApplication::processEvents();
    if (ms <= 0)
        return;
    QDeadlineTimer deadline(ms);
    QTimer wake; // makes the wait below return at the deadline at the latest
    wake.setSingleShot(true);
    wake.start(ms);
    // Each pass blocks until an event arrives; the wake timer's own event ends the last wait at
    // the deadline.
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
    // Started detached with no arguments, so it is not tied to this process.
    return QProcess::startDetached(path, {});
}

void setProgramStarter(std::function<bool(const QString &)> starter)
{
    g_starter = std::move(starter);
}

} // namespace rp
