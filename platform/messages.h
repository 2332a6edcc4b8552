#pragma once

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
    QString filter;
};
// Empty text when the user cancels.
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir = {}, const QString &filter = {});
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir = {}, const QString &filter = {});
using FileDialogHandler = std::function<QString(const FileDialogRequest &)>;
void setFileDialogHandler(FileDialogHandler handler);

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
