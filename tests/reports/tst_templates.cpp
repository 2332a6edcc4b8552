// The program's own templates in Source/, read the way the windows run them,
// and the command-line renderer.

#include "reports/engine/pagepainter.h"
#include "reports/report.h"
#include "reports/engine/previewwindow.h"
#include "tests/reportengine/enginetest.h"
#include "session/tabledataset.h"
#include "tests/support/testsupport.h"

#include "platform/paths.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::report::test;

namespace {

// Checks the program's report templates by running each one the way its window does, and by
// driving the command-line renderer. Helper functions build Answers, the values and table rows a
// window gives, in short, empty, long and 60-row variants. show() turns an Answers into an
// in-memory grid and an OnGetValue callback, then runs the template. The preview handler installed
// in initTestCase copies the prepared pages into m_shown, where tests check page count and size,
// overflows, page texts, an exported PDF and its barcodes. Renderer tests start the rportal-report
// executable next to the test binary and check its exit codes and output.
const QStringList kReceipt = {u"www"_s, u"povtor"_s, u"MFOP"_s, u"n_dov"_s, u"r_client"_s, u"n_nakl"_s, u"client"_s,
                              u"priyom_name"_s, u"telefon"_s, u"data"_s, u"gar"_s, u"tovar_name"_s, u"ab_cod"_s, u"bg_cod"_s,
                              u"imei"_s, u"nesp"_s, u"bazanya_1"_s, u"stan_1"_s, u"zakinchenya"_s, u"vartist"_s, u"serial"_s,
                              u"region_adress"_s, u"basa_client"_s, u"adres"_s, u"complect"_s};
// Names the issue window answers. Each must appear on the dovidka templates, and the templates may
// ask for nothing else besides kBuiltIns.
const QStringList kIssue = {u"n_nakl"_s, u"MFOP"_s, u"suma"_s, u"data"_s, u"tovar_name"_s, u"imei"_s, u"stan"_s, u"dyfect"_s,
                            u"robota"_s, u"serial"_s, u"region_adress"_s, u"nespravnist"_s, u"pobazanya"_s, u"client"_s, u"complect"_s};
// Names the list window answers for the two acts. all_sumav is answered but must not be printed
// (see kActLeavesOut).
const QStringList kList = {u"all_sumav"_s, u"sumav"_s, u"kilkist"_s, u"data"_s, u"znakl"_s, u"zklient"_s, u"zuser"_s,
                           u"zadres"_s, u"ext_datain"_s, u"ext_n_nakl"_s, u"ext_tovar"_s, u"ext_imei"_s};
// Names the statistics window answers for the zvit template.
const QStringList kStats = {u"data"_s, u"data2"_s, u"all_suma"_s, u"ext_type"_s, u"ext_n_nakl"_s, u"ext_tovar"_s, u"sumav"_s,
                            u"zklient"_s, u"zuser"_s, u"zadres"_s};
// Names the report engine fills in itself, so a template may use them although no window answers
// them.
const QStringList kBuiltIns = {u"PAGE#"_s, u"TOTALPAGES"_s, u"DATE"_s, u"TIME"_s, u"LINE#"_s};
// An act prints the sum of the rows it shows, not the window's running total,
// which still counts rows deleted from the list.
const QStringList kActLeavesOut = {u"all_sumav"_s};

// Values as long as a busy counter day gives them.
QString sample(const QString &name)
{
    // Built once. Names missing from this table fall back to a bracketed form of the name (see the
    // return below).
    static const QHash<QString, QString> v = {
        {u"n_nakl"_s, u"104578"_s}, {u"client"_s, u"Петренко-Сидоренко Ольга Василівна"_s},
        {u"r_client"_s, u"ТОВ «Мобіл-Сервіс», точка №3"_s}, {u"region_adress"_s, u"м. Київ, вул. Хрещатик, 22, ТЦ «Глобус», 2 поверх"_s},
        {u"povtor"_s, u"98712 Коваль Петро\n100231 Коваль Петро\nRPortal.v3.8"_s},
        {u"nesp"_s, u"Не вмикається після падіння у воду, іноді перезавантажується, не заряджається"_s},
        {u"stan_1"_s, u"Потертості корпусу, подряпина на дисплеї, відсутній гвинт знизу"_s},
        {u"complect"_s, u"Термінал, АКБ, Кришка АКБ, Зарядний пристрій, SIM"_s},
        {u"imei"_s, u"354879012345678"_s}, {u"tovar_name"_s, u"Samsung SGH-E250"_s}, {u"suma"_s, u"150.00"_s},
        {u"dyfect"_s, u"Окислення плати в районі роз'єму живлення"_s}, {u"robota"_s, u"Чистка плати, заміна роз'єму живлення"_s},
        {u"sumav"_s, u"150"_s}, {u"all_sumav"_s, u"600"_s}, {u"all_suma"_s, u"60.00"_s}, {u"vartist"_s, u"1500"_s}};
    // An unknown name prints as the name between angle quotes, for example "gar" gives "‹gar›", so
    // a variable without a sample still shows up visibly on the page.
    return v.value(name, u"‹"_s + name + u"›"_s);
}

// What a window answers: the document's values and, for a table, its rows
// (the dataset gives one record more, past the last row, where every row
// variable reads empty).
struct Answers
{
    QStringList variables; // every name the window answers
    // Document-level values keyed by variable name. A name listed in variables but absent here is
    // answered as an empty string by show().
    QVariantMap values;
    // One map per table row, keyed by the names in rowVariables.
    QList<QVariantMap> rows;
    // Column names of the table show() builds. These names are answered by the dataset, not from
    // values.
    QStringList rowVariables;
};

// A multi-line value. The full-text check compares it after simplified(), so its line breaks count
// as single spaces.
const QString kNotes = u"98712 Коваль Петро Іванович\n100231 Коваль Петро Іванович\n100232 Іваненко Марія\n100233 Сидоренко Олег\n"
                       u"100234 Петренко Анна\n100235 Бойко Андрій\n100236 Мельник Ігор\nRPortal.v3.8"_s;
// 300 characters of a complaint as a customer dictates it.
const QString kComplaint = QString(u"Не вмикається після падіння у воду, іноді перезавантажується, не заряджається від оригінального зарядного, "
                                   u"гріється в районі камери, "_s).repeated(3).left(300);
// Long values shared by the "long" variants of several windows, so one overlong string is tried in
// every template that prints it.
const QString kLongModel = u"Samsung Galaxy SGH-E250 Special Edition Dual SIM Black Titanium Limited"_s;
const QString kLongPoint = u"ТОВ «Мобіл-Сервіс Україна», точка прийому №3 «Хрещатик»"_s;
const QString kLongAddress = u"м. Київ, вул. Велика Васильківська, 142/18, ТЦ «Олімпійський», 2 поверх, секція 214"_s;
const QString kLongUser = u"Коваленко-Степаненко Олександр Миколайович"_s;

// kind: "short", "empty" (only what a window always has), "long".
Answers receipt(const QString &kind)
{
    // Every kind declares all of kReceipt as answered. Only the values differ, and names a kind
    // leaves out read empty.
    Answers a;
    a.variables = kReceipt;
    if (kind == u"short") {
        a.values = {{u"n_nakl"_s, u"104578"_s}, {u"data"_s, u"12.03.2024"_s}, {u"client"_s, u"Іваненко Петро"_s},
                    {u"telefon"_s, u"067 123-45-67"_s}, {u"adres"_s, u"м. Київ"_s}, {u"tovar_name"_s, u"Nokia 6300"_s},
                    {u"imei"_s, u"354879012345678"_s}, {u"serial"_s, u"SN123"_s}, {u"ab_cod"_s, u"BL-4C"_s}, {u"bg_cod"_s, u"AC-3E"_s},
                    {u"gar"_s, u"Виробник"_s}, {u"vartist"_s, u"1500"_s}, {u"complect"_s, u"Термінал, АКБ"_s},
                    {u"stan_1"_s, u"Б/в"_s}, {u"nesp"_s, u"Не вмикається"_s}, {u"bazanya_1"_s, u"Зберегти дані"_s},
                    {u"zakinchenya"_s, u"26.03.2024"_s}, {u"povtor"_s, u"RPortal.v3.8"_s}, {u"www"_s, u"847"_s},
                    {u"MFOP"_s, u"Коваленко О. М."_s}, {u"n_dov"_s, u"1234567890"_s}, {u"r_client"_s, u"ТОВ «Мобіл-Сервіс»"_s},
                    {u"priyom_name"_s, u"Коваленко О. М."_s}, {u"region_adress"_s, u"м. Київ, вул. Хрещатик, 22"_s},
                    {u"basa_client"_s, u"Київ"_s}};
    } else if (kind == u"empty") {
        // Only the fields a receipt always has. Every other answered name reads empty, which is
        // what the stray-separator check looks at.
        a.values = {{u"n_nakl"_s, u"104578"_s}, {u"data"_s, u"12.03.2024"_s}, {u"client"_s, u"Іваненко Петро"_s},
                    {u"tovar_name"_s, u"Nokia 6300"_s}, {u"imei"_s, u"354879012345678"_s}, {u"gar"_s, u"Не гарантійний"_s},
                    {u"povtor"_s, u"RPortal.v3.8"_s}, {u"r_client"_s, u"ТОВ «Мобіл-Сервіс»"_s}, {u"priyom_name"_s, u"Коваленко О. М."_s}};
    } else {
        // Any kind other than "short" or "empty" lands here, including "60 rows".
        a.values = {{u"n_nakl"_s, u"104578"_s}, {u"data"_s, u"12.03.2024"_s},
                    {u"client"_s, u"Петренко-Сидоренко Ольга Василівна-Костянтинівна"_s},
                    {u"telefon"_s, u"+380 (67) 123-45-67, +380 (50) 765-43-21"_s},
                    {u"adres"_s, u"м. Біла Церква, вул. Гайдамацька, 145, кв. 87, Київська область"_s}, {u"tovar_name"_s, kLongModel},
                    {u"imei"_s, u"354879012345678"_s}, {u"serial"_s, u"R58M12345678ABCDEF"_s}, {u"ab_cod"_s, u"BL-5C-1234567890"_s},
                    {u"bg_cod"_s, u"AC-3E-0987654321"_s}, {u"gar"_s, u"Допродажний"_s}, {u"vartist"_s, u"12500"_s},
                    {u"complect"_s, u"Термінал, АКБ, Кришка АКБ, Зарядний пристрій, SIM, Карта пам'яті 32 ГБ, Чохол-книжка, Навушники, Коробка"_s},
                    {u"stan_1"_s, u"Потертості корпусу, подряпина на дисплеї, відсутній гвинт знизу, тріщина на задній кришці, сліди клею біля камери"_s},
                    {u"nesp"_s, kComplaint},
                    {u"bazanya_1"_s, u"Зберегти всі дані, фотографії і контакти; не міняти корпус без погодження; зателефонувати перед ремонтом"_s},
                    {u"zakinchenya"_s, u"26.03.2024"_s}, {u"povtor"_s, kNotes}, {u"www"_s, u"847"_s}, {u"MFOP"_s, kLongUser},
                    {u"n_dov"_s, u"123456789012"_s}, {u"r_client"_s, kLongPoint}, {u"priyom_name"_s, kLongUser},
                    {u"region_adress"_s, kLongAddress}, {u"basa_client"_s, u"Київ-Центр (основна база)"_s}};
    }
    return a;
}

Answers issue(const QString &kind)
{
    Answers a;
    a.variables = kIssue;
    if (kind == u"short") {
        a.values = {{u"n_nakl"_s, u"104578"_s}, {u"data"_s, u"12.03.2024"_s}, {u"suma"_s, u"150.00"_s}, {u"MFOP"_s, u"Коваленко О. М."_s},
                    {u"tovar_name"_s, u"Nokia 6300"_s}, {u"imei"_s, u"354879012345678"_s}, {u"stan"_s, u"Б/в"_s},
                    {u"dyfect"_s, u"Окислення плати"_s}, {u"robota"_s, u"Чистка плати"_s}, {u"serial"_s, u"SN123"_s},
                    {u"region_adress"_s, u"м. Київ, вул. Хрещатик, 22"_s}, {u"nespravnist"_s, u"Не вмикається"_s},
                    {u"pobazanya"_s, u"Зберегти дані"_s}, {u"client"_s, u"Іваненко Петро"_s}, {u"complect"_s, u"Термінал, АКБ"_s}};
    } else if (kind == u"empty") {
        // Even an empty issue carries a zero sum, because the total line is always filled.
        a.values = {{u"n_nakl"_s, u"104578"_s}, {u"data"_s, u"12.03.2024"_s}, {u"suma"_s, u"0.00"_s}, {u"tovar_name"_s, u"Nokia 6300"_s},
                    {u"imei"_s, u"354879012345678"_s}};
    } else {
        a.values = {{u"n_nakl"_s, u"104578"_s}, {u"data"_s, u"12.03.2024"_s}, {u"suma"_s, u"39240.00"_s}, {u"MFOP"_s, kLongUser},
                    {u"tovar_name"_s, kLongModel}, {u"imei"_s, u"354879012345678"_s},
                    {u"stan"_s, u"Потертості корпусу, подряпина на дисплеї, відсутній гвинт знизу, тріщина на задній кришці"_s},
                    {u"dyfect"_s, kComplaint},
                    {u"robota"_s, u"Чистка плати після окислення, заміна роз'єму живлення, заміна шлейфа дисплея, заміна акумулятора, прошивка"_s},
                    {u"serial"_s, u"R58M12345678ABCDEF"_s}, {u"region_adress"_s, kLongAddress},
                    {u"nespravnist"_s, u"Не вмикається після падіння у воду, іноді перезавантажується, не заряджається"_s},
                    {u"pobazanya"_s, u"Зберегти всі дані, фотографії і контакти; не міняти корпус без погодження"_s},
                    {u"client"_s, u"Петренко-Сидоренко Ольга Василівна-Костянтинівна"_s},
                    {u"complect"_s, u"Термінал, АКБ, Кришка АКБ, Зарядний пристрій, SIM, Карта пам'яті 32 ГБ, Чохол-книжка, Навушники, Коробка"_s}};
    }
    return a;
}

// Row models cycle through this list by i % 5, so row 1 always gets the long model even outside
// the "long" kind.
const QStringList kModels = {u"Nokia 6300"_s, kLongModel, u"LG KG800"_s, u"Sony Ericsson K750i"_s, u"Motorola RAZR V3"_s};

// kind "short", "empty", "long" (3 rows) or "60 rows".
Answers list(const QString &kind)
{
    Answers a;
    a.variables = kList;
    // Only these five names come from the table rows. The other list names are document-level
    // values.
    a.rowVariables = {u"sumav"_s, u"ext_datain"_s, u"ext_n_nakl"_s, u"ext_tovar"_s, u"ext_imei"_s};
    const bool isLong = kind == u"long";
    // Every kind except "60 rows" gets three rows. Sixty rows are meant to spill onto a second
    // page.
    const int n = kind == u"60 rows" ? 60 : 3;
    int total = 0;
    for (int i = 0; i < n; ++i) {
        // Sums repeat 0, 750, 1500, so three rows total 2250 and sixty rows total 20 × 2250 =
        // 45000.
        const int sum = (i % 3) * 750;
        total += sum;
        // For "empty", odd rows get a blank sum and every row a blank IMEI. The date day runs 1 +
        // i % 28, zero-padded to two digits: i = 0 gives "01", i = 28 wraps back to "01". The IMEI
        // pads i to five digits.
        a.rows.append({{u"sumav"_s, kind == u"empty" && i % 2 ? QString() : QString::number(sum)},
                       {u"ext_datain"_s, u"%1.03.2024 14:35:07"_s.arg(1 + i % 28, 2, 10, QChar(u'0'))},
                       {u"ext_n_nakl"_s, QString::number(104500 + i)},
                       {u"ext_tovar"_s, isLong ? kLongModel : kModels[i % kModels.size()]},
                       {u"ext_imei"_s, kind == u"empty" ? QString() : u"3548790123%1"_s.arg(i, 5, 10, QChar(u'0'))}});
    }
    // kilkist holds the row count as an integer, not a string. zadres is blank only for "empty".
    a.values = {{u"all_sumav"_s, QString::number(total)}, {u"kilkist"_s, n}, {u"data"_s, u"12.03.2024"_s}, {u"znakl"_s, u"345"_s},
                {u"zklient"_s, isLong ? kLongPoint : u"ТОВ «Мобіл-Сервіс»"_s}, {u"zuser"_s, isLong ? kLongUser : u"Коваленко О. М."_s},
                {u"zadres"_s, isLong ? kLongAddress : kind == u"empty" ? QString() : u"м. Київ, вул. Хрещатик, 22"_s}};
    return a;
}

// Builds the statistics window's answers. It has the same row counts as list(), but no running
// total is computed from the rows.
Answers stats(const QString &kind)
{
    Answers a;
    a.variables = kStats;
    // Only these four names come from the table rows. The other stats names are document-level
    // values.
    a.rowVariables = {u"ext_type"_s, u"ext_n_nakl"_s, u"ext_tovar"_s, u"sumav"_s};
    const bool isLong = kind == u"long";
    const int n = kind == u"60 rows" ? 60 : 3;
    // Row types alternate by parity. In the long kind every row gets the long model with an extra
    // suffix.
    for (int i = 0; i < n; ++i)
        a.rows.append({{u"ext_type"_s, i % 2 ? u"Гарантійний"_s : u"Платний"_s}, {u"ext_n_nakl"_s, QString::number(104500 + i)},
                       {u"ext_tovar"_s, isLong ? kLongModel + u" Gold Edition"_s : kModels[i % kModels.size()]},
                       {u"sumav"_s, kind == u"empty" && i % 2 ? QString() : i % 2 ? u"12.50"_s : QVariant(15.0)}});
    a.values = {{u"data"_s, u"01.03.2024"_s}, {u"data2"_s, u"31.03.2024"_s}, {u"all_suma"_s, u"1234.50"_s},
                {u"zklient"_s, isLong ? kLongPoint : u"ТОВ «Мобіл-Сервіс»"_s}, {u"zuser"_s, isLong ? kLongUser : u"Коваленко О. М."_s},
                {u"zadres"_s, isLong ? kLongAddress : kind == u"empty" ? QString() : u"м. Київ, вул. Хрещатик, 22"_s}};
    return a;
}

// window: "receipt", "issue", "list", "stats", "picture" or "fixed".
Answers answers(const QString &window, const QString &kind)
{
    // The four windows with their own builders are dispatched by name. Anything else falls through
    // to an empty Answers.
    if (window == u"receipt")
        return receipt(kind);
    if (window == u"issue")
        return issue(kind);
    if (window == u"list")
        return list(kind);
    if (window == u"stats")
        return stats(kind);
    // "fixed" and any unknown window get no variables at all, so show() sets no OnGetValue
    // callback for them.
    Answers a;
    if (window == u"picture") {
        // The picture window answers a single file path. The long kind uses a long path with
        // non-Latin folder names.
        a.variables = {u"PicFile"_s};
        a.values = {{u"PicFile"_s, kind == u"long" ? u"/home/Користувач/Документи/Ривен Портал/files/104578_акт_діагностики_сервісного_центру_сторінка_1.jpg"_s
                                                   : u"/opt/rportal/files/104578_1.jpg"_s}};
    }
    return a;
}

// Amounts are printed formatted, not as the window answers them.
const QStringList kAmounts = {u"vartist"_s, u"suma"_s, u"sumav"_s, u"all_suma"_s, u"all_sumav"_s, u"kilkist"_s};

// A separator or a unit left over from an empty value.
bool isStray(const QString &text)
{
    // Matches text that starts with a slash, semicolon, comma or the currency unit, or that ends
    // with one of those separators. For example "12 /" and ", x" match, but "a, b" does not,
    // because its comma is inside.
    static const QRegularExpression stray(u"^\\s*([/;,]|грн\\.)|[/;,]\\s*$"_s);
    return stray.match(text).hasMatch();
}

QString readAll(const QString &path)
{
    // Returns an empty string when the file cannot be opened. everyTemplateServesItsWindow treats
    // that as a failure.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString rendererPath()
{
    // The renderer is expected to sit in the same directory as the test executable.
    return QCoreApplication::applicationDirPath() + u"/rportal-report"_s;
}

} // namespace

// A Qt Test class. m_dir is a temporary directory holding PDFs, scratch templates and barcode
// images for the whole run. m_shown receives the pages of the last report shown.
class TstTemplates : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Fails early if the font cannot draw a Cyrillic letter, since every text check below
        // relies on Cyrillic output.
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
        // Whenever a preview window is shown, its report is copied into m_shown. This is how
        // runTemplate's result reaches the checks.
        report::PreviewWindow::setShowHandler([this](report::PreviewWindow &w) { m_shown = w.report(); });
    }

    // Each row gives a template path in the program's backslash form, the names its window
    // answers, the dataset name it registers, a page limit, and the answered names it must not
    // print.
    void everyTemplateServesItsWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<int>("maxPages");
        // Answered by the window but deliberately left out of the document.
        QTest::addColumn<QStringList>("unprinted"); // answered by the window, left out on purpose

        QTest::newRow("gartalon") << u"\\Source\\gartalon.frf"_s << kReceipt << QString() << 1 << QStringList();
        QTest::newRow("gartalon_mobilochka") << u"\\Source\\gartalon_mobilochka.frf"_s << kReceipt << QString() << 1 << QStringList();
        QTest::newRow("dovidka") << u"\\Source\\dovidka.frf"_s << kIssue << QString() << 1 << QStringList();
        QTest::newRow("dovidka_mobilochka") << u"\\Source\\dovidka_mobilochka.frf"_s << kIssue << QString() << 1 << QStringList();
        // The same act is run under both capitalisations of the dataset name, one per window that
        // opens it.
        QTest::newRow("akt_priyom_pered, new list") << u"\\Source\\akt_priyom_pered.frf"_s << kList << u"InfoDataset"_s << 1 << kActLeavesOut;
        QTest::newRow("akt_priyom_pered, list view") << u"\\Source\\akt_priyom_pered.frf"_s << kList << u"infoDataset"_s << 1 << kActLeavesOut;
        QTest::newRow("akt_fin_pered, new list") << u"\\Source\\akt_fin_pered.frf"_s << kList << u"InfoDataset"_s << 1 << kActLeavesOut;
        QTest::newRow("akt_fin_pered, list view") << u"\\Source\\akt_fin_pered.frf"_s << kList << u"infoDataset"_s << 1 << kActLeavesOut;
        QTest::newRow("zvit") << u"\\Source\\zvit.frf"_s << kStats << u"InfoDataset"_s << 1 << QStringList();
        QTest::newRow("pic") << u"\\source\\pic.frf"_s << QStringList{u"PicFile"_s} << QString() << 1 << QStringList();
        // These documents take no variables, so any bracketed name they contain fails the
        // builtin-only check.
        for (const QString &n : {u"z_pogod"_s, u"z_pam_pr"_s, u"z_prejsk"_s, u"z_pravila"_s, u"nokia_zrazok"_s, u"nokia_foto"_s,
                                 u"samsung_zrazok"_s, u"samsung_foto"_s, u"lg_zrazok"_s, u"lg_foto"_s, u"se_zrazok"_s, u"se_foto"_s,
                                 u"moto_zrazok"_s, u"moto_foto"_s})
            QTest::newRow(qPrintable(n)) << u"\\source\\"_s + n + u".frf"_s << QStringList() << QString() << 1 << QStringList();
    }

    // Runs a statically checked pass over the template text, then one render with sample values.
    void everyTemplateServesItsWindow()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, variables);
        QFETCH(QString, dataset);
        QFETCH(int, maxPages);
        QFETCH(QStringList, unprinted);

        // Program-style backslash paths are mapped to a real file before reading.
        const QString path = resolveProgramPath(name);
        // Rich text sits in CDATA sections, whose brackets are no variables.
        const QString text = readAll(path).remove(u"<![CDATA["_s).remove(u"]]>"_s);
        QVERIFY2(!text.isEmpty(), qPrintable(path));
        // Every value the window answers has its place on the document...
        // (as it is or inside a function such as [MONEY(sumav)])...
        static const QRegularExpression var(u"\\[([^\\[\\]\\n]+)\\]"_s);
        // Peels an uppercase function call, optionally ending in '#', down to its argument.
        // Applied in a loop, "MONEY(sumav)" gives "sumav", and a nested "A(B(x))" gives "x".
        static const QRegularExpression call(u"^[A-Z][A-Z0-9_]*#?\\((.*)\\)$"_s);
        QStringList used;
        // The bracket pattern admits no brackets or newlines inside, so every innermost
        // single-line [..] is one use.
        for (const auto &m : var.globalMatch(text)) {
            QString name = m.captured(1);
            for (auto c = call.match(name); c.hasMatch(); c = call.match(name))
                name = c.captured(1).trimmed();
            used << name;
        }
        // A name must be used exactly when it is not listed as unprinted. An unprinted name that
        // does appear on the page fails as well.
        for (const QString &v : variables)
            QVERIFY2(used.contains(v) != unprinted.contains(v), qPrintable(v));
        // ...and the template asks for nothing the window does not answer.
        for (const QString &u : std::as_const(used))
            QVERIFY2(variables.contains(u) || kBuiltIns.contains(u), qPrintable(u));

        grid::TMemoryGrid rows; // three records and the blank one
        // One integer column is enough. The template only needs three records to walk, while
        // values come from sample().
        rows.Columns().Add(u"row"_s, grid::vtInteger);
        rows.SetRowCount(3);
        // The dataset is built even when the name is empty, but it is registered with the report
        // only when a name is given.
        session::TableDataset ds(dataset, rows);
        Report report;
        if (!dataset.isEmpty())
            report.AddDataset(&ds);
        if (!variables.isEmpty())
            report.OnGetValue = [&](Report *, const QString &n, QVariant &v) {
                if (variables.contains(n))
                    v = n.startsWith(u"ext_"_s) && ds.DataRow() < 0 ? QString() : sample(n);
            };
        // Collects any message the run raises. Any text at all counts as a failure.
        test::MessageRecorder messages;
        m_shown = {};
        QVERIFY(runTemplate(report, name));
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QVERIFY(!m_shown.pages.isEmpty());
        // Prints the actual page count when the limit is exceeded.
        QVERIFY2(m_shown.pages.size() <= maxPages, qPrintable(QString::number(m_shown.pages.size())));
        // Every page must be A4 in millimetres.
        for (const auto &page : m_shown.pages)
            QCOMPARE(page.size, QSizeF(210, 297));
    }

    // Every document with short values, with only what the window always
    // has, with long values, and with 60 rows where it has a table: nothing
    // overflows, the pages are as many as they should be, a summary stands
    // with the last rows of its table.
    void everyTemplateFitsItsValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<int>("pages");

        const QStringList kinds = {u"short"_s, u"empty"_s, u"long"_s};
        for (const QString &k : kinds) {
            // The kind argument overrides the loop's kind, and pages defaults to one. The row name
            // is "<template>, <kind>".
            auto row = [&](const QString &name, const QString &window, const QString &dataset = QString(), const QString &kind = QString(),
                           int pages = 1) {
                const QString n = kind.isEmpty() ? k : kind;
                QTest::addRow("%s, %s", qPrintable(name), qPrintable(n))
                    << u"\\Source\\"_s + name + u".frf"_s << window << n << dataset << pages;
            };
            // Receipts and issue documents: one page, the two-copy forms included.
            row(u"gartalon"_s, u"receipt"_s);
            row(u"gartalon_mobilochka"_s, u"receipt"_s);
            row(u"dovidka"_s, u"issue"_s);
            row(u"dovidka_mobilochka"_s, u"issue"_s);
            row(u"akt_priyom_pered"_s, u"list"_s, u"InfoDataset"_s);
            row(u"akt_fin_pered"_s, u"list"_s, u"infoDataset"_s);
            row(u"zvit"_s, u"stats"_s, u"InfoDataset"_s);
            row(u"pic"_s, u"picture"_s);
            // Sixty-row tables are added once, in the long pass, and must take exactly two pages.
            if (k == u"long") {
                row(u"akt_priyom_pered"_s, u"list"_s, u"InfoDataset"_s, u"60 rows"_s, 2);
                row(u"akt_fin_pered"_s, u"list"_s, u"infoDataset"_s, u"60 rows"_s, 2);
                row(u"zvit"_s, u"stats"_s, u"InfoDataset"_s, u"60 rows"_s, 2);
            }
        }
        // Documents without values are run once, as the "fixed" window with the "short" kind.
        for (const QString &n : {u"z_pogod"_s, u"z_pam_pr"_s, u"z_prejsk"_s, u"z_pravila"_s, u"nokia_zrazok"_s, u"nokia_foto"_s,
                                 u"samsung_zrazok"_s, u"samsung_foto"_s, u"lg_zrazok"_s, u"lg_foto"_s, u"se_zrazok"_s, u"se_foto"_s,
                                 u"moto_zrazok"_s, u"moto_foto"_s})
            QTest::addRow("%s", qPrintable(n)) << u"\\source\\"_s + n + u".frf"_s << u"fixed"_s << u"short"_s << QString() << 1;
    }

    // Renders one template with one kind of answers, then checks in order: pictures kept for
    // inspection, no overflow, the exact page count, the summary's place, no stray separators,
    // full long texts and amounts, and barcodes.
    void everyTemplateFitsItsValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, window);
        QFETCH(QString, kind);
        QFETCH(QString, dataset);
        QFETCH(int, pages);

        const Answers a = answers(window, kind);
        QVERIFY(show(name, a, dataset));
        // A record to look at, page by page, as the customer gets it.
        for (qsizetype i = 0; i < m_shown.pages.size(); ++i) {
            constexpr double dpi = 100;
            const QSizeF mm = m_shown.pages[i].size;
            // At 100 dpi an A4 page of 210 × 297 mm becomes 826 × 1169 pixels.
            QImage page(int(mm.width() / 25.4 * dpi), int(mm.height() / 25.4 * dpi), QImage::Format_RGB32);
            page.fill(Qt::white);
            QPainter painter(&page);
            report::PagePainter::scaleToMillimetres(painter, dpi);
            report::PagePainter::paintPage(painter, m_shown.pages[i]);
            painter.end();
            // Named from the template's base name after its last backslash, the kind and the page.
            // For example zvit with "60 rows", page 2, gives template-zvit-60-rows-2.
            test::keepPicture(page, u"template-%1-%2-%3"_s.arg(QFileInfo(name.section(u'\\', -1)).baseName(), kind).arg(i + 1).replace(u' ', u'-'));
        }

        QStringList overflows;
        for (const report::Overflow &o : std::as_const(m_shown.overflows))
            overflows << o.describe();
        QVERIFY2(overflows.isEmpty(), qPrintable(overflows.join(u'\n')));
        // Checked after the overflow list so that an overflow is reported with its description
        // rather than as a bare page count.
        QCOMPARE(m_shown.pages.size(), pages);

        if (!a.rows.isEmpty()) {
            // The summary is on the page of the last rows of its table.
            const QString lastRow = a.rows.last().value(u"ext_n_nakl"_s).toString();
            const QStringList last = pageTexts(m_shown.pages.last());
            QVERIFY2(last.contains(lastRow), qPrintable(last.join(u" | ")));
            QVERIFY(std::any_of(last.cbegin(), last.cend(),
                                [](const QString &t) { return t.startsWith(u"Всього пристроїв"_s) || t.startsWith(u"СУМА:"_s); }));
        }
        // With empty values no text on any page may begin or end with a leftover separator or
        // unit.
        if (kind == u"empty") {
            for (const report::PreparedPage &p : std::as_const(m_shown.pages))
                for (const QString &t : pageTexts(p))
                    QVERIFY2(!isStray(t), qPrintable(t));
        }
        // Windows without variables, and every kind but long, stop here. The picture window goes
        // on and expects no barcodes.
        if (kind != u"long" || a.variables.isEmpty())
            return;

        // Every long value is printed in full...
        const QString pdf = m_dir.filePath(QFileInfo(name.section(u'\\', -1)).baseName() + u".pdf"_s);
        QString error;
        QVERIFY2(report::PagePainter::exportPdf(m_shown, pdf, &error), qPrintable(error));
        const QString text = pdfTextInDrawingOrder(pdf);
        QVERIFY(!text.isEmpty());
        // Document values and every row's values are checked alike. Amounts are skipped because
        // they print formatted.
        QList<QVariantMap> all = a.rows;
        all.prepend(a.values);
        for (const QVariantMap &values : std::as_const(all))
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                if (!kAmounts.contains(it.key()))
                    QVERIFY2(text.contains(it.value().toString().simplified()), qPrintable(it.key() + u": "_s + it.value().toString()));
        if (window == u"receipt")
            QVERIFY(text.contains(u"12 500,00 грн."_s));
        if (window == u"issue") {
            // The long issue sum must appear both formatted and in words.
            QVERIFY(text.contains(u"39 240,00 грн."_s));
            QVERIFY(text.contains(u"тридцять дев'ять тисяч двісті сорок гривень 00 копійок"_s));
        }

        // ...and every barcode reads back from the page at 150 dpi.
        constexpr int dpi = 150;
        int barcodes = 0;
        // Only the first page is searched. Each barcode found is decoded from the PDF and must
        // read back the document number.
        for (const report::PreparedItem &it : std::as_const(m_shown.pages[0].items)) {
            if (it.kind != report::ObjectKind::Barcode)
                continue;
            // The barcode's place is widened by 4 mm left and right and 2 mm top and bottom so the
            // decoder sees a margin around the bars.
            const QRectF mm = it.rect.adjusted(-4, -2, 4, 2);
            // Millimetres become pixels at 150 dpi, since 25.4 mm is 150 px. For example x = 50.8
            // mm gives 300 px.
            const QRect px(int(mm.x() * dpi / 25.4), int(mm.y() * dpi / 25.4), int(mm.width() * dpi / 25.4), int(mm.height() * dpi / 25.4));
            QCOMPARE(decodeBarcodes(pdf, m_dir.filePath(u"code%1"_s.arg(barcodes++)), 1, dpi, px), u"CODE-128:104578"_s);
        }
        // Both gartalon templates and dovidka_mobilochka expect two barcodes, plain dovidka
        // expects 2 - 1 = 1, and every other template expects none.
        QCOMPARE(barcodes, name.contains(u"gartalon"_s) || name.contains(u"dovidka"_s) ? 2 - int(name == u"\\Source\\dovidka.frf") : 0);
    }

    // The card photos print sharp: at least 300 dots per inch of paper.
    void cardPhotosAtPrintResolution_data()
    {
        // Only the photo cards are listed. Each must hold exactly one picture.
        QTest::addColumn<QString>("name");
        for (const QString &n : {u"nokia_foto"_s, u"samsung_foto"_s, u"lg_foto"_s, u"se_foto"_s, u"moto_foto"_s})
            QTest::addRow("%s", qPrintable(n)) << u"\\source\\"_s + n + u".frf"_s;
    }

    void cardPhotosAtPrintResolution()
    {
        QFETCH(QString, name);
        // Runs with no answers and no dataset, as the fixed window does.
        QVERIFY(show(name, {}, {}));
        int pictures = 0;
        for (const report::PreparedItem &it : std::as_const(m_shown.pages[0].items)) {
            if (it.kind != report::ObjectKind::Picture)
                continue;
            ++pictures;
            QVERIFY(!it.picture.isNull());
            QSizeF printed = it.picture.size();
            // The picture is fitted into its rectangle with its aspect ratio kept, which gives the
            // printed size in millimetres.
            printed.scale(it.rect.size(), Qt::KeepAspectRatio);
            // Pixels across over printed inches. For example a 1200 px wide picture printed 80 mm
            // wide covers 3.15 inches, which gives about 381 dpi.
            const double dpi = it.picture.width() / (printed.width() / 25.4);
            QVERIFY2(dpi >= 300, qPrintable(QString::number(dpi)));
            // The picture fills its place rather than floating in it.
            QVERIFY(printed.width() > it.rect.width() - 1 && printed.height() > it.rect.height() - 1);
        }
        // The loop passes trivially without pictures, so the count is checked separately.
        QCOMPARE(pictures, 1);
    }

    void rendererWritesPdfWithDatasetRows()
    {
        const QString tsv = m_dir.filePath(u"rows.tsv"_s);
        QFile f(tsv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A tab-separated header row and three rows with CRLF line ends. The second row has an
        // empty sum.
        f.write("ext_datain\text_n_nakl\text_tovar\text_imei\tsumav\r\n"
                "01.03.2024\t1001\tNokia 6300\t354879012340001\t150\r\n"
                "02.03.2024\t1002\tLG KG800\t354879012340002\t\r\n"
                "03.03.2024\t1003\tМоторола RAZR\t354879012340003\t320\r\n");
        f.close();
        const QString pdf = m_dir.filePath(u"act.pdf"_s);
        int code = -1;
        // Values are passed as name=value arguments, and the dataset as --dataset with name=file.
        run(rendererPath(), {resolveProgramPath(u"\\Source\\akt_fin_pered.frf"_s), pdf, u"znakl=345"_s, u"kilkist=3"_s,
                             u"all_sumav=999"_s, u"zklient=Точка №3"_s, u"--dataset"_s, u"InfoDataset="_s + tsv}, &code);
        QCOMPARE(code, 0);
        const QString text = pdfText(pdf);
        // The document number and row count come from the arguments, and the model and number from
        // the rows.
        QVERIFY(text.contains(u"№ 345"_s));
        QVERIFY(text.contains(u"Всього пристроїв: 3"_s));
        QVERIFY(text.contains(u"Моторола RAZR"_s));
        QVERIFY(text.contains(u"1002"_s));
        // The act adds up the rows it prints (150 + 320), not the window's all_sumav.
        QVERIFY(text.contains(u"На суму: 470,00 грн."_s));
    }

    // --check lists what does not fit and fails the run for it.
    void rendererChecksOverflow_data()
    {
        // Empty means the test writes its own small template.
        QTest::addColumn<QString>("templateFile"); // empty: the test's own small template
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("listed");

        // The small template's text frame is 30 mm wide at size 9, so the short value fits and the
        // long one must be listed with exit code 3.
        QTest::newRow("fits") << QString() << QStringList{u"v=Іваненко"_s} << 0 << QString();
        QTest::newRow("does not fit") << QString() << QStringList{u"v=Петренко-Сидоренко Ольга Василівна-Костянтинівна"_s} << 3
                                      << u"сторінка 1, смуга reportTitle (рядок 1), об'єкт у рядку 2, позиція 40 «[v]»: "
                                         u"не вміщується «Петренко-Сидоренко Ольга Василівна-Костянтинівна»\n"_s;
        // The long receipt values go through the command line, which must lay them out without
        // overflow, as the window path does.
        QStringList receiptValues;
        const Answers a = receipt(u"long"_s);
        for (auto it = a.values.cbegin(); it != a.values.cend(); ++it)
            receiptValues << it.key() + u'=' + it.value().toString();
        QTest::newRow("the receipt with long values") << u"\\Source\\gartalon.frf"_s << receiptValues << 0 << QString();
    }

    void rendererChecksOverflow()
    {
        QFETCH(QString, templateFile);
        QFETCH(QStringList, values);
        QFETCH(int, exitCode);
        QFETCH(QString, listed);
        // A template path given in the program's form is resolved. Otherwise the scratch template
        // below is written first.
        QString frf = templateFile.isEmpty() ? m_dir.filePath(u"small.frf"_s) : resolveProgramPath(templateFile);
        if (templateFile.isEmpty()) {
            QFile f(frf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<report><page><band type=\"reportTitle\" height=\"5\">\n"
                    "<text x=\"0\" y=\"0\" w=\"30\" h=\"5\" size=\"9\">[v]</text></band></page></report>");
        }
        QProcess p;
        p.start(rendererPath(), QStringList{frf, m_dir.filePath(u"checked.pdf"_s), u"--check"_s} + values);
        // Waits up to 30 seconds. A renderer that hangs fails here instead of blocking the suite.
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), exitCode);
        // Standard output must be exactly the line "1" followed by the listed overflows, or by
        // nothing when all fits.
        QCOMPARE(out, u"1\n"_s + listed);
        // The PDF is written even when the check fails the run.
        QVERIFY(QFile::exists(m_dir.filePath(u"checked.pdf"_s)));
    }

    void rendererRefusesWhatItCannotRender_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // A path that should never be written, because every case below must fail before any
        // output.
        const QString out = QDir::tempPath() + u"/rp-never.pdf"_s;
        QTest::newRow("missing template") << QStringList{u"/nonexistent/zvit.frf"_s, out} << 1 << u"Cannot open file /nonexistent/zvit.frf"_s;
        // x.frf does not exist either, so the dataset file must be reported before the template is
        // opened.
        QTest::newRow("missing dataset file") << QStringList{u"x.frf"_s, out, u"--dataset"_s, u"InfoDataset=/nonexistent.tsv"_s}
                                              << 1 << u"Cannot open file /nonexistent.tsv"_s;
        // A bare argument without '=' is a usage error, exit 2, as is a missing output path.
        QTest::newRow("not name=value") << QStringList{u"x.frf"_s, out, u"n_nakl"_s} << 2 << u"expected name=value"_s;
        QTest::newRow("no output") << QStringList{u"x.frf"_s} << 2 << u"usage:"_s;
    }

    void rendererRefusesWhatItCannotRender()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QProcess p;
        p.start(rendererPath(), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), exitCode);
        // Only part of the message is required, so the renderer may add context around it.
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    void rendererRefusesBinaryTemplate()
    {
        // A few bytes of binary data stand in for a template written in another format. The
        // renderer must reject it with exit 1 and write no PDF.
        const QString frf = m_dir.filePath(u"old.frf"_s);
        QFile f(frf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x15\x00\x00\x00TfrPage\x00\x01\x02", 14));
        f.close();
        QProcess p;
        p.start(rendererPath(), {frf, m_dir.filePath(u"old.pdf"_s)});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(u"не є шаблоном звіту цієї програми"_s));
        QVERIFY(!QFile::exists(m_dir.filePath(u"old.pdf"_s)));
    }

private:
    // Runs a template the way its window does, with these answers; the
    // prepared pages land in m_shown.
    bool show(const QString &name, const Answers &a, const QString &dataset)
    {
        // The rows as a window holds them: a table walked by the dataset.
        grid::TMemoryGrid table;
        // Every row column is added as a string column, so typed values such as the double sums
        // reach the template as text.
        for (const QString &c : a.rowVariables)
            table.Columns().Add(c, grid::vtString);
        // The row count comes from the Answers. An empty row list leaves a table with no records.
        table.SetRowCount(int(a.rows.size()));
        for (int r = 0; r < a.rows.size(); ++r)
            for (const QString &c : a.rowVariables)
                table.ValueByName(c, r)->SetAsString(a.rows[r].value(c).toString());
        // Built even without a dataset name, because the callback below always asks it first.
        session::TableDataset ds(dataset, table);
        Report report;
        if (!dataset.isEmpty())
            report.AddDataset(&ds);
        if (!a.variables.isEmpty())
            report.OnGetValue = [&](Report *, const QString &n, QVariant &v) {
                // The dataset answers its columns first. Only names it does not answer fall back
                // to the window's values, and an answered name without a value gives an empty
                // string.
                if (!ds.Answer(n, v) && a.variables.contains(n))
                    v = a.values.value(n, QString());
            };
        test::MessageRecorder messages;
        m_shown = {};
        // Any message counts as a failure and is printed with qWarning so the test log shows why.
        if (!runTemplate(report, name) || !messages.texts().isEmpty()) {
            qWarning("%s", qPrintable(messages.texts().join(u'\n')));
            return false;
        }
        // A run that shows no preview leaves m_shown empty and so fails too.
        return !m_shown.pages.isEmpty();
    }

    // Reset before each run and filled by the show handler installed in initTestCase.
    report::PreparedReport m_shown;
};

QTEST_MAIN(TstTemplates)
#include "tst_templates.moc"
