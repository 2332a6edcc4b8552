#pragma once

// The intake's three small windows: the new-product request (a new IMEI
// prefix), the complaint picker and the condition and symptom picker.

#include "counter/intakestore.h"
#include "db/query.h"

#include <QDialog>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace rp::grid {
class TVAEdit;
}

namespace rp::counter {

// "Запит на новий виріб": stores the IMEI's first 8 characters as the
// prefix of a model chosen from the lists, then runs the intake's lookup
// again.
class TNewProductF : public QDialog
{
    Q_OBJECT

public:
    TNewProductF(const QString &imei, std::function<void()> lookupAgain, QWidget *parent = nullptr);

    grid::TVAEdit *e_brend;
    grid::TVAEdit *VAEdit1;
    grid::TVAEdit *VAEdit2;
    QLabel *Label1;
    QLabel *Label2;
    QPushButton *Button1;
    QPushButton *Button2;

    // "Прийняти".
    void Accept();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadModels();

    std::function<void()> m_lookupAgain;
    bool m_shown = false;
    ManufacturerModels m_models;
    ModelIdQuery m_modelId;
    db::Query m_insert;
};

// "Вибір несправності": the complaint texts of a manufacturer; a double
// click (or Enter) on one chooses it and its code.
class TComplaintF : public QDialog
{
    Q_OBJECT

public:
    TComplaintF(const QString &manufacturer, QWidget *parent = nullptr);

    QListWidget *FilterListBox1;

    bool Chosen() const { return m_chosen; }
    QString ChosenText() const { return m_text; }
    QString ChosenCode() const { return m_code; }

    // Loads the texts (when shown).
    void Load();
    // Chooses the item of a row and closes.
    void Choose(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_manufacturer;
    bool m_loaded = false;
    bool m_chosen = false;
    QString m_text;
    QString m_code;
};

// "Вибір умови та симптому": one condition and one symptom (Samsung).
class TSymptomF : public QDialog
{
    Q_OBJECT

public:
    explicit TSymptomF(QWidget *parent = nullptr);

    QListWidget *lb_when;
    QListWidget *lb_simpt;
    QPushButton *Button1;
    QPushButton *Button2;

    enum class Result { None, Chosen, Cleared };
    Result Outcome() const { return m_result; }
    // Two lines: the condition, then the symptom.
    QString Text() const { return m_text; }
    // The two codes one after the other ("3" and "15" give "315").
    QString Code() const { return m_code; }

    void Load();
    void Ok();
    void CancelAndClear();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_loaded = false;
    Result m_result = Result::None;
    QString m_text;
    QString m_code;
};

} // namespace rp::counter
