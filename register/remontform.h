#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace rp::grid {
class TVAEdit;
}
namespace rp::session {
class RegisterLink;
}

// "Ремонт": what the service centre recorded about the repair of the
// register's selected operation. The point only reads it; nothing typed here
// is stored.
class TRemontForm : public QDialog
{
    Q_OBJECT

public:
    explicit TRemontForm(QWidget *parent = nullptr);

    rp::grid::TVAEdit *dp_data;
    QLineEdit *e_n_nakl;
    QCheckBox *chb_confirm;
    QComboBox *cb_exec;
    QLineEdit *e_tovar;
    QLineEdit *e_ime;
    QLineEdit *e_serial;
    QComboBox *cb_priyom_name;
    QComboBox *cb_gar;
    QCheckBox *chb_out_gar;
    QComboBox *cb_cahe;
    QLineEdit *e_suma;
    QLineEdit *e_msn;
    QPlainTextEdit *m_comment1;
    QPlainTextEdit *m_comment2;
    QLabel *l_subsuma;
    rp::grid::TVAEdit *e_prychyna;
    rp::grid::TVAEdit *e_prychyna2;
    rp::grid::TVAEdit *e_allsuma;
    rp::grid::TVAEdit *e_worksize;
    rp::grid::TVAEdit *e_worksize_cina;
    QPushButton *b_ok;
    QPushButton *b_cancel;

    // Fills the fields from the selected operation (not at the intake
    // stage, where the window opens empty).
    void Fill(rp::session::RegisterLink &reg);
    // The agreed work and price from the operation's additional fields; not
    // asked without an order number.
    void LoadAgreed();

    // Opens a new window for the selected operation, modally, with the
    // access rule of the intake stage; false when it was refused.
    static bool Open(QWidget *parent, rp::session::RegisterLink &reg);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_agreedLoaded = false;
};
