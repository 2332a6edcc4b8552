#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace rp::grid {
class TVAEdit;
}

// "Дані клієнта": the account's data as the login fixed it, and the change
// of the password, after which the program ends so the user logs in anew.
class TUserInfoForm : public QDialog
{
    Q_OBJECT

public:
    explicit TUserInfoForm(QWidget *parent = nullptr);

    // Fills the fields from the user context (done when the window shows).
    void FillFromUserContext();
    // "Надіслати запит про зміну": checks the two new passwords and stores them.
    void ChangePassword();

    rp::grid::TVAEdit *VAEdit1; // login
    QLabel *L_ID;               // the account's ID, hidden
    QCheckBox *CheckBox1;       // "Змінити пароль"
    QLabel *l_new_p;
    QLineEdit *e_new_p;
    QLabel *l_new_p2;
    QLineEdit *e_new_p2;
    rp::grid::TVAEdit *VAEdit5; // name
    rp::grid::TVAEdit *VAEdit6; // address
    rp::grid::TVAEdit *VAEdit7; // notes
    rp::grid::TVAEdit *VAEdit2; // database
    QToolButton *SpeedButton2;  // "Надіслати запит про зміну"
    QToolButton *SpeedButton1;  // "Закрити"

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showPasswordFields(bool show);
};
