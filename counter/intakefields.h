#pragma once

// What an intake is made of, without widgets: the values of the intake and
// intake edit windows' fields, the completeness text, the additional fields
// (OPERATE.COMMENT4) and the check of required fields. The windows fill an
// IntakeFields from their controls; the save (intakestore.h) and the load
// tool work on it alone.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace rp::grid {
class TAddFields;
}

namespace rp::counter {

// The result of the last IMEI lookup, shown as the colour of the IMEI.
enum class ImeiMark {
    None,     // no lookup yet
    Found,    // blue
    NotFound, // red: blocks the save
};

// The warranty list and the payment list, in their order, and their codes.
const QStringList &warrantyItems();  // "Виробник", "Допродажний", "Не гарантійний"
const QStringList &paymentItems();   // "Готівка", "Безготівка"
int warrantyCode(const QString &item); // IS_GAR: 2, 3, 0; -1 for any other text
QString warrantyItem(int code);        // the item of IS_GAR 0, 2, 3; "" otherwise
int paymentCode(const QString &item);  // CAHE: 0, 1; -1 for any other text

// The completeness items, fixed, in list order.
const QStringList &completenessItems();

struct IntakeFields
{
    QString orderNumber;  // e_n_nakl
    QDateTime intakeDate; // dp_data (the receipt's date)
    QString type;         // cb_type
    QString manufacturer; // cb_model
    QString warranty;     // cb_gar
    QString payment;      // cb_cahe
    QString model;        // cb_tovar
    QString imei;         // e_ime
    ImeiMark mark = ImeiMark::None;
    QString pointName;    // cb_client
    QString acceptedBy;   // cb_priyom_name
    QString serial;
    QString msn;
    QDateTime saleDate;   // dp_dataprodag
    QString notes;        // m_comment1
    QString condition;    // m_comment2
    QStringList complect; // texts of the checked items, in list order
    QString abCod;
    QString bgCod;

    // Additional information for printing (COMMENT4)
    QString client;
    QString telefon;
    QString adres;
    QString nespravnist;
    QString pobazanya;
    QDate zakinchenya;
    QString vartist;
    QString firma;
    QString firmaAdres;
    QString firmaTown;
    QString firmaTelefon;
    QString mail;
    QString fax;
    QString whenSimpt;
    QString whenSimptCod;
    QString codWww;
};

// The completeness text: the checked items, one per line.
QString completenessText(const QStringList &checked);
// Its lines back (empty lines dropped).
QStringList completenessLines(const QString &text);

// Writes the additional fields from the window's values. Every key is
// written; a key already present keeps its place, new keys are appended, so
// the intake's first collection gives the order client … cod_www. The edit
// leaves cod_www out (withWebCode false): it keeps the code of the intake.
void collectAddFields(grid::TAddFields &fields, const IntakeFields &f, bool withWebCode = true);

// The check of required fields. The result starts with its two header
// lines; the check passes when nothing follows them. modelKnown false (the
// model text names no model) reports "Модель" like an empty model.
enum class CheckKind { Intake, Edit };
QStringList checkRequired(const IntakeFields &f, bool modelKnown, CheckKind kind = CheckKind::Intake);
bool checkPassed(const QStringList &lines);

// The IMEI beside its field: empty while it is not 15 characters or when it
// is fine; otherwise the warning to show (not digits only, or the Luhn check
// digit wrong). Never a reason to refuse the save.
QString imeiWarning(const QString &imei);
// The Luhn check digit of 14 digits.
int luhnDigit(const QString &fourteenDigits);

// A value's text as the customer's documents print it: the lines of a
// multi-line text joined by one blank, the completeness joined by ", ".
QString joinLines(const QString &text, const QString &separator);

} // namespace rp::counter
