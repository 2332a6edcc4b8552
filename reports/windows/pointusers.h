#pragma once

#include <QDialog>

class QLabel;

namespace rp::grid {
class TMGView;
class TMemoryGrid;
}

namespace rp::reports {
// The accounts of a point: "fio" and "name" (the login) into the table,
// which is emptied first. Passwords are not read.
void loadPointUsers(const QString &clientCod, grid::TMemoryGrid &table);
}

// "Користувачі точки": the accounts of the user's point. Modal.
class TPointUsersForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPointUsersForm(QWidget *parent = nullptr);

    rp::grid::TMGView *View;
    QLabel *Label2;

    void LoadUsers();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_loaded = false;
};
