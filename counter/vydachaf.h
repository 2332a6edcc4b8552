#pragma once

// "Видача": a repaired phone given back to its customer. It shows the
// intake, the repair and the amount, records the issue (date, notes,
// payment, handing over, a changed sum with its reason) and prints the issue
// document. "OK" saves only when the order is in exactly one invoice whose
// receipt the point has confirmed; the print button saves without asking.

#include "counter/issuestore.h"
#include "grid/addfields.h"
#include "reports/report.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace rp::counter {

class ClickLabel;

class Tvydachaf : public QDialog
{
    Q_OBJECT

public:
    explicit Tvydachaf(QWidget *parent = nullptr);

    // The open sequence on the register's selected operation. False, after
    // telling the user, when it names no stored operation.
    bool Open();

    QDateTimeEdit *dp_data;
    QLineEdit *me_time;
    QLineEdit *e_n_nakl;
    QToolButton *sb_print;
    QLineEdit *e_tovar;
    QLineEdit *e_ime;
    QLineEdit *e_serial;
    QComboBox *cb_priyom_name;
    QCheckBox *chb_exec;
    QDateTimeEdit *dp_data2;
    ClickLabel *Label19;
    QComboBox *cb_client;
    QCheckBox *chb_proplat;
    QComboBox *cb_cahe;
    QCheckBox *chb_change_sum;
    QGroupBox *gb_sum;
    QLineEdit *e_suma;
    QLineEdit *e_suma_all;
    QLineEdit *e_prychyna_change_sum;
    QPlainTextEdit *m_prychyna_change_sum;
    QCheckBox *CheckBox1;
    QPlainTextEdit *m_comment1;
    QPlainTextEdit *m_comment2;
    QPlainTextEdit *clb_complect;
    QLabel *l_priyomdate;
    QLabel *l_gar;
    QPlainTextEdit *m1_comment1;
    QPlainTextEdit *m1_comment2;
    QPlainTextEdit *m1_complect;
    QLabel *l2_suma;
    QLabel *l2_subsuma;
    QPlainTextEdit *m2_comment1;
    QPlainTextEdit *m2_comment2;
    QPlainTextEdit *m2_complect;
    // The receipt's barcode, scanned: checked against the order shown.
    QLineEdit *e_scan;
    QLabel *l_scan;
    QPushButton *b_ok;
    QPushButton *b_cancel;

    // "OK": the invoice check, then save and print (or the refusal).
    void Ok();
    // The print button: save, print the group's layout, close.
    void PrintButton();
    // Enter in e_scan.
    void CheckScan();
    // "Документ".
    void OpenDocuments();

    grid::TAddFields &AddFields() { return m_addFields; }
    const Report &DocumentReport() const { return m_report; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    void totalChanged();
    void changeSumClicked();
    void colourReason();
    // Writes the issue; false (the user told why) when nothing was saved.
    bool saveIssue();
    void print(const QString &templateName);

    IssueStore m_store;
    grid::TAddFields m_addFields;
    Report m_report;
    qint64 m_id = 0;
};

// Opens the issue window on the register's selected operation, modally.
void showIssue(QWidget *parent);

} // namespace rp::counter
