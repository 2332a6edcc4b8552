// Pasting clipboard text into the grid view: any text goes into the cells
// of the types the columns hold, rows are added for the lines that need
// them, and read-only columns stay as they were.

#include "grid/memorygrid.h"
#include "grid/view/mgview.h"
#include "platform/formats.h"
#include "tests/fuzz/fuzzinput.h"

#include <QApplication>

using namespace Qt::StringLiterals;
using namespace rp::grid;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    rp::Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    TMGView view;
    view.Columns().Add(u"name"_s, u"Назва"_s, vtString, 80);
    view.Columns().Add(u"amount"_s, u"Сума"_s, vtInteger, 60);
    view.Columns().Add(u"price"_s, u"Ціна"_s, vtFloat, 60);
    view.Columns().Add(u"data"_s, u"Дата"_s, vtDate, 80);
    view.Columns().Add(u"paid"_s, u"Оплачено"_s, vtBoolean, 40);
    view.Columns().Add(u"id"_s, u"Код"_s, vtInt64, 60)->SetReadOnly(true);
    view.Columns().Add(u"note"_s, u"Примітка"_s, vtString, 80);
    view.Loaded();
    TMemoryGrid &d = view.Data();
    d.SetRowCount(3);
    for (int r = 0; r < 3; ++r)
        d.ValueByName(u"id"_s, r)->SetAsInt64(100 + r);
    view.RefreshData();
    view.resize(400, 200);

    // The first byte picks the cell the paste starts at.
    const int col = 1 + data[0] % 8; // one past the last column too
    const int row = 1 + (data[0] >> 3) % 4;
    view.SetSelection({col, row, col, row});
    const QString text = fuzz::text(data + 1, size - 1);
    view.PasteText(text);

    qsizetype lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
            ++lines;
    if (d.RowCount() > qMax<qsizetype>(3, row - 1 + lines))
        fuzz::fail("the paste added rows no line asked for", text);
    for (int r = 0; r < 3; ++r)
        if (d.ValueByName(u"id"_s, r)->AsInt64() != 100 + r)
            fuzz::fail("the paste changed a read-only column", text);
    for (int r = 0; r < d.RowCount(); ++r)
        for (int c = 1; c <= 7; ++c)
            (void)view.CellText(c, r + 1, TCellTextForm::Display);
    return 0;
}
