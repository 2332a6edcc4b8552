#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace rp::session {
class RegisterLink;
}

// "Підтвердити вартість робіт": the work the service centre proposes for the
// register's selected operation and its price with the point's mark-up;
// "ПОГОДИТИ" approves it (IS_EXECR 2 to 3, signed into the repair comment).
class TPogodForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPogodForm(QWidget *parent = nullptr);

    QLabel *Label6;  // order number
    QLabel *Label7;  // model
    QLabel *Label8;  // customer
    QPlainTextEdit *Memo1; // proposed work
    QLabel *Label9;  // amount to approve
    QLabel *Label10; // the operation's id (hidden)
    QPlainTextEdit *Memo2; // the repair comment as approved (hidden)
    QPushButton *b_pogodyty;
    QPushButton *b_close;

    // Fills the window for the selected operation; false (the reason shown)
    // when its price cannot be approved.
    bool Fill(rp::session::RegisterLink &reg);
    // "ПОГОДИТИ": closes the window when the approval is stored.
    void Approve();

    // Opens a new window for the selected operation, modally; false when
    // it did not open.
    static bool Open(QWidget *parent, rp::session::RegisterLink &reg);
};
