#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;
class TLoginForm;

namespace rp {
class Report;
}

// The frame of the program: the menu, the child windows, the status bar and
// the connection watchdog. Closing it ends the program.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    QMdiArea *mdiArea() const { return m_mdi; }
    TLoginForm *loginForm() const { return m_login; }
    QTimer *watchdog() const { return m_watchdog; }
    QLabel *statusPanel(int index) const { return m_panels[index]; }
    // The report object of the fixed documents (no value callback).
    rp::Report &report() const { return *m_report; }

    // Shows the login window modally; on success the main window becomes
    // usable, otherwise the program ends. Runs once, when first shown.
    void RunLogin();
    // The state after a successful login: watchdog on, status bar filled.
    void StartWork();

    // The replace rule of the child-window commands: when any window named
    // `name` is open, the one this command opened last is destroyed.
    void ReplaceRule(QPointer<QMdiSubWindow> &last, const QString &name);
    // Shows a new child window and remembers it as the command's last one.
    QMdiSubWindow *AddChild(QPointer<QMdiSubWindow> &last, QWidget *child, Qt::WindowStates state);

    // The menu commands.
    void OpenRegister();
    void OpenLists();
    void OpenStatistics();
    void OpenPartsPortal();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void tick();
    void notReady(const QString &what);

    QMdiArea *m_mdi;
    TLoginForm *m_login;
    QTimer *m_watchdog;
    QLabel *m_panels[4];
    bool m_shown = false;
    QPointer<QMdiSubWindow> m_register;
    QPointer<QMdiSubWindow> m_lists;
    QPointer<QMdiSubWindow> m_statistics;
    QPointer<QMdiSubWindow> m_parts;
    std::unique_ptr<rp::Report> m_report;
};
