/*
 * Holds the intake window's fixed lists with their stored codes and converts the completeness and
 * multi-line texts. It also writes an intake's additional fields and checks the required fields
 * and the IMEI check digit. Every function works on plain values. The list functions return
 * function-level statics built on first use, so positions and codes stay the same across calls.
 */
#include "counter/intakefields.h"

#include "grid/addfields.h"
#include "platform/formats.h"

using namespace Qt::StringLiterals;

namespace rp::counter {

const QStringList &warrantyItems()
{
    static const QStringList items{u"Виробник"_s, u"Допродажний"_s, u"Не гарантійний"_s};
    return items;
}

const QStringList &paymentItems()
{
    static const QStringList items{u"Готівка"_s, u"Безготівка"_s};
    return items;
}

int warrantyCode(const QString &item)
{
    // The code is looked up by list position: "Допродажний" is index 1 and gives 3; a text not in
    // the list gives -1.
    static const int codes[] = {2, 3, 0};
    const qsizetype i = warrantyItems().indexOf(item);
    return i < 0 ? -1 : codes[i];
}

// The inverse of warrantyCode for 2, 3 and 0; any other code gives an empty text, which matches no
// item.
QString warrantyItem(int code)
{
    switch (code) {
    case 2: return warrantyItems()[0];
    case 3: return warrantyItems()[1];
    case 0: return warrantyItems()[2];
    default: return {};
    }
}

int paymentCode(const QString &item)
{
    // The list position is the code; indexOf gives -1 for any other text.
    return int(paymentItems().indexOf(item));
}

const QStringList &completenessItems()
{
    static const QStringList items{u"Термінал"_s, u"АБ"_s, u"БЖ"_s, u"MMK"_s, u"SIM"_s, u"Стилос"_s, u"Коробка"_s,
                                   u"Повний комплект"_s};
    return items;
}

QString completenessText(const QStringList &checked)
{
    // Lines end in CR LF; completenessLines reads them back.
    return checked.join(u"\r\n"_s);
}

QStringList completenessLines(const QString &text)
{
    QStringList out;
    // Splits on LF and strips a trailing CR, so texts with either line end read the same. Empty
    // lines are dropped, including the one after a final line end.
    for (const QString &line : text.split(u'\n')) {
        QString l = line;
        if (l.endsWith(u'\r'))
            l.chop(1);
        if (!l.isEmpty())
            out << l;
    }
    return out;
}

void collectAddFields(grid::TAddFields &af, const IntakeFields &f, bool withWebCode)
{
    af.SetValues(u"client"_s, f.client);
    af.SetValues(u"telefon"_s, f.telefon);
    af.SetValues(u"adres"_s, f.adres);
    af.SetValues(u"nespravnist"_s, f.nespravnist);
    af.SetValues(u"pobazanya"_s, f.pobazanya);
    // An invalid date is written as an empty text.
    af.SetValues(u"zakinchenya"_s, f.zakinchenya.isValid() ? Formats::dateToText(f.zakinchenya) : QString());
    af.SetValues(u"vartist"_s, f.vartist);
    af.SetValues(u"firma"_s, f.firma);
    af.SetValues(u"firma_adres"_s, f.firmaAdres);
    af.SetValues(u"firma_town"_s, f.firmaTown);
    af.SetValues(u"firma_telefon"_s, f.firmaTelefon);
    af.SetValues(u"mail"_s, f.mail);
    af.SetValues(u"fax"_s, f.fax);
    af.SetValues(u"when_simpt"_s, f.whenSimpt);
    af.SetValues(u"when_simpt_cod"_s, f.whenSimptCod);
    // The only key written conditionally.
    if (withWebCode)
        af.SetValues(u"cod_www"_s, f.codWww);
}

QStringList checkRequired(const IntakeFields &f, bool modelKnown, CheckKind kind)
{
    // Two header lines, the second being 48 dashes; checkPassed relies on exactly two lines
    // meaning nothing failed.
    QStringList lines{u"Наступні поля повинні бути заповнені :"_s, QString(48, u'-')};
    if (kind == CheckKind::Intake && f.orderNumber.isEmpty())
        lines << u"Номер замовлення"_s;
    if (f.type.isEmpty())
        lines << u"Тип"_s;
    if (f.manufacturer.isEmpty())
        lines << u"Виробник"_s;
    if (f.warranty.isEmpty())
        lines << u"Гарантія"_s;
    if (f.payment.isEmpty())
        lines << u"Тип оплати"_s;
    // A model text that names no known model fails like an empty one.
    if (f.model.isEmpty() || !modelKnown)
        lines << u"Модель"_s;
    if (f.imei.isEmpty())
        lines << u"IMEI"_s;
    // Only a failed lookup blocks; None (no lookup yet) passes.
    if (f.mark == ImeiMark::NotFound)
        lines << u"IMEI повинен бути правильним"_s;
    const int gar = warrantyCode(f.warranty);
    // Serial is required only for warranty codes 2 and 3, and never for the one manufacturer
    // compared here. "Не гарантійний" (code 0) or an unknown warranty never requires it.
    if ((gar == 2 || gar == 3) && f.manufacturer != u"Nokia" && f.serial.isEmpty())
        lines << u"Serial"_s;
    if (f.complect.isEmpty())
        lines << u"Комплектація"_s;
    if (f.client.isEmpty())
        lines << u"Клієнт"_s;
    if (f.telefon.isEmpty())
        lines << u"Телефон"_s;
    if (f.adres.isEmpty())
        lines << u"Адреса"_s;
    if (f.nespravnist.isEmpty())
        lines << u"Несправність"_s;
    return lines;
}

bool checkPassed(const QStringList &lines)
{
    return lines.size() == 2;
}

int luhnDigit(const QString &digits)
{
    // From the right, every second digit of the body is doubled.
    int sum = 0;
    bool doubled = true;
    // Worked example for 7992739871. The doubled digits from the right, 1, 8, 3, 2, 9, give 2, 7,
    // 6, 4, 9, since subtracting 9 sums a two-digit product; that is 28 in all. The other digits
    // add 39, and the sum of 67 gives (10 - 7) % 10 = 3.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits[i].digitValue();
        if (doubled) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        doubled = !doubled;
    }
    // The outer % 10 turns a sum that is already a multiple of ten into 0 rather than 10.
    return (10 - sum % 10) % 10;
}

QString imeiWarning(const QString &imei)
{
    // Any length other than 15 gives no warning.
    if (imei.size() != 15)
        return {};
    for (QChar c : imei)
        if (c < u'0' || c > u'9')
            return u"IMEI має складатися лише з цифр: перевірте номер"_s;
    // The first 14 digits give the expected last digit.
    const int expected = luhnDigit(imei.left(14));
    if (imei[14].digitValue() == expected)
        return {};
    return u"Контрольна цифра IMEI не сходиться (має бути %1): перевірте номер"_s.arg(expected);
}

QString joinLines(const QString &text, const QString &separator)
{
    QStringList parts;
    // Unlike completenessLines, this keeps empty lines, so "a\n\nb" joined with " " gives "a  b"
    // with two blanks.
    for (const QString &line : text.split(u'\n')) {
        QString l = line;
        if (l.endsWith(u'\r'))
            l.chop(1);
        parts << l;
    }
    return parts.join(separator);
}

} // namespace rp::counter
