// The exports of a grid view, read back by the programs' own readers:
// openpyxl (.xlsx), odfpy (.ods), dbfread (.dbf).

#include "grid/view/mgexport.h"
#include "grid/view/mgtools.h"
#include "grid/view/mgtreeprintdialog.h"
#include "grid/win1251.h"
#include "platform/desktop.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "tests/gridview/gridtoolstest.h"
#include "tests/support/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;
using rp::test::makeFixtureView;
using rp::test::onModal;
using rp::test::runPython;

namespace {

// Every filled cell by reference: value, type, bold, alignment, number
// format; column widths and styles; row outline levels.
const QString kReadXlsx = uR"PY(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
cells = {}
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        v = c.value
        cells[c.coordinate] = {"v": v.isoformat() if hasattr(v, "isoformat") else v, "t": type(v).__name__,
                               "bold": bool(c.font.b), "align": c.alignment.horizontal, "fmt": c.number_format}
cols = {k: {"width": d.width, "align": d.alignment.horizontal if d.alignment else None}
        for k, d in ws.column_dimensions.items()}
levels = {str(r): d.outline_level for r, d in ws.row_dimensions.items() if d.outline_level}
print(json.dumps({"cells": cells, "cols": cols, "levels": levels, "max_row": ws.max_row}))
)PY"_s;

const QString kReadOds = uR"PY(
import json, sys, zipfile
from odf.opendocument import load
from odf.table import Table, TableRow, TableCell, TableColumn
from odf.style import Style, TableColumnProperties
from odf.text import P
from odf import teletype
z = zipfile.ZipFile(sys.argv[1])
first = z.infolist()[0]
doc = load(sys.argv[1])
widths = {}
for st in doc.automaticstyles.getElementsByType(Style):
    for p in st.getElementsByType(TableColumnProperties):
        widths[st.getAttribute("name")] = p.getAttribute("columnwidth")
t = doc.spreadsheet.getElementsByType(Table)[0]
cols = [widths.get(c.getAttribute("stylename")) for c in t.getElementsByType(TableColumn)]
rows = []
for r in t.getElementsByType(TableRow):
    cells = []
    for c in r.getElementsByType(TableCell):
        cells.append({"type": c.getAttribute("valuetype"), "value": c.getAttribute("value"),
                      "date": c.getAttribute("datevalue"), "style": c.getAttribute("stylename"),
                      "text": "\n".join(teletype.extractText(p) for p in c.getElementsByType(P))})
    rows.append(cells)
print(json.dumps({"first": first.filename, "stored": first.compress_type == zipfile.ZIP_STORED,
                  "intact": z.testzip() is None, "cols": cols, "rows": rows}))
)PY"_s;

const QString kReadDbf = uR"PY(
import json, sys, dbfread
t = dbfread.DBF(sys.argv[1], load=True)
fields = [[f.name, f.type, f.length, f.decimal_count] for f in t.fields]
records = [{k: (v.isoformat() if hasattr(v, "isoformat") else v) for k, v in r.items()} for r in t.records]
print(json.dumps({"encoding": t.encoding, "fields": fields, "records": records}))
)PY"_s;

// One text column "t" holding `texts`.
std::unique_ptr<TMGView> textView(const QStringList &texts)
{
    // Columns are declared before Loaded() and rows are filled only after it; RefreshData() then
    // comes last, the same order every view builder in this file follows.
    auto view = std::make_unique<TMGView>();
    view->Columns().Add(u"t"_s, u"Текст"_s, vtString);
    view->Loaded();
    view->Data().SetRowCount(int(texts.size()));
    for (int r = 0; r < texts.size(); ++r)
        view->Data().Value(0, r)->SetAsString(texts[r]);
    view->RefreshData();
    return view;
}

QJsonObject readXlsx(const QString &path)
{
    return runPython(kReadXlsx, {path}).toObject();
}

// A tree view: A (A1, A2 (A2a)), B; the tree in "name".
std::unique_ptr<TMGView> makeTreeView(bool withTreeColumn = true)
{
    auto view = std::make_unique<TMGView>();
    // The first argument to Add is the field name that ValueByName uses below, and the second is
    // the header caption. The 140 and 70 are pixel widths. SetShowTree(false) yields a tree view
    // with no column to draw the tree in, which treeChoiceWindow uses to reach its error message.
    view->Columns().Add(u"name"_s, u"Назва"_s, vtString, 140)->SetShowTree(withTreeColumn);
    view->Columns().Add(u"sum"_s, u"Сума"_s, vtInteger, 70);
    view->SetIsTree(true);
    view->Loaded();
    TMemoryGrid &d = view->Data();
    // Each row's sum is ten times the length of its name, so A and B give 10, A1 and A2 give 20,
    // and A2a gives 30. These are the numbers the tree cases look for in column D or C.
    auto fill = [](TMemoryGrid &g, const QStringList &names) {
        g.SetRowCount(int(names.size()));
        for (int r = 0; r < names.size(); ++r) {
            g.ValueByName(u"name"_s, r)->SetAsString(names[r]);
            g.ValueByName(u"sum"_s, r)->SetAsInteger(int(names[r].size()) * 10);
        }
    };
    fill(d, {u"A"_s, u"B"_s});
    // Childs() hands back the nested grid under a row, so A's children go into a grid of their
    // own, and A2a goes one level deeper under A2.
    TMemoryGrid *a = d.Item(0)->Childs();
    fill(*a, {u"A1"_s, u"A2"_s});
    fill(*a->Item(1)->Childs(), {u"A2a"_s});
    d.Item(0)->SetExpanded(true); // A2 stays collapsed: its child is exported all the same
    view->RefreshData();
    return view;
}

} // namespace

class TstExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The Ukrainian locale sets what the text file expects, such as the decimal comma in
        // 1234,5 and dates as 05.03.2024.
        Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        installGridTools();
        // The whole suite stops early if python3 cannot import all three reader modules, because
        // every later case reads its output through them.
        QVERIFY2(runPython(u"import json, openpyxl, odf, dbfread; print(1)"_s).toInt() == 1,
                 "the readers python3-openpyxl, python3-odf and python3-dbfread are needed");
    }

    void init()
    {
        // A fresh temporary folder per case keeps the checks that count files in the folder free
        // of files left by earlier cases.
        m_dir = std::make_unique<QTemporaryDir>(); // each case its own folder
        QVERIFY(m_dir->isValid());
        setUserDataDir(m_dir->path());
        // The desktop opener is replaced so that nothing is launched. Each path the code asks to
        // open is recorded in m_opened, and m_canOpen decides whether opening counts as a success.
        setDesktopOpener([this](const QString &path) {
            m_opened << path;
            return m_canOpen;
        });
        m_opened.clear();
        m_canOpen = true;
    }

    void cleanup()
    {
        // The global hooks are cleared after each case so that no later case writes into a folder
        // that has already been deleted or calls a lambda that captured this case's locals.
        setDesktopOpener({});
        setUserDataDir({});
        setFileDialogHandler({});
    }

    // --- .xlsx ----------------------------------------------------------------------------------

    void xlsxLayoutAndTypes_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("headerRow");
        // With a two-line caption the lines take rows 1 and 2 and the header goes to row 3. An
        // empty caption still holds row 1, so the header lands on row 2.
        QTest::newRow("two-line caption") << u"Звіт точки\nза березень"_s << 3;
        QTest::newRow("empty caption") << QString() << 2;
    }
    void xlsxLayoutAndTypes()
    {
        QFETCH(QString, caption);
        QFETCH(int, headerRow);
        auto view = makeFixtureView();
        const QString path = m_dir->filePath(u"t.xlsx"_s);
        // The fixture has five rows, one of which is filtered out, so the report counts only the 4
        // rows actually written.
        const TMGExportReport report = MGWriteXlsx(*view, caption, path);
        QCOMPARE(report.rows, 4);
        const QJsonObject x = readXlsx(path);
        const QJsonObject cells = x[u"cells"_s].toObject();
        auto cell = [&](const QString &ref) { return cells[ref].toObject(); };
        const QString h = QString::number(headerRow);
        // The data rows are numbered from 1 under the header. With a header at row 3, at("C", 3)
        // reads cell C6.
        auto at = [&](const QString &col, int dataRow) { return cell(col + QString::number(headerRow + dataRow)); };

        // Caption lines bold and left in column A; nothing above the header otherwise.
        if (!caption.isEmpty()) {
            QCOMPARE(cell(u"A1"_s)[u"v"_s].toString(), u"Звіт точки"_s);
            QCOMPARE(cell(u"A2"_s)[u"v"_s].toString(), u"за березень"_s);
            QVERIFY(cell(u"A1"_s)[u"bold"_s].toBool());
            QCOMPARE(cell(u"A2"_s)[u"align"_s].toString(), u"left"_s);
        } else {
            QVERIFY(!cells.contains(u"A1"_s));
        }
        // The header: visible columns in view order, bold and centred; no hidden "id".
        const QStringList header{u"Назва"_s, u"Шифр"_s, u"Кількість"_s, u"Ціна"_s, u"Оплачено"_s, u"Дата"_s, u"Код"_s, u"PIN"_s};
        for (int c = 0; c < header.size(); ++c) {
            // Column letters come from adding c to 'A', which only works while the header has at
            // most 26 columns; this one has 8, from A to H.
            const QJsonObject hc = cell(QChar(u'A' + c) + h);
            QCOMPARE(hc[u"v"_s].toString(), header[c]);
            QVERIFY(hc[u"bold"_s].toBool());
            QCOMPARE(hc[u"align"_s].toString(), u"center"_s);
        }
        QVERIFY(!cells.contains(u"I"_s + h));
        // Four rows: the filtered fifth stays out.
        QCOMPARE(x[u"max_row"_s].toInt(), headerRow + 4);

        QCOMPARE(at(u"A"_s, 1)[u"v"_s].toString(), u"O'Neil"_s);
        QCOMPARE(at(u"A"_s, 2)[u"v"_s].toString(), u"Дем'янчук Ґїє"_s);
        QCOMPARE(at(u"A"_s, 3)[u"v"_s].toString(), u"<&>"_s);
        QCOMPARE(at(u"A"_s, 4)[u"v"_s].toString(), u"Рядок 1\nРядок 2"_s);
        QCOMPARE(at(u"B"_s, 1)[u"align"_s].toString(), u"right"_s); // the right-aligned text column
        QCOMPARE(x[u"cols"_s][u"B"_s][u"align"_s].toString(), u"right"_s);
        QCOMPARE(at(u"C"_s, 1)[u"v"_s].toInt(), 3);
        QCOMPARE(at(u"C"_s, 3)[u"v"_s].toInt(), -5);
        QCOMPARE(at(u"D"_s, 1)[u"v"_s].toDouble(), 1234.5);
        QCOMPARE(at(u"D"_s, 2)[u"v"_s].toDouble(), 0.123457); // six decimals
        QCOMPARE(at(u"E"_s, 1)[u"v"_s].toInt(), 1);
        QCOMPARE(at(u"E"_s, 2)[u"v"_s].toInt(), 0);
        QCOMPARE(at(u"F"_s, 1)[u"v"_s].toString(), u"2024-03-05T14:20:07"_s);
        QCOMPARE(at(u"F"_s, 1)[u"fmt"_s].toString(), u"dd.mm.yyyy hh:mm:ss"_s);
        QCOMPARE(at(u"F"_s, 2)[u"v"_s].toString(), u"2024-03-06T00:00:00"_s);
        QCOMPARE(at(u"F"_s, 2)[u"fmt"_s].toString(), u"dd.mm.yyyy"_s);
        QVERIFY(at(u"F"_s, 3).isEmpty()); // the zero date: a blank cell
        // The 19-digit code is written as a string because a double cannot keep that many
        // significant digits.
        QCOMPARE(at(u"G"_s, 1)[u"v"_s].toString(), u"1234567890123456789"_s); // every digit, as text
        QCOMPARE(at(u"G"_s, 1)[u"t"_s].toString(), u"str"_s);
        QCOMPARE(at(u"H"_s, 1)[u"v"_s].toString(), u"****"_s); // a hidden text stays hidden
        // Widths: the view's pixels / 7 (Excel adds its padding to what it stores).
        const QJsonObject cols = x[u"cols"_s].toObject();
        // The widths are compared within a tolerance of 1 because the stored value includes
        // Excel's padding. For example, 140 px divided by 7 gives 20, and the stored width may be
        // slightly above that.
        QVERIFY(qAbs(cols[u"A"_s][u"width"_s].toDouble() - 140 / 7.0) < 1);
        QVERIFY(qAbs(cols[u"C"_s][u"width"_s].toDouble() - 70 / 7.0) < 1);
    }

    void xlsxTree_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<QStringList>("cells");  // "ref=value" of the sheet, header from row 2
        QTest::addColumn<QStringList>("outline"); // "row=level" of grouped rows
        // With no level limit (0) and the current row being A (1), all three depths are written.
        // Two ">>" marker columns come before Назва, each deeper row moves one column to the
        // right, and rows 4–6 get outline levels 1, 1 and 2.
        QTest::newRow("whole tree") << int(TMGTreePrint::WholeTree) << 0 << 1
                                    << QStringList{u"A2=>>"_s, u"B2=>>"_s, u"C2=Назва"_s, u"D2=Сума"_s, u"A3=A"_s,
                                                   u"D3=10"_s, u"B4=A1"_s, u"B5=A2"_s, u"C6=A2a"_s, u"D6=30"_s, u"A7=B"_s}
                                    << QStringList{u"4=1"_s, u"5=1"_s, u"6=2"_s};
        // With a limit of two levels there is one marker column, so Назва moves to B. A2a is
        // dropped, and A2's sum of 20 shows up in C5.
        QTest::newRow("two levels") << int(TMGTreePrint::WholeTree) << 2 << 1
                                    << QStringList{u"A2=>>"_s, u"B2=Назва"_s, u"C2=Сума"_s, u"A3=A"_s, u"B4=A1"_s,
                                                   u"B5=A2"_s, u"C5=20"_s, u"A6=B"_s}
                                    << QStringList{u"4=1"_s, u"5=1"_s};
        // Current row 3 is A2, so only that branch is written: A2 itself on row 3 and its child
        // A2a one column in, on row 4, with outline level 1.
        QTest::newRow("branch") << int(TMGTreePrint::Branch) << 0 << 3
                                << QStringList{u"A2=>>"_s, u"B2=Назва"_s, u"A3=A2"_s, u"B4=A2a"_s, u"C4=30"_s}
                                << QStringList{u"4=1"_s};
        // Current row 2 is A1, so only its siblings A1 and A2 are written. There are no marker
        // columns and no outline levels, and the header starts in A2.
        QTest::newRow("current level") << int(TMGTreePrint::CurrentLevel) << 0 << 2
                                       << QStringList{u"A2=Назва"_s, u"B2=Сума"_s, u"A3=A1"_s, u"A4=A2"_s, u"B4=20"_s}
                                       << QStringList();
    }
    void xlsxTree()
    {
        QFETCH(int, kind);
        QFETCH(int, levels);
        QFETCH(int, currentRow);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, outline);
        auto view = makeTreeView();
        // SetRow chooses which node the Branch and CurrentLevel kinds start from.
        view->SetRow(currentRow); // 1 A, 2 A1, 3 A2, 4 B
        TMGTreePrint tree;
        tree.kind = TMGTreePrint::Kind(kind);
        tree.levels = levels;
        const QString path = m_dir->filePath(u"tree.xlsx"_s);
        MGWriteXlsx(*view, u"Дерево"_s, path, &tree);
        const QJsonObject x = readXlsx(path);
        const QJsonObject sheet = x[u"cells"_s].toObject();
        for (const QString &c : cells) {
            const QString ref = c.section(u'=', 0, 0);
            const QJsonValue v = sheet[ref].toObject()[u"v"_s];
            // Numbers in the sheet come back from JSON as doubles, so they are turned into integer
            // text before being compared with strings such as "30".
            QCOMPARE(v.isDouble() ? QString::number(v.toInt()) : v.toString(), c.section(u'=', 1));
        }
        QStringList grouped;
        const QJsonObject lv = x[u"levels"_s].toObject();
        for (auto it = lv.begin(); it != lv.end(); ++it)
            grouped << it.key() + u'=' + QString::number(it.value().toInt());
        // The keys of a JSON object are not in a fixed order, so the list is sorted first. Each
        // expected outline list is already written in that sorted order.
        grouped.sort();
        QCOMPARE(grouped, outline);
        // Nothing beyond the rows expected (the filtered and the too deep stay out).
        int last = 0;
        for (const QString &c : cells)
            last = std::max(last, c.section(u'=', 0, 0).mid(1).toInt());
        QCOMPARE(x[u"max_row"_s].toInt(), last);
    }

    // The command on a tree view asks how to print it first.
    void treeChoiceWindow()
    {
        // The recorder keeps the messages shown while it is alive and prevents them from blocking,
        // so the case can compare their texts afterwards.
        test::MessageRecorder messages;
        auto view = makeTreeView();
        // onModal sets a handler for the next TMGTreePrintDialog to open. The dialog opens inside
        // RunCommand below, and the lambda drives it there.
        onModal<TMGTreePrintDialog>([](TMGTreePrintDialog *d) {
            d->findChild<QRadioButton *>(u"rb_all"_s)->setChecked(true);
            d->findChild<QComboBox *>(u"cb_levels"_s)->setEditText(u"0"_s);
            // Clicking OK with 0 levels must leave the dialog open and show exactly one message.
            // Only the second click, with 2 levels, accepts it.
            d->findChild<QPushButton *>(u"b_ok"_s)->click(); // refused: below 1
            d->findChild<QComboBox *>(u"cb_levels"_s)->setEditText(u"2"_s);
            test::keepPicture(d, u"export_tree_choice"_s);
            d->findChild<QPushButton *>(u"b_ok"_s)->click();
        });
        view->RunCommand(u"print_to_excel"_s);
        QCOMPARE(messages.texts(), QStringList{u"Кількість рівнів повинна бути цілим числом більше 0"_s});
        QCOMPARE(m_opened.size(), 1);
        const QJsonObject x = readXlsx(m_opened.first());
        QCOMPARE(x[u"cells"_s][u"B2"_s][u"v"_s].toString(), u"Назва"_s);
        // Two levels give a caption row and a header row plus A, A1, A2 and B on rows 3–6. A2a,
        // which sits on the third level, is not written.
        QCOMPARE(x[u"max_row"_s].toInt(), 6); // A2a lies below two levels

        // Without a tree column there is nothing to lay the tree out by.
        messages.clear();
        auto flat = makeTreeView(false);
        // In the flat view the dialog is accepted with its default values. The export then stops
        // on the missing tree column and shows that message, so no file is opened.
        onModal<TMGTreePrintDialog>([](TMGTreePrintDialog *d) { d->findChild<QPushButton *>(u"b_ok"_s)->click(); });
        flat->RunCommand(u"print_to_excel"_s);
        QCOMPARE(messages.texts(), QStringList{u"Не знайдена колонка, яка б відображала дерево"_s});
        QCOMPARE(m_opened.size(), 1);
        // Cancel ends the export.
        onModal<TMGTreePrintDialog>([](TMGTreePrintDialog *d) { d->reject(); });
        view->RunCommand(u"print_to_excel"_s);
        QCOMPARE(m_opened.size(), 1);
    }

    void xlsxSheetLimit()
    {
        TMGView view;
        view.Columns().Add(u"n"_s, u"n"_s, vtInteger);
        view.Loaded();
        // 1048576 is the number of rows an .xlsx sheet can hold. With 1048575 data rows, plus a
        // header row and the caption row (which an empty caption still occupies), the total is
        // 1048577, so the writer has to throw.
        view.Data().SetRowCount(1048576 - 1); // with the header and one caption line: one row too many
        view.RefreshData();
        const QString path = m_dir->filePath(u"big.xlsx"_s);
        QVERIFY_THROWS_EXCEPTION(EGridError, MGWriteXlsx(view, QString(), path));
        // After the exception neither the target file nor any temporary file may remain in the
        // folder.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    }

    void longTextsAreCutAndReported()
    {
        test::MessageRecorder messages;
        // The 40000-character text goes over the 32767-character limit for a cell and is reported
        // in the one message; the short text does not count toward the total.
        auto view = textView({QString(40000, u'ж'), u"коротко"_s});
        ExportToExcel(view.get(), u"Довгі"_s);
        QCOMPARE(messages.texts(), QStringList{u"Тексти, довші за 32767 символів, обрізано до 32767 символів: 1"_s});
        const QJsonObject sheet = readXlsx(m_opened.value(0))[u"cells"_s].toObject();
        // A one-line caption takes row 1 and the header takes row 2, so the data starts at A3.
        QCOMPARE(sheet[u"A3"_s][u"v"_s].toString().size(), 32767);
        QCOMPARE(sheet[u"A4"_s][u"v"_s].toString(), u"коротко"_s);
    }

    // --- The commands' files ----------------------------------------------------------------------

    void spreadsheetsGoToTheDataFolderAndOpen()
    {
        test::MessageRecorder messages;
        auto view = makeFixtureView();
        // The caption handler gives the export its title, and the file name is built from that
        // title. Only the first line is used in the name: the colon is removed, the slash becomes
        // a space, and the name continues with text starting with "2".
        view->OnGetExcelCaption = [](TMGView *, QString &caption) { caption = u"Історія: входи/виходи\nза місяць"_s; };
        view->RunCommand(u"print_to_excel"_s);
        view->RunCommand(u"print_to_openoffice"_s);
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(m_opened.size(), 2);
        for (const QString &path : m_opened) {
            // Both spreadsheets go into an "export" subfolder of the user data folder set up in
            // init().
            QCOMPARE(QFileInfo(path).absolutePath(), QDir(m_dir->filePath(u"export"_s)).absolutePath());
            QVERIFY2(QFileInfo(path).fileName().startsWith(u"Історія входи виходи 2"_s), qPrintable(path));
            QVERIFY(QFile::exists(path));
        }
        QVERIFY(m_opened[0].endsWith(u".xlsx"_s));
        QVERIFY(m_opened[1].endsWith(u".ods"_s));
        // A second export never overwrites the first.
        view->RunCommand(u"print_to_excel"_s);
        QCOMPARE(m_opened.size(), 3);
        // The third export is given a name of its own, so the folder then holds three files
        // instead of two.
        QVERIFY(m_opened[2] != m_opened[0]);
        QCOMPARE(QDir(m_dir->filePath(u"export"_s)).entryList(QDir::Files).size(), 3);

        // No program for the type: the file is kept and the user told where.
        m_canOpen = false;
        view->RunCommand(u"print_to_excel"_s);
        view->RunCommand(u"print_to_openoffice"_s);
        const QStringList texts = messages.texts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], u"Не знайдено програми для файлів .xlsx. Файл збережено: "_s + QDir::toNativeSeparators(m_opened[3]));
        QCOMPARE(texts[1], u"OpenOffice не проінстальований\nФайл збережено: "_s + QDir::toNativeSeparators(m_opened[4]));
        QVERIFY(QFile::exists(m_opened[3]) && QFile::exists(m_opened[4]));
    }

    void unwritableFolderIsReportedWithoutAHalfFile()
    {
        test::MessageRecorder messages;
        // A file where the export folder should be: no folder can be made there.
        QFile blocker(m_dir->filePath(u"export"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto view = makeFixtureView();
        for (const QString &command : {u"print_to_excel"_s, u"print_to_openoffice"_s})
            QVERIFY(!guarded([&] { view->RunCommand(command); }));
        // Each of the two commands shows exactly one message. Each message names the path inside
        // the export folder and states that the folder could not be created.
        QCOMPARE(messages.messages().size(), 2);
        for (const QString &text : messages.texts()) {
            QVERIFY2(text.startsWith(u"Не вдалося записати файл "_s + QDir::toNativeSeparators(m_dir->filePath(u"export/"_s))),
                     qPrintable(text));
            QVERIFY2(text.contains(u"не вдалося створити папку"_s), qPrintable(text));
        }
        QVERIFY(m_opened.isEmpty());
        // Only the blocking file is left in the folder. No file was opened, and no partly written
        // spreadsheet remains.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{u"export"_s});
    }

    // --- .ods -------------------------------------------------------------------------------------

    void odsLayoutAndTypes()
    {
        auto view = makeFixtureView();
        // The \x01 is removed in the output. Tabs and runs of spaces are kept, so the text reads
        // back as "<&>  a  b\tc" with two spaces where the control character sat between them.
        view->Data().ValueByName(u"name"_s, 2)->SetAsString(u"<&> \x01 a  b\tc"_s); // a control character XML cannot hold
        const QString path = m_dir->filePath(u"t.ods"_s);
        MGWriteOds(*view, u"Звіт\nза березень"_s, path);
        const QJsonObject o = runPython(kReadOds, {path}).toObject();
        // The mimetype entry has to come first in the ZIP and be stored uncompressed for the
        // package to count as an OpenDocument file. testzip() checks the CRC of every entry.
        QCOMPARE(o[u"first"_s].toString(), u"mimetype"_s);
        QVERIFY(o[u"stored"_s].toBool());
        QVERIFY(o[u"intact"_s].toBool());
        QCOMPARE(o[u"cols"_s].toArray().size(), 8);
        QCOMPARE(o[u"cols"_s][0].toString(), u"49.00mm"_s); // 140 px x 35 hundredths of a millimetre
        // Worked through: 70 px × 0.35 mm = 24.50mm, the same rule as in the comment above.
        QCOMPARE(o[u"cols"_s][2].toString(), u"24.50mm"_s);
        const QJsonArray rows = o[u"rows"_s].toArray();
        // The .ods keeps the two-line caption in a single cell with a line break, unlike .xlsx,
        // where each line gets its own row. That gives one caption row, one header row and four
        // data rows.
        QCOMPARE(rows.size(), 2 + 4);
        auto cell = [&](int r, int c) { return rows[r].toArray()[c].toObject(); };
        QCOMPARE(cell(0, 0)[u"text"_s].toString(), u"Звіт\nза березень"_s);
        QCOMPARE(cell(1, 0)[u"text"_s].toString(), u"Назва"_s);
        QCOMPARE(cell(1, 7)[u"text"_s].toString(), u"PIN"_s);
        QCOMPARE(cell(2, 0)[u"text"_s].toString(), u"O'Neil"_s);
        QCOMPARE(cell(3, 0)[u"text"_s].toString(), u"Дем'янчук Ґїє"_s);
        QCOMPARE(cell(4, 0)[u"text"_s].toString(), u"<&>  a  b\tc"_s);
        QCOMPARE(cell(5, 0)[u"text"_s].toString(), u"Рядок 1\nРядок 2"_s);
        QCOMPARE(cell(2, 2)[u"type"_s].toString(), u"float"_s);
        QCOMPARE(cell(2, 2)[u"value"_s].toString(), u"3"_s);
        QCOMPARE(cell(2, 3)[u"value"_s].toString(), u"1234.5"_s);
        QCOMPARE(cell(3, 3)[u"value"_s].toString(), u"0.123457"_s);
        QCOMPARE(cell(2, 4)[u"value"_s].toString(), u"1"_s);
        QCOMPARE(cell(2, 5)[u"type"_s].toString(), u"date"_s);
        QCOMPARE(cell(2, 5)[u"date"_s].toString(), u"2024-03-05T14:20:07"_s);
        QCOMPARE(cell(3, 5)[u"date"_s].toString(), u"2024-03-06"_s);
        QVERIFY(cell(2, 5)[u"style"_s].toString() != cell(3, 5)[u"style"_s].toString()); // with and without time
        // A zero date is written as a cell with no value type at all, which matches the blank cell
        // in the .xlsx.
        QVERIFY(cell(4, 5)[u"type"_s].toString().isEmpty()); // the zero date
        QCOMPARE(cell(2, 6)[u"type"_s].toString(), u"string"_s);
        QCOMPARE(cell(2, 6)[u"text"_s].toString(), u"1234567890123456789"_s);
        QCOMPARE(cell(2, 7)[u"text"_s].toString(), u"****"_s);
    }

    // --- The view's own files -------------------------------------------------------------------------

    void textAndMemoryTableFiles()
    {
        auto view = makeFixtureView();
        QString answerFilter;
        const QString base = m_dir->filePath(u"list"_s);
        // The file dialog returns the same base path every time, and the chosen filter alone
        // decides which format is written and which extension is added.
        setFileDialogHandler([&](const FileDialogRequest &) { return FileDialogAnswer(base, answerFilter); });
        answerFilter = u"Text File (*.txt)"_s;
        view->RunCommand(u"save_to_file"_s);
        answerFilter = u"Memory grid data (*.mgd)"_s;
        view->RunCommand(u"save_to_file"_s);

        QFile txt(base + u".txt"_s);
        QVERIFY(txt.open(QIODevice::ReadOnly));
        // A three-byte prefix ahead of the text is skipped. Rows are separated by CRLF, so the
        // bare \n inside the multi-line name stays within its row instead of splitting it.
        const QStringList lines = QString::fromUtf8(txt.readAll().mid(3)).split(u"\r\n"_s);
        QCOMPARE(lines.size(), 4); // the filtered row stays out
        // The text file uses the locale's decimal comma and full-length dates. Price keeps all its
        // digits here (0,1234567), whereas the spreadsheets round it to six decimals.
        QCOMPARE(lines[0], u"O'Neil\tA1\t3\t1234,5\ttrue\t05.03.2024 14:20:07\t1234567890123456789\t****"_s);
        QCOMPARE(lines[1], u"Дем'янчук Ґїє\tБ-2\t0\t0,1234567\tfalse\t06.03.2024\t42\t**"_s);
        QVERIFY(lines[3].startsWith(u"Рядок 1\nРядок 2\tC\t"_s));

        // The memory-table file keeps the view's captions, read back here.
        QFile mgd(base + u".mgd"_s);
        QVERIFY(mgd.open(QIODevice::ReadOnly));
        QDataStream in(&mgd);
        // The .mgd format is little-endian, and each text is a qint32 byte count followed by that
        // many WIN1251 bytes, which is the layout the text lambda reads.
        in.setByteOrder(QDataStream::LittleEndian);
        auto text = [&] {
            qint32 n = 0;
            in >> n;
            return fromWin1251(mgd.read(n));
        };
        // The fields before each comparison are read and discarded to keep the stream aligned.
        // Their values are not checked.
        text(); // additional fields
        qint32 rows = 0;
        in >> rows;
        QCOMPARE(rows, 4);
        quint8 type = 0;
        in >> type;
        QCOMPARE(type, quint8(vtString));
        QCOMPARE(text(), u"name"_s);
        QCOMPARE(text(), u"Назва"_s);
        text(); // display format
        qint32 width = 0;
        in >> width;
        QCOMPARE(width, 140);
        quint8 align, visible, readOnly;
        in >> align >> visible >> readOnly;
        text(); // pick list
        quint8 check;
        qint32 count;
        in >> check >> count;
        // The value count for the first column matches the four unfiltered rows, and the values
        // come straight after it in view order.
        QCOMPARE(count, 4);
        QCOMPARE(text(), u"O'Neil"_s);
        QCOMPARE(text(), u"Дем'янчук Ґїє"_s);
    }

    // --- dBASE ---------------------------------------------------------------------------------------

    void dbfFieldNames_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("fields");
        // Long names are cut to seven characters plus a number: description becomes descrip1 and
        // description2 becomes descrip2. Short names such as id are kept as they are.
        QTest::newRow("shortened") << QStringList{u"description"_s, u"description2"_s, u"id"_s}
                                   << QStringList{u"descrip1"_s, u"descrip2"_s, u"id"_s};
        // Once descrip1 is taken by a column's own name, the cut-down description moves on to
        // descrip2, and the real descrip2 then has to move to descrip3.
        QTest::newRow("taken moves on") << QStringList{u"descrip1"_s, u"description"_s, u"descrip2"_s}
                                        << QStringList{u"descrip1"_s, u"descrip2"_s, u"descrip3"_s};
        // Letters other than Latin ones, as well as '-' and spaces, become underscores. The second
        // "____" already exists, so it gets the suffix 1.
        QTest::newRow("other letters") << QStringList{u"ціна"_s, u"сума"_s, u"a-b c"_s}
                                       << QStringList{u"____"_s, u"____1"_s, u"a_b_c"_s};
        // The tenth column needs a two-digit number, so one more letter is dropped to stay at
        // eight characters: column10 instead of column_10.
        QTest::newRow("two digits") << QStringList{u"column_a1"_s, u"column_a2"_s, u"column_a3"_s, u"column_a4"_s,
                                                   u"column_a5"_s, u"column_a6"_s, u"column_a7"_s, u"column_a8"_s,
                                                   u"column_a9"_s, u"column_b1"_s}
                                    << QStringList{u"column_1"_s, u"column_2"_s, u"column_3"_s, u"column_4"_s,
                                                   u"column_5"_s, u"column_6"_s, u"column_7"_s, u"column_8"_s,
                                                   u"column_9"_s, u"column10"_s};
    }
    void dbfFieldNames()
    {
        QFETCH(QStringList, columns);
        QFETCH(QStringList, fields);
        QCOMPARE(MGDbfFieldNames(columns), fields);
    }

    void dbfTable()
    {
        test::MessageRecorder messages;
        auto view = makeFixtureView();
        view->Columns().Add(u"description"_s, u"Опис"_s, vtString);
        view->Columns().Add(u"description2"_s, u"Опис 2"_s, vtString);
        view->Columns().Add(u"sold"_s, u"Продано"_s, vtDate); // dates without a time
        view->Data().ValueByName(u"description"_s, 0)->SetAsString(u"Ґанок і їжак"_s);
        view->Data().ValueByName(u"sold"_s, 0)->SetAsDate(toDaySerial(QDate(2024, 1, 31)));
        // Through the command: the DBF filter decides, the typed extension goes.
        setFileDialogHandler([&](const FileDialogRequest &) {
            return FileDialogAnswer(m_dir->filePath(u"точка.txt"_s), u"DBF (*.dbf)"_s);
        });
        // The progress dialog is only pictured and then left to close on its own once the export
        // ends.
        onModal<QDialog>([](QDialog *d) { test::keepPicture(d, u"export_dbf_progress"_s); });
        view->RunCommand(u"save_to_file"_s);
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(!QFile::exists(m_dir->filePath(u"точка.txt"_s)));
        const QString path = m_dir->filePath(u"точка.dbf"_s);
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QCOMPARE(quint8(raw.read(30).at(29)), quint8(0xC9)); // the WIN1251 code page mark (LDID 201)

        const QJsonObject t = runPython(kReadDbf, {path}).toObject();
        QCOMPARE(t[u"encoding"_s].toString(), u"cp1251"_s);
        QStringList fields;
        for (const QJsonValue &f : t[u"fields"_s].toArray()) {
            const QJsonArray a = f.toArray();
            fields << u"%1 %2(%3,%4)"_s.arg(a[0].toString(), a[1].toString()).arg(a[2].toInt()).arg(a[3].toInt());
        }
        // The expected fields hold the type, length and decimals. Date-only columns become D(8)
        // fields, while date-time values are kept as 19-character text C(19), and the price is
        // stored with 4 decimals.
        QCOMPARE(fields, (QStringList{u"name C(20,0)"_s, u"code C(10,0)"_s, u"qty N(15,0)"_s, u"price N(15,4)"_s,
                                      u"paid N(6,0)"_s, u"when C(19,0)"_s, u"imei C(25,0)"_s, u"pin C(10,0)"_s,
                                      u"descrip1 C(17,0)"_s, u"descrip2 C(10,0)"_s, u"sold D(8,0)"_s}));
        const QJsonArray records = t[u"records"_s].toArray();
        QCOMPARE(records.size(), 4);
        const QJsonObject first = records[0].toObject();
        QCOMPARE(first[u"name"_s].toString(), u"O'Neil"_s);
        QCOMPARE(first[u"qty"_s].toInt(), 3);
        QCOMPARE(first[u"price"_s].toDouble(), 1234.5);
        QCOMPARE(first[u"paid"_s].toInt(), 1);
        QCOMPARE(first[u"when"_s].toString(), u"05.03.2024 14:20:07"_s);
        QCOMPARE(first[u"imei"_s].toString(), u"1234567890123456789"_s);
        QCOMPARE(first[u"pin"_s].toString(), u"****"_s);
        QCOMPARE(first[u"descrip1"_s].toString(), u"Ґанок і їжак"_s);
        QCOMPARE(first[u"sold"_s].toString(), u"2024-01-31"_s);
        QCOMPARE(records[1].toObject()[u"name"_s].toString(), u"Дем'янчук Ґїє"_s);
        // With 4 decimals, 0.1234567 is rounded to 0.1235.
        QCOMPARE(records[1].toObject()[u"price"_s].toDouble(), 0.1235);
        // In the character field, a date-time with no time part is written out with 00:00:00.
        QCOMPARE(records[1].toObject()[u"when"_s].toString(), u"06.03.2024 00:00:00"_s);
        QVERIFY(records[1].toObject()[u"sold"_s].isNull()); // the zero date: an empty date
        // An empty "when" in the third row is written as an empty string, not as a null.
        QCOMPARE(records[2].toObject()[u"when"_s].toString(), QString());
        QCOMPARE(records[3].toObject()[u"name"_s].toString(), u"Рядок 1\nРядок 2"_s);
    }

    // A text outside WIN1251 fails its row: Yes goes on without it, No keeps
    // the rows so far. Either way the table is complete on disk.
    void dbfRowsOutsideWin1251_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("yes") << int(MsgResult::Yes) << QStringList{u"O'Neil"_s, u"<&>"_s, u"Рядок 1\nРядок 2"_s};
        QTest::newRow("no") << int(MsgResult::No) << QStringList{u"O'Neil"_s};
    }
    void dbfRowsOutsideWin1251()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, names);
        test::MessageRecorder messages;
        // The recorder gives this answer to the Yes/No question that the bad row raises. The case
        // expects that question to be the only message.
        messages.answer(MsgResult(answer));
        auto view = makeFixtureView();
        // The second row gets a text that WIN1251 cannot encode, so that row fails while the
        // others can be written.
        view->Data().ValueByName(u"name"_s, 1)->SetAsString(u"Łódź €"_s);
        // The earlier table is replaced only by a complete one.
        const QString path = m_dir->filePath(u"t.dbf"_s);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
        old.close();
        // ExportToDbf receives a path without an extension, and ".dbf" is added to it, so the
        // placeholder file t.dbf written above is the one that gets replaced.
        ExportToDbf(view.get(), m_dir->filePath(u"t"_s));
        QCOMPARE(messages.messages().size(), 1);
        const MessageRequest &m = messages.messages().first();
        QCOMPARE(m.buttons, MsgButtons::YesNo);
        QVERIFY2(m.text.startsWith(u"Помилка запису позиції:\nКолонка «Назва»: текст «Łódź €»"_s), qPrintable(m.text));
        QVERIFY(m.text.endsWith(u"\nПродовжити запис?"_s));
        QStringList written;
        for (const QJsonValue &r : runPython(kReadDbf, {path}).toObject()[u"records"_s].toArray())
            written << r.toObject()[u"name"_s].toString();
        QCOMPARE(written, names);
        // The placeholder is gone and so are any temporary files; t.dbf alone remains, holding
        // only the rows that were written.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"t.dbf"_s}); // no leftovers
    }

    void dbfCreationFailure()
    {
        test::MessageRecorder messages;
        auto view = makeFixtureView();
        // The subfolder "немає" does not exist, so creating the table fails.
        ExportToDbf(view.get(), m_dir->filePath(u"немає/t"_s));
        QCOMPARE(messages.messages().size(), 1);
        const QString text = messages.texts().first();
        QVERIFY2(text.startsWith(u"Помилка створення таблиці:\n"_s), qPrintable(text));
        QVERIFY(text.endsWith(u"\nМожливо такий файл вже існує"_s));
        // The message wraps the system's own error text, which here includes "No such file",
        // between a fixed first line and a fixed last line.
        QVERIFY(text.contains(u"No such file"_s));
    }

    void dbfTextsBeyond254AreCutAndReported()
    {
        test::MessageRecorder messages;
        // A single 300-character text goes over the 254-character limit for a field, and the
        // message counts it as one.
        auto view = textView({QString(300, u'ї')});
        ExportToDbf(view.get(), m_dir->filePath(u"long"_s));
        QCOMPARE(messages.texts(), QStringList{u"Тексти, довші за 254 символи, обрізано до 254 символів: 1"_s});
        const QJsonObject t = runPython(kReadDbf, {m_dir->filePath(u"long.dbf"_s)}).toObject();
        QCOMPARE(t[u"records"_s][0][u"t"_s].toString(), QString(254, u'ї'));
    }

private:
    // Made again in each init(), so every case gets an empty temporary folder that is deleted
    // along with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_opened;
    bool m_canOpen = true;
};

QTEST_MAIN(TstExport)
#include "tst_export.moc"
