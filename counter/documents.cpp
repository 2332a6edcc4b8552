/*
 * Answers the print variables of the intake receipt and the issue document from plain values, and
 * picks each document's template path from the user's group. Each answer function finds the
 * variable's position in a fixed name list and switches on it. An unknown name gives -1, lands in
 * default and returns false with the value untouched.
 */
#include "counter/documents.h"

#include "counter/storedtext.h"
#include "grid/addfields.h"
#include "platform/formats.h"

using namespace Qt::StringLiterals;

namespace rp::counter {

namespace {

// Returns the text up to the first line feed, without a trailing carriage return: "a\r\nb" gives
// "a". Text without a line feed is returned whole.
QString firstLine(const QString &text)
{
    const qsizetype end = text.indexOf(u'\n');
    QString line = end < 0 ? text : text.left(end);
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

} // namespace

QString receiptTemplate(qint64 groupCod)
{
    // Only the exact group kMobilochkaGroup gets the second receipt layout; any other code, 0
    // included, gets the first.
    return groupCod == kMobilochkaGroup ? u"\\Source\\gartalon_mobilochka.frf"_s : u"\\Source\\gartalon.frf"_s;
}

QString issueTemplate(qint64 groupCod, bool printButton)
{
    return printButton && groupCod == kMobilochkaGroup ? u"\\Source\\dovidka_mobilochka.frf"_s : u"\\Source\\dovidka.frf"_s;
}

bool receiptValue(const IntakeFields &f, const QString &povtor, const UserContext &uc, const QString &name, QVariant &value)
{
    // A name's index in this list is its case number below, so a new name must take the same
    // position in both.
    static const QStringList kNames{u"www"_s, u"povtor"_s, u"MFOP"_s, u"n_dov"_s, u"r_client"_s, u"n_nakl"_s, u"client"_s,
                                    u"priyom_name"_s, u"telefon"_s, u"data"_s, u"gar"_s, u"tovar_name"_s, u"ab_cod"_s,
                                    u"bg_cod"_s, u"imei"_s, u"nesp"_s, u"bazanya_1"_s, u"stan_1"_s, u"zakinchenya"_s,
                                    u"vartist"_s, u"serial"_s, u"region_adress"_s, u"basa_client"_s, u"adres"_s,
                                    u"complect"_s};
    switch (kNames.indexOf(name)) {
    case 0: value = f.codWww; break;
    case 1: value = fromStoredLines(povtor); break;
    case 2: value = uc.DYRECTOR; break;
    case 3: value = uc.NP_PDV; break;
    case 4: value = uc.NAME; break;
    case 5: value = f.orderNumber; break;
    case 6: value = f.client; break;
    case 7: value = f.acceptedBy; break;
    case 8: value = f.telefon; break;
    // An invalid date prints as an empty text rather than a formatted one.
    case 9: value = f.intakeDate.isValid() ? Formats::dateToText(f.intakeDate.date()) : QString(); break;
    case 10: value = f.warranty; break;
    case 11: value = f.model; break;
    case 12: value = f.abCod; break;
    case 13: value = f.bgCod; break;
    case 14: value = f.imei; break;
    case 15: value = f.nespravnist; break;
    case 16: value = f.pobazanya; break;
    case 17: value = f.condition; break;
    case 18: value = f.zakinchenya.isValid() ? Formats::dateToText(f.zakinchenya) : QString(); break;
    case 19: value = f.vartist; break;
    case 20: value = f.serial; break;
    case 21: value = uc.ADRES; break;
    case 22: value = uc.DB_NAME; break;
    // Address lines are joined by one blank: "street\nhouse" gives "street house".
    case 23: value = joinLines(f.adres, u" "_s); break;
    case 24: value = f.complect.join(u", "_s); break;
    default: return false;
    }
    return true;
}

bool issueValue(const IssueDocument &d, const UserContext &uc, const QString &name, QVariant &value)
{
    static const QStringList kNames{u"n_nakl"_s, u"MFOP"_s, u"suma"_s, u"data"_s, u"tovar_name"_s, u"imei"_s,
                                    u"stan"_s, u"dyfect"_s, u"robota"_s, u"serial"_s, u"region_adress"_s,
                                    u"nespravnist"_s, u"pobazanya"_s, u"client"_s, u"complect"_s};
    // Made on each call; only the three additional-field variables parse d.addFields into it.
    grid::TAddFields af;
    switch (kNames.indexOf(name)) {
    case 0: value = d.number; break;
    case 1: value = uc.DYRECTOR; break;
    case 2: value = d.total; break;
    case 3: value = d.issueDate.isValid() ? Formats::dateToText(d.issueDate) : QString(); break;
    case 4: value = d.model; break;
    case 5: value = d.imei; break;
    case 6: value = d.condition; break;
    case 7: value = d.defects; break;
    case 8: value = d.work; break;
    case 9: value = d.serial; break;
    case 10: value = uc.ADRES; break;
    case 11:
    case 12:
    case 13:
        af.SetText(d.addFields);
        // The variable name is also the additional-field key, and only the first line of its value
        // prints.
        value = firstLine(af.Values(name));
        break;
    // The memo's lines, without empty ones, joined: "АБ\r\nSIM\r\n" gives "АБ, SIM".
    case 14: value = completenessLines(d.complect).join(u", "_s); break;
    default: return false;
    }
    return true;
}

} // namespace rp::counter
