#pragma once

#include "register/stagenorms.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Норми днів": how many days an operation may stay in each stage before
// the register marks it overdue.
class TNormsForm : public QDialog
{
    Q_OBJECT

public:
    explicit TNormsForm(const rp::reestr::StageNorms &norms, QWidget *parent = nullptr);

    // One field per stage, in the order of rp::reestr::kStages.
    QLineEdit *Field(rp::reestr::Stage stage) const;
    QPushButton *b_ok;
    QPushButton *b_cancel;

    // The norms typed; valid after the window was accepted.
    const rp::reestr::StageNorms &Norms() const { return m_norms; }

    // "OK": every field a whole number of days 1–365, or the window stays
    // with the first wrong field selected.
    void accept() override;

private:
    QList<QLineEdit *> m_fields;
    rp::reestr::StageNorms m_norms;
};
