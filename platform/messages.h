#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace rp {

// Message boxes, questions and file dialogs of the whole program go through
// here. A test installs a handler that answers them without a modal loop.

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct MessageRequest
{
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
};

MsgResult showMessage(const QString &text, const QString &caption, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok, QWidget *parent = nullptr);

using MessageHandler = std::function<MsgResult(const MessageRequest &)>;
// Replaces the message box; an empty handler restores it.
void setMessageHandler(MessageHandler handler);

enum class FileDialogKind { Open, Save };
struct FileDialogRequest
{
    FileDialogKind kind = FileDialogKind::Open;
    QString caption;
    QString directory;
    QString filter; // "DBF (*.dbf);;Text File (*.txt)"
};
// What the user chose: the path (empty when cancelled) and the filter the
// dialog showed at that moment. A handler may leave the filter empty: it is
// then the filter matching the path's extension, or else the first one, as
// a dialog would have shown it.
struct FileDialogAnswer
{
    FileDialogAnswer(const QString &chosenPath = {}, const QString &chosenFilter = {})
        : path(chosenPath)
        , filter(chosenFilter)
    {
    }
    QString path;
    QString filter;
};
// Empty text when the user cancels. `selectedFilter`, when given, receives
// the chosen filter (one entry of `filter`, e.g. "DBF (*.dbf)").
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir = {}, const QString &filter = {});
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir = {}, const QString &filter = {},
                        QString *selectedFilter = nullptr);
using FileDialogHandler = std::function<FileDialogAnswer(const FileDialogRequest &)>;
void setFileDialogHandler(FileDialogHandler handler);

// A line of text asked of the user (a name, a number). False when cancelled.
struct TextRequest
{
    QString caption;
    QString label;
    QString text; // the proposed text
};
bool askText(QWidget *parent, const QString &caption, const QString &label, QString &text);
using TextHandler = std::function<bool(const TextRequest &, QString &text)>;
void setTextHandler(TextHandler handler);

// The colour dialog; an invalid colour when cancelled.
QColor chooseColor(QWidget *parent, const QColor &initial);
void setColorHandler(std::function<QColor(const QColor &initial)> handler);

// The general error report: a message box with the error text; the action
// that failed stops, and the window stays as it was.
void reportError(const QString &text, QWidget *parent = nullptr);

// Runs an action started by the user inside the general error report.
// Returns false when it failed (the failure has been reported).
bool guarded(const std::function<void()> &action, QWidget *parent = nullptr);

// Ends the program once control returns to the event loop; what the running
// action still has to do runs first, and every message it still shows is
// shown and answered. Tests install a handler instead.
void requestTermination();
// Ends the program at once, leaving every event loop (open boxes close
// unanswered, as with a desktop logout where nobody is there to answer).
void terminateNow();
bool terminationRequested();
void setTerminationHandler(std::function<void()> handler);
void resetTerminationRequest(); // tests

// Lets the windows repaint and take clicks for the given time while the
// caller's action goes on afterwards. Unlike a nested event loop it is not
// cut short by a termination request. Tests scale all pauses (0 = none).
void pause(int milliseconds);
void setPauseScale(double scale);

// Starts another program in a normal window; false when it cannot be started.
bool startProgram(const QString &path);
void setProgramStarter(std::function<bool(const QString &path)> starter);

// The keyboard's Ctrl key at this moment; tests fix it.
bool ctrlHeld();
void setCtrlHeldOverride(std::function<bool()> probe);

} // namespace rp
