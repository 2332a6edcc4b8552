#pragma once

#include <QDateTime>
#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;

// The login window: the program's only gate. "Вхід" runs the login sequence;
// the window ends with success only when the whole sequence succeeded.
class TLoginForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLoginForm(QWidget *parent = nullptr);

    // Runs the login sequence, as "Вхід" does (ignored while it runs).
    void Login();

    // Only "X" ends the program from here: Escape and a close request of
    // the window system do nothing, idle or during an attempt.
    void reject() override;

    QLabel *Label1;       // status line
    QLabel *Label4;       // version
    QLineEdit *Edit1;     // login
    QLineEdit *Edit2;     // password
    QToolButton *SpeedButton3; // "Вхід"
    QToolButton *SpeedButton2; // "_"
    QToolButton *SpeedButton1; // "X"
    QProgressBar *Gauge1;

signals:
    // Every text the status line shows, in order.
    void StatusChanged(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Outcome { Success, Idle, Stopped };
    Outcome runSequence(const QString &login, const QString &password);
    bool connectToServer();
    Outcome checkVersion();
    Outcome checkLogin(const QString &login, const QString &password);
    Outcome loadAccount(const QString &login, const QString &password);
    void loadOwnClientRow();
    void checkClock();
    void recordLogin(const QString &login, const QString &password, bool success);
    void applyPasswordRule(const QString &login, const QString &password);

    void status(const QString &text);
    void closeButton();

    bool m_closing = false; // "X" was pressed
};

// Upper-cases the letters a-z only; every other character stays as typed.
QString upperLatin(const QString &text);

// The clock check: the server's time cut to whole seconds against the
// workstation's, the difference truncated to whole seconds; more than 180
// refuses. A time that cannot be read refuses as well.
bool clockDiffers(const QDateTime &workstation, const QDateTime &server);

// The width of the login and password columns (REGION_USER.NAME and PASS,
// MHISTORY.LOGIN and PASS): the fields take no more.
inline constexpr int kLoginWidth = 255;
