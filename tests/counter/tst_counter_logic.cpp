// The counter's plain code against the real server: the check of required
// fields, the IMEI's own check, the save of an intake read back column by
// column, the duplicate test, the texts a column cannot hold, and the
// device's history.

#include "counter/intakefields.h"
#include "counter/intakestore.h"
#include "db/connection.h"
#include "grid/addfields.h"
#include "grid/memorygrid.h"
#include "platform/formats.h"
#include "session/usercontext.h"
#include "tests/counter/counterfixture.h"
#include "tests/support/testsupport.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::counter;
using namespace rp::counter::test;

namespace {

// A complete intake as a clerk fills it in.
IntakeFields complete()
{
    // Every field the check names is filled, so the "complete" row expects only the two header
    // lines. Each other data row changes this baseline.
    IntakeFields f;
    f.orderNumber = u"1"_s;
    f.intakeDate = QDateTime(QDate(2026, 3, 2), QTime(10, 15, 0));
    f.type = u"Мобільний телефон"_s;
    f.manufacturer = u"Nokia"_s;
    f.warranty = u"Не гарантійний"_s;
    f.payment = u"Готівка"_s;
    f.model = u"Nokia 6300"_s;
    // Tests that save replace this IMEI and the order number with fresh ones, so rows from earlier
    // runs cannot match.
    f.imei = u"356789012345678"_s;
    f.mark = ImeiMark::Found;
    // The point and the clerk come from the logged-in context, so complete() works only after
    // initTestCase has logged in.
    f.pointName = userContext().NAME;
    f.acceptedBy = userContext().FIO;
    f.serial = u"SN-1"_s;
    f.msn = u"MSN-7"_s;
    f.saleDate = QDateTime(QDate(2025, 12, 24), QTime(9, 30, 0));
    f.complect = {u"Термінал"_s, u"SIM"_s};
    f.client = u"Дем'янчук Іван"_s;
    f.telefon = u"067 123 45 67"_s;
    // The address holds a bare "\n"; saveReadBack expects it back in COMMENT4 split on "\r\n".
    f.adres = u"м. Київ\nвул. Січових Стрільців, 5"_s;
    f.nespravnist = u"Не вмикається"_s;
    f.zakinchenya = QDate(2026, 3, 16);
    f.codWww = u"042"_s;
    return f;
}

// The sixteen COMMENT4 keys in the order the save writes them. saveReadBack compares the stored
// order to this list exactly.
const QStringList kKeys{u"client"_s, u"telefon"_s, u"adres"_s, u"nespravnist"_s, u"pobazanya"_s, u"zakinchenya"_s,
                        u"vartist"_s, u"firma"_s, u"firma_adres"_s, u"firma_town"_s, u"firma_telefon"_s, u"mail"_s,
                        u"fax"_s, u"when_simpt"_s, u"when_simpt_cod"_s, u"cod_www"_s};

using Change = std::function<void(IntakeFields &)>;

} // namespace

// Registering the lambda type lets QTest::addColumn and QFETCH carry a field change as row data.
Q_DECLARE_METATYPE(Change)

class TstCounterLogic : public QObject
{
    Q_OBJECT

    RowsOfThisRun m_rows;

private slots:
    void initTestCase()
    {
        // One login serves every test, and complete() and the expected rows read its context.
        loginAs(u"DEMO"_s, u"demo123"_s);
    }

    void cleanupTestCase()
    {
        // Closes the main connection that loginAs opened.
        db::Connection::main().close();
    }

    // Field states and the lines the check appends after its two header lines.
    void checkLines_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("modelKnown");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("lines");
        // The kind goes in as an int and checkLines casts it back to CheckKind.
        const int intake = int(CheckKind::Intake);
        QTest::newRow("complete") << Change([](IntakeFields &) {}) << true << intake << QStringList();
        // Text that is only spaces still counts as filled, so no line is expected.
        QTest::newRow("blanks are filled") << Change([](IntakeFields &f) {
            f.client = u" "_s;
            f.telefon = u"  "_s;
            f.adres = u" "_s;
            f.nespravnist = u" "_s;
        }) << true << intake << QStringList();
        // With every field empty and the model unknown, twelve names come back. The order is
        // compared exactly, so it is the check's own order.
        QTest::newRow("everything empty") << Change([](IntakeFields &f) { f = IntakeFields(); }) << false << intake
                                          << QStringList{u"Номер замовлення"_s, u"Тип"_s, u"Виробник"_s,
                                                         u"Гарантія"_s, u"Тип оплати"_s, u"Модель"_s, u"IMEI"_s,
                                                         u"Комплектація"_s, u"Клієнт"_s, u"Телефон"_s, u"Адреса"_s,
                                                         u"Несправність"_s};
        // An empty order number gives no line under CheckKind::Edit, so the edit check never asks
        // for a number.
        QTest::newRow("edit has no number test") << Change([](IntakeFields &f) { f.orderNumber.clear(); }) << true
                                                 << int(CheckKind::Edit) << QStringList();
        // Lower-case "nokia" asks for a serial while "Nokia" in the next row does not, so the
        // manufacturer is matched case by case.
        QTest::newRow("warranty: nokia in lower case needs a serial") << Change([](IntakeFields &f) {
            f.warranty = u"Виробник"_s;
            f.manufacturer = u"nokia"_s;
            f.serial.clear();
        }) << true << intake << QStringList{u"Serial"_s};
        QTest::newRow("warranty: Nokia needs none") << Change([](IntakeFields &f) {
            f.warranty = u"Виробник"_s;
            f.serial.clear();
        }) << true << intake << QStringList();
        // A pre-sale warranty asks for a serial from Samsung. The next row shows that with no
        // warranty Samsung needs none.
        QTest::newRow("pre-sale Samsung needs a serial") << Change([](IntakeFields &f) {
            f.warranty = u"Допродажний"_s;
            f.manufacturer = u"Samsung"_s;
            f.serial.clear();
        }) << true << intake << QStringList{u"Serial"_s};
        QTest::newRow("no warranty needs no serial") << Change([](IntakeFields &f) {
            f.manufacturer = u"Samsung"_s;
            f.serial.clear();
        }) << true << intake << QStringList();
        QTest::newRow("nothing checked") << Change([](IntakeFields &f) { f.complect.clear(); }) << true << intake
                                         << QStringList{u"Комплектація"_s};
        // "Повний комплект" alone satisfies the completeness line.
        QTest::newRow("full set suffices") << Change([](IntakeFields &f) { f.complect = {u"Повний комплект"_s}; })
                                           << true << intake << QStringList();
        // Only an IMEI looked up and not found adds a line. An IMEI never looked up, in the next
        // row, adds none.
        QTest::newRow("red IMEI") << Change([](IntakeFields &f) { f.mark = ImeiMark::NotFound; }) << true << intake
                                  << QStringList{u"IMEI повинен бути правильним"_s};
        QTest::newRow("IMEI never looked up") << Change([](IntakeFields &f) { f.mark = ImeiMark::None; }) << true
                                              << intake << QStringList();
        // modelKnown false alone raises the model line; the model text is not judged here.
        QTest::newRow("unknown model") << Change([](IntakeFields &f) { f.model = u"Nokia 9999"_s; }) << false << intake
                                       << QStringList{u"Модель"_s};
    }
    void checkLines()
    {
        QFETCH(Change, change);
        QFETCH(bool, modelKnown);
        QFETCH(int, kind);
        QFETCH(QStringList, lines);
        IntakeFields f = complete();
        change(f);
        const QStringList result = checkRequired(f, modelKnown, CheckKind(kind));
        // The first two lines are always the header and 48 dashes. checkPassed is true exactly
        // when nothing follows them.
        QCOMPARE(result.mid(0, 2), (QStringList{u"Наступні поля повинні бути заповнені :"_s, QString(48, u'-')}));
        QCOMPARE(result.mid(2), lines);
        QCOMPARE(checkPassed(result), lines.isEmpty());
    }

    // The line beside the IMEI: a wrong check digit or letters, never a block.
    void imeiWarning_data()
    {
        QTest::addColumn<QString>("imei");
        QTest::addColumn<QString>("warning");
        QTest::newRow("right") << u"490154203237518"_s << QString();
        // Only the last digit differs from the right IMEI, and the message names the digit the
        // body requires.
        QTest::newRow("one digit changed") << u"490154203237519"_s
                                           << u"Контрольна цифра IMEI не сходиться (має бути 8): перевірте номер"_s;
        // Changing a body digit changes the required check digit, while the typed last digit stays
        // as it was.
        QTest::newRow("body digit changed") << u"490154203337518"_s
                                            << u"Контрольна цифра IMEI не сходиться (має бути 6): перевірте номер"_s;
        // Two neighbouring digits swapped are caught as well, with their own required digit.
        QTest::newRow("neighbours swapped") << u"490154202337518"_s
                                            << u"Контрольна цифра IMEI не сходиться (має бути 7): перевірте номер"_s;
        // A letter O in place of a zero gets the digits-only message instead of a check-digit one.
        QTest::newRow("a letter") << u"49015420323751O"_s << u"IMEI має складатися лише з цифр: перевірте номер"_s;
        // Under 15 characters there is no warning yet, so a half-typed number stays quiet.
        QTest::newRow("14 characters: nothing yet") << u"49015420323751"_s << QString();
    }
    void imeiWarning()
    {
        QFETCH(QString, imei);
        QFETCH(QString, warning);
        QCOMPARE(counter::imeiWarning(imei), warning);
    }

    // A save read back column by column: the repeat history (an unknown
    // engineer's line ends in a blank), the version line, COMMENT4's keys in
    // order, the owner list of the user's database, typed dates, and texts
    // with apostrophes, quotes and wildcards kept as typed.
    void saveReadBack_data()
    {
        QTest::addColumn<qint64>("dbCod");
        QTest::addColumn<QString>("ownerList");
        QTest::newRow("database 1") << qint64(1) << u"1"_s;
        // EDIT_OWNER follows DB_COD; database 1 gives an owner list of "1" and database 7 gives "1
        // 7".
        QTest::newRow("database 7") << qint64(7) << u"1 7"_s;
    }
    void saveReadBack()
    {
        QFETCH(qint64, dbCod);
        QFETCH(QString, ownerList);
        // A copy, so the logged-in context keeps its own DB_COD for the other tests.
        UserContext uc = userContext();
        uc.DB_COD = dbCod;

        IntakeFields f = complete();
        f.imei = freshImei(u"356789"_s);
        f.orderNumber = QString::number(freshNumber());
        f.notes = u"Клієнт: \"Дем'янчук\" 100% _знижка_\nдругий рядок"_s;
        f.condition = u"Подряпини; 'кут'"_s;
        f.serial = u"O'Brien-1"_s;
        f.abCod = u"AB%1"_s;
        f.bgCod = u"BG_2"_s;
        f.warranty = u"Допродажний"_s;
        // Earlier operations of the device: an engineer known and one not.
        const Stored first = insertOperation({.imei = f.imei, .state = 2, .priyomCodr = 3});
        const Stored second = insertOperation({.imei = f.imei, .state = 1, .priyomCodr = 999});

        IntakeSaver saver;
        grid::TAddFields af;
        // A fixed time today lets DATA and CREATE_DATA be compared exactly.
        const QDateTime now = QDateTime(QDate::currentDate(), QTime(11, 22, 33));
        const SaveOutcome out = saver.Save(f, af, true, uc, now);
        QCOMPARE(out.kind, SaveOutcome::Saved);

        // Notes with "\n" turned into "\r\n", then one line per earlier operation in insertion
        // order, then the version line. Example: numbers 120 and 121 give "120 <name>" and "121 ".
        const QString expectedNotes = u"Клієнт: \"Дем'янчук\" 100% _знижка_\r\nдругий рядок\r\n"_s + QString::number(first.number)
                                      + u" Коваленко Андрій Михайлович\r\n"_s + QString::number(second.number) + u" \r\nRPortal.v3.8"_s;
        QCOMPARE(out.notesSent, expectedNotes);

        // The saved row is found by its intake number, then read in full.
        const qint64 id = rp::test::adminValue(u"select id from operate where opercode = 1 and n_nakl = :n"_s,
                                           {{u"n"_s, f.orderNumber.toLongLong()}})
                              .toLongLong();
        const QVariantMap row = operationRow(id);
        // A null QVariant marks a column that must read back as SQL NULL.
        const QVariant null;
        const QMap<QString, QVariant> expected{
            {u"DATA"_s, now}, {u"DATA2"_s, null}, {u"OPERCODE"_s, 1}, {u"N_NAKL"_s, f.orderNumber.toLongLong()},
            {u"N_NAKL2"_s, null}, {u"TOVAR_COD"_s, 1}, {u"IME"_s, f.imei}, {u"SERIAL"_s, f.serial},
            {u"CLIENT_NAME"_s, userContext().NAME}, {u"PRIYOM_COD"_s, uc.USER_CLIENT_ID.toLongLong()},
            {u"PRIYOM_COD2"_s, 0}, {u"CREATE_DATA"_s, now}, {u"CREATOR_NAME"_s, db::Connection::main().user()},
            {u"LAST_UPDATE"_s, null}, {u"LAST_USER_NAME"_s, null}, {u"IS_GAR"_s, 3}, {u"SUMA"_s, 0.0},
            {u"SUMA2"_s, 0.0}, {u"CAHE"_s, 0}, {u"COMMENT"_s, expectedNotes},
            {u"COMMENT2"_s, u"Подряпини; 'кут'"_s}, {u"COMMENT3"_s, u"Термінал\r\nSIM"_s}, {u"IS_EXEC"_s, 0},
            {u"KILKIST"_s, 0}, {u"IS_PIDPYS"_s, 0}, {u"PIDPYS_NAME"_s, null}, {u"PIDPYS_DATA"_s, null},
            {u"KURS"_s, 1.0}, {u"MSN"_s, u"MSN-7"_s}, {u"DATACREATE"_s, QDateTime(QDate(1980, 1, 1), QTime(0, 0))},
            {u"DATAPRODAG"_s, f.saleDate}, {u"BG_COD"_s, u"BG_2"_s}, {u"AB_COD"_s, u"AB%1"_s}, {u"DATAR"_s, null},
            {u"DATAR2"_s, null}, {u"IMER"_s, null}, {u"SERIALR"_s, null}, {u"IS_EXECR"_s, 0}, {u"MSNR"_s, null},
            {u"STATE"_s, 0}, {u"COMMENTR"_s, null}, {u"COMMENT2R"_s, null}, {u"DATAV"_s, null},
            {u"DATA2V"_s, null}, {u"COMMENTV"_s, null}, {u"COMMENT2V"_s, null}, {u"IS_EXECV"_s, 0},
            {u"LAST_UPDATER"_s, null}, {u"LAST_UPDATEV"_s, null}, {u"LAST_USER_NAMER"_s, null},
            {u"LAST_USER_NAMEV"_s, null}, {u"SUMAV"_s, 0.0}, {u"VIDDIL_COD"_s, 1}, {u"IS_BLOCK"_s, 0},
            {u"BLOCK_USER"_s, null}, {u"BLOCK_DATA"_s, null}, {u"ICHANGE"_s, 0}, {u"CH_COUNT"_s, 1},
            {u"CH_BLOCK_COUNT"_s, 0}, {u"CARTKA_COD"_s, null}, {u"N_RAH"_s, null}, {u"IS_TERM"_s, 0},
            {u"SUM_TERM"_s, 0.0}, {u"REGION_USER_OUT"_s, 0}, {u"REGION_USER_IN"_s, uc.ID.toLongLong()},
            {u"EDIT_OWNER"_s, dbCod}, {u"OWNER_LIST"_s, ownerList},
        };
        // Each expected value picks its comparison: null must stay null, dates, doubles and
        // strings compare as their type, and anything else compares as a 64-bit integer.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QVERIFY2(row.contains(it.key()), qPrintable(it.key()));
            const QVariant &got = row[it.key()];
            if (it.value().isNull()) {
                QVERIFY2(got.isNull(), qPrintable(it.key() + u" = "_s + got.toString()));
            } else if (it.value().typeId() == QMetaType::QDateTime) {
                QCOMPARE(got.toDateTime(), it.value().toDateTime());
            } else if (it.value().typeId() == QMetaType::Double) {
                QCOMPARE(got.toDouble(), it.value().toDouble());
            } else if (it.value().typeId() == QMetaType::QString) {
                QCOMPARE(got.toString(), it.value().toString());
            } else {
                // Comparing through toLongLong lets an integer column of any width match a plain
                // int expectation.
                QVERIFY2(got.toLongLong() == it.value().toLongLong(), qPrintable(it.key() + u" = "_s + got.toString()));
            }
        }
        // Every zero code of the intake.
        for (const QString &c : {u"CUSTCOMPL_COD"_s, u"PROBLEM_COD"_s, u"PROBLEM_COD2"_s, u"REPAIR_COD"_s, u"REPAIR_COD2"_s,
                                 u"WORKTIME"_s, u"MOTOROLA1"_s, u"MOTOROLA2"_s, u"FAILURE_COD"_s, u"ROBOTA"_s,
                                 u"REPAIRTYPE"_s, u"SKLAD_COD"_s, u"IS_PROPLAT"_s, u"IS_CONFIRM"_s, u"IS_WAIT"_s,
                                 u"IS_IMPORT"_s, u"OUT_GAR"_s, u"PRYCHYNA"_s, u"PRYCHYNA2"_s, u"PRIYOM_CODR"_s,
                                 u"PRIYOM_CODV"_s, u"PRYCHYNAV"_s, u"DIAGNOZ_TIME"_s, u"REMONT_TIME"_s,
                                 u"POVTOR_STATUS"_s})
            QVERIFY2(!row[c].isNull() && row[c].toLongLong() == 0, qPrintable(c));

        // COMMENT4: the sixteen keys in order, values decoded back.
        grid::TAddFields stored;
        // COMMENT4 is parsed back with the same TAddFields class the save fills.
        stored.SetText(row[u"COMMENT4"_s].toString());
        QStringList names;
        // Each key is the text before the first '='.
        for (const QString &line : stored.Lines())
            names << line.section(u'=', 0, 0);
        QCOMPARE(names, kKeys);
        QCOMPARE(stored.Values(u"client"_s), u"Дем'янчук Іван"_s);
        // The expected date goes through Formats::dateToText, so the test follows the
        // application's date format.
        QCOMPARE(stored.Values(u"zakinchenya"_s), Formats::dateToText(QDate(2026, 3, 16)));
        // The address's lines come back joined by "\r\n".
        QCOMPARE(stored.Values(u"adres"_s).split(u"\r\n"_s), (QStringList{u"м. Київ"_s, u"вул. Січових Стрільців, 5"_s}));
        QCOMPARE(stored.Values(u"cod_www"_s), u"042"_s);
    }

    // A model text that names no model is refused by the check, before the
    // duplicate test: no question, no row.
    void unknownModelIsRefusedFirst()
    {
        IntakeFields f = complete();
        f.imei = freshImei(u"356789"_s);
        f.orderNumber = QString::number(freshNumber());
        f.model = u"Nokia 6300 Pro"_s;
        // This open intake would trigger the duplicate test if the check let the save get that
        // far.
        insertOperation({.imei = f.imei, .state = 0}); // an open intake of the IMEI
        IntakeSaver saver;
        grid::TAddFields af;
        const SaveOutcome out = saver.Save(f, af, true, userContext(), QDateTime::currentDateTime());
        // CheckFailed rather than Duplicate shows that the check runs before the duplicate test.
        QCOMPARE(out.kind, SaveOutcome::CheckFailed);
        QCOMPARE(out.checkLines.mid(2), QStringList{u"Модель"_s});
        // Nothing is written under the new number.
        QCOMPARE(operationCount(u"select count(*) from operate where n_nakl = :n"_s, {{u"n"_s, f.orderNumber.toLongLong()}}), 0);
    }

    // "Автодрук" refuses a second open intake of the IMEI and names the first;
    // without it the second intake is stored.
    void duplicateTest()
    {
        IntakeFields f = complete();
        f.imei = freshImei(u"356789"_s);
        // The dated open intake is the one the refusal must name.
        const Stored open = insertOperation({.imei = f.imei, .state = 0, .data = QDateTime(QDate(2026, 1, 5), QTime(9, 0))});
        IntakeSaver saver;
        grid::TAddFields af;
        f.orderNumber = QString::number(freshNumber());
        // With "Автодрук" on, the duplicate test runs and refuses the save.
        SaveOutcome out = saver.Save(f, af, true, userContext(), QDateTime::currentDateTime());
        QCOMPARE(out.kind, SaveOutcome::Duplicate);
        QCOMPARE(out.duplicateNumber, open.number);
        // The date comes back as text in the application's date-time format.
        QCOMPARE(out.duplicateDate, Formats::dateTimeToText(QDateTime(QDate(2026, 1, 5), QTime(9, 0))));
        // The refused save wrote nothing, so the IMEI still has one row.
        QCOMPARE(operationCount(u"select count(*) from operate where ime = :i"_s, {{u"i"_s, f.imei}}), 1);
        // The question joins its lines with "\n\r", and the test pins that sequence.
        QCOMPARE(duplicateQuestion(f.imei, open.number, out.duplicateDate),
                 u"Увага!!! Замовлення з IMEI : "_s + f.imei + u" вже існує!\n\r№:"_s + QString::number(open.number)
                     + u" від "_s + out.duplicateDate
                     + u"\n\rВи неможете добавити новий ремонт.\n\rВідредагуйте попереднє замовлення.\n\r"
                       "Відкрити для редагування?"_s);

        // With "Автодрук" off, the duplicate test is skipped and the second open intake is stored.
        out = saver.Save(f, af, false, userContext(), QDateTime::currentDateTime());
        QCOMPARE(out.kind, SaveOutcome::Saved);
        // Empty notes and no repeat history leave only the version line.
        QCOMPARE(out.notesSent, u"RPortal.v3.8"_s); // no repeat history on this path
        QCOMPARE(operationCount(u"select count(*) from operate where ime = :i and state = 0"_s, {{u"i"_s, f.imei}}), 2);
    }

    // Texts a column cannot hold are named before anything is sent.
    void textsThatCannotBeStored_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("message");
        // A character outside what the column can store refuses the whole save, and the message
        // names the field.
        QTest::newRow("customer in another script") << Change([](IntakeFields &f) { f.client = u"Wang 王"_s; })
                                                    << u"Поле «Клієнт» містить символи, яких не можна зберегти"_s;
        QTest::newRow("emoji in the condition") << Change([](IntakeFields &f) { f.condition = u"тріщина 📱"_s; })
                                                << u"Поле «Стан пристрою» містить символи, яких не можна зберегти"_s;
        // 51 characters is one over the serial column's 50.
        QTest::newRow("serial too long") << Change([](IntakeFields &f) { f.serial = QString(51, u'S'); })
                                         << u"Поле «Serial» довше за 50 символів"_s;
        // 3995 characters would fit alone; the lines the save appends push the text past 4000.
        QTest::newRow("notes too long with the added lines")
            << Change([](IntakeFields &f) { f.notes = QString(3995, u'n'); }) << u"Поле «Примітки» довше за 4000 символів"_s;
        // Each text is within its own limit; only their total is over 8000.
        QTest::newRow("additional fields too long together")
            << Change([](IntakeFields &f) {
                   f.nespravnist = QString(4000, u'a');
                   f.pobazanya = QString(4000, u'b');
               })
            << u"Поле «Додаткова інформація для друку» довше за 8000 символів"_s;
    }
    void textsThatCannotBeStored()
    {
        QFETCH(Change, change);
        QFETCH(QString, message);
        IntakeFields f = complete();
        f.imei = freshImei(u"356789"_s);
        f.orderNumber = QString::number(freshNumber());
        change(f);
        IntakeSaver saver;
        grid::TAddFields af;
        const SaveOutcome out = saver.Save(f, af, true, userContext(), QDateTime::currentDateTime());
        // Refused comes before any writing, and the count below confirms that no row exists.
        QCOMPARE(out.kind, SaveOutcome::Refused);
        QCOMPARE(out.problem, message);
        QCOMPARE(operationCount(u"select count(*) from operate where n_nakl = :n"_s, {{u"n"_s, f.orderNumber.toLongLong()}}), 0);
    }

    // A device known at two points, by IMEI and by serial: open intakes
    // first (red), then newest first; an empty serial matches nothing.
    void deviceHistory()
    {
        // Every row here uses fresh IMEIs, so only this test's rows can match.
        const QString imei = freshImei(u"358420"_s);
        // The serial is built from the IMEI's last six digits, so it is new on each run.
        const QString serial = u"HX-"_s + imei.right(6);
        const QString other = u"Зв'язок Плюс Львів"_s;
        // Issued (state 2), so its stage shows the issue date rather than the intake date.
        const Stored old = insertOperation({.imei = imei, .state = 2, .regionUserOut = 1,
                                            .data = QDateTime(QDate(2025, 2, 1), QTime(10, 0)),
                                            .issueDate = QDateTime(QDate(2025, 2, 20), QTime(12, 0))});
        // A different IMEI with the same serial, at another point; it matches by serial only.
        const Stored bySerial = insertOperation({.imei = freshImei(u"358420"_s), .serial = serial, .point = other,
                                                 .state = 1, .data = QDateTime(QDate(2025, 6, 1), QTime(10, 0))});
        // Matches by both keys and is the only open intake of the device.
        const Stored open = insertOperation({.imei = imei, .serial = serial, .point = other, .state = 0,
                                             .data = QDateTime(QDate(2025, 5, 1), QTime(10, 0))});
        // A device without a serial; an empty serial must not match it.
        insertOperation({.imei = freshImei(u"358420"_s), .state = 0}); // another device, no serial

        grid::TMemoryGrid t;
        DeviceHistory::AddColumns(t);
        DeviceHistory history;
        // Three rows: the device's two by IMEI and the one by serial. The unrelated device is left
        // out.
        QCOMPARE(history.Load(imei, serial, t), 3);
        // The open intake comes first even though the serial-only row is newer (June against May).
        QCOMPARE(t.ValueByName(u"n_nakl"_s, 0)->AsInt64(), open.number);
        QCOMPARE(t.ValueByName(u"open"_s, 0)->AsInteger(), 1);
        QCOMPARE(t.ValueByName(u"matched"_s, 0)->AsString(), u"IMEI, Serial"_s);
        QCOMPARE(t.ValueByName(u"point"_s, 0)->AsString(), other);
        // An open intake's stage shows its intake date.
        QCOMPARE(t.ValueByName(u"stage"_s, 0)->AsString(), u"прийом "_s + Formats::dateToText(QDate(2025, 5, 1)));
        QCOMPARE(t.ValueByName(u"n_nakl"_s, 1)->AsInt64(), bySerial.number);
        QCOMPARE(t.ValueByName(u"matched"_s, 1)->AsString(), u"Serial"_s);
        QCOMPARE(t.ValueByName(u"open"_s, 1)->AsInteger(), 0);
        QCOMPARE(t.ValueByName(u"n_nakl"_s, 2)->AsInt64(), old.number);
        QCOMPARE(t.ValueByName(u"matched"_s, 2)->AsString(), u"IMEI"_s);
        // An issued operation's stage shows its issue date.
        QCOMPARE(t.ValueByName(u"stage"_s, 2)->AsString(), u"видано "_s + Formats::dateToText(QDate(2025, 2, 20)));

        // No serial: the serial matches nothing, not every row without one.
        QCOMPARE(history.Load(imei, QString(), t), 2);
        // With neither key given, nothing matches.
        QCOMPARE(history.Load(QString(), QString(), t), 0);
    }
};

QTEST_GUILESS_MAIN(TstCounterLogic)
#include "tst_counter_logic.moc"
