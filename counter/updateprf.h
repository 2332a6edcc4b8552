#pragma once

// "Документ прийому": a stored intake, corrected. It opens the register's
// selected operation (its id only; the rest is read from the row), "OK"
// writes the corrections with one UPDATE, the print button prints the
// receipt again without saving.

#include "counter/intakeform.h"

namespace rp::counter {

class Tupdate_pr_f : public TIntakeFormBase
{
    Q_OBJECT

public:
    explicit Tupdate_pr_f(QWidget *parent = nullptr);

    // The open sequence on the register's selected operation. False, after
    // telling the user, when it names no stored operation: the window is
    // then not shown.
    bool Open();

    // The edit's lookup: 8 characters, then 6; the IMEI is never red here.
    void ImeiEntered() override;
    // "OK": check, then update and close.
    void Save();
    // The print button: check, then the receipt; nothing is saved.
    void Print();

    qint64 OperationId() const { return m_id; }

private:
    bool check(const IntakeFields &fields, std::optional<qint64> &modelId);

    ImeiLookup m_lookup;
    IntakeEditStore m_store;
    qint64 m_id = 0;
};

// Opens the edit window on the register's selected operation, modally.
void showIntakeEdit(QWidget *parent);

} // namespace rp::counter
