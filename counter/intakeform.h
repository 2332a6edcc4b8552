#pragma once

// The layout and fields that the intake window ("Прийом телефону") and the
// intake edit window ("Документ прийому") share, and what both do with
// them: the lists over the dictionaries, the manufacturer and firm changes,
// the IMEI mark, reading the fields, the keyboard and the receipt.

#include "counter/intakefields.h"
#include "counter/intakestore.h"
#include "grid/addfields.h"
#include "reports/report.h"

#include <QDialog>
#include <QLabel>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace rp::grid {
class TVAEdit;
}

namespace rp::counter {

class NameListModel;

// A label that answers a click (the complaint and symptom codes).
class ClickLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

class TIntakeFormBase : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Intake, Edit };
    ~TIntakeFormBase() override;

    // The controls, named as the windows name them (nullptr where a window
    // has no such control).
    QDateTimeEdit *dp_data;
    QLineEdit *me_time;
    QLineEdit *e_n_nakl;
    QLineEdit *e_cod_www;
    grid::TVAEdit *e_viddil = nullptr; // intake only
    QToolButton *sb_print;
    QComboBox *cb_type;
    QComboBox *cb_model;
    QComboBox *cb_gar;
    QComboBox *cb_cahe;
    QComboBox *cb_tovar;
    QLineEdit *e_ime;
    QLabel *l_imei_check = nullptr; // intake only: the IMEI's own check
    QLabel *l_pcode;
    QComboBox *cb_client;
    QComboBox *cb_priyom_name;
    QLineEdit *e_serial;
    QLineEdit *e_msn;
    QLabel *l_datacreate;
    QDateTimeEdit *dp_dataprodag;
    QPlainTextEdit *m_comment1;
    QPlainTextEdit *m_comment2;
    QListWidget *clb_complect;
    QLineEdit *e_ab_cod;
    QLineEdit *e_bg_cod;
    QLineEdit *e_client;
    QLineEdit *e_telefon;
    QPlainTextEdit *m_adres;
    QPlainTextEdit *m_nespravnist;
    ClickLabel *l_custcompl_cod;
    QPlainTextEdit *m_pobazanya;
    QDateEdit *e_zakinchenya;
    QLineEdit *e_vartist;
    QPlainTextEdit *m_when_simpt;
    ClickLabel *l_when_simpt;
    QLineEdit *e_mail;
    QLineEdit *e_fax;
    QComboBox *cb_firma;
    QLineEdit *e_firma_adres;
    QLineEdit *e_firma_town;
    QLineEdit *e_firma_telefon;
    QPlainTextEdit *m_samsung_adres;
    QPushButton *b_ok;
    QPushButton *b_cancel;
    QCheckBox *CheckBox1 = nullptr; // "Автодрук", intake only
    QLabel *l_id_operate = nullptr; // edit only, hidden

    // The window's values as the save and the receipt read them.
    IntakeFields Fields() const;
    ImeiMark Mark() const { return m_mark; }
    void SetMark(ImeiMark mark);
    // The window's additional fields (OPERATE.COMMENT4).
    grid::TAddFields &AddFields() { return m_addFields; }

    // Selects in the model, manufacturer and type lists the items a lookup
    // named (exact text among the current items); a name missing from its
    // list, or no result, clears that list's selection. Not a manufacturer
    // change: the model list stays as it is.
    void SelectLookupResult(const std::optional<ImeiModel> &found);

    // The models the model list offers now (for tests).
    NameListModel *ModelItems() const { return m_modelItems; }

    // The report object the receipt is printed with.
    const Report &ReceiptReport() const { return m_report; }

    // Runs the IMEI lookup of the window (Enter in e_ime).
    virtual void ImeiEntered() = 0;

protected:
    TIntakeFormBase(Mode mode, QWidget *parent);

    // Open sequence, step 1: the lists over the dictionaries, nothing selected.
    void FillLists();
    // A change of the manufacturer text: the models of that manufacturer,
    // the Samsung note.
    void ManufacturerChanged();
    // A change of the firm text: its address, town and phone when known.
    void FirmChanged();

    // Runs the receipt template with the window's values; povtor is the
    // notes as printed.
    void PrintReceipt(const QString &povtor);

    // Enter looks the IMEI up in e_ime and moves to the next field
    // elsewhere (never saves); Escape calls EscapePressed.
    void keyPressEvent(QKeyEvent *event) override;
    virtual void EscapePressed() { reject(); }

    // OK and the print button together: off while a save runs.
    void SetSaving(bool saving);

    // The column right of the fields, for panels of one window.
    QVBoxLayout *SideColumn() const { return m_side; }

    Mode m_mode;
    ImeiMark m_mark = ImeiMark::None;
    grid::TAddFields m_addFields;
    Report m_report;
    // What the receipt being printed shows.
    IntakeFields m_printed;
    QString m_printedNotes;
    // Selections the program makes are no user changes.
    bool m_programmatic = false;
    ManufacturerModels m_models;

private:
    void build();

    NameListModel *m_modelItems = nullptr;
    NameListModel *m_manufacturerItems = nullptr;
    NameListModel *m_typeItems = nullptr;
    NameListModel *m_firmItems = nullptr;
    QVBoxLayout *m_side = nullptr;
};

// Sets a combo's item by exact text through its list model; -1 clears it.
void selectExact(QComboBox *combo, const QString &text);

} // namespace rp::counter
