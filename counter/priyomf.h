#pragma once

// "Прийом телефону": one phone that a customer hands over. Opening takes a
// new order number at once; Enter in the IMEI identifies the model; "OK"
// checks, saves and prints the receipt; closing by any way makes the
// register's "Добавити" usable again.

#include "counter/intakeform.h"

#include <memory>

class QGroupBox;
class QLabel;
class QTimer;

namespace rp::grid {
class TMGView;
}

namespace rp::counter {

class TPriyomF : public TIntakeFormBase
{
    Q_OBJECT

public:
    explicit TPriyomF(QWidget *parent = nullptr);
    ~TPriyomF() override;

    // "Історія пристрою": the device's earlier operations.
    QGroupBox *gb_history;
    grid::TMGView *v_history;
    QLabel *l_history;

    // The IMEI lookup (Enter in e_ime); the new-product request runs it again.
    void ImeiEntered() override;
    // "OK" and the print button.
    void Save();
    // The history panel for the IMEI and serial shown now (one statement).
    // After a lookup it runs as soon as the window has shown the lookup's result.
    void LoadHistory();

    // Whether the user has typed or chosen anything (Escape then asks).
    bool Edited() const { return m_edited; }

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    void EscapePressed() override;

private:
    void openSequence();
    void openComplaintPicker();
    void openSymptomPicker();
    void openDuplicate(qint64 number);
    void markEdited() { m_edited = true; }
    void releaseRegister();

    ImeiLookup m_lookup;
    IntakeSaver m_saver;
    DeviceHistory m_history;
    QString m_historyKey; // IMEI and serial of the rows shown
    QTimer *m_historyTimer = nullptr;
    bool m_shown = false;
    bool m_edited = false;
    bool m_released = false;
};

} // namespace rp::counter
