#include "grid/view/mgview.h"

#include "grid/view/mgtools.h"
#include "platform/messages.h"
#include "platform/wincolor.h"
#include "reports/report.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace rp;
using namespace rp::grid;
using namespace Qt::StringLiterals;

namespace {

struct Row
{
    QString name;
    int amount;
};

// A register-like view: name (text), amount (integer), a hidden key.
std::unique_ptr<TMGView> makeView(const QList<Row> &rows)
{
    auto view = std::make_unique<TMGView>();
    view->setObjectName(u"View"_s);
    view->Columns().Add(u"name"_s, u"Назва"_s, vtString, 120);
    view->Columns().Add(u"amount"_s, u"Сума"_s, vtInteger, 70);
    view->Columns().Add(u"id"_s, u"id"_s, vtInteger)->SetVisible(false);
    view->Loaded();
    TMemoryGrid &d = view->Data();
    for (int i = 0; i < rows.size(); ++i) {
        d.SetRowCount(i + 1);
        d.ValueByName(u"name"_s, i)->SetAsString(rows[i].name);
        d.ValueByName(u"amount"_s, i)->SetAsInteger(rows[i].amount);
        d.ValueByName(u"id"_s, i)->SetAsInteger(i + 1);
    }
    view->RefreshData();
    view->resize(400, 220);
    return view;
}

QStringList names(TMemoryGrid &d)
{
    QStringList out;
    for (int r = 0; r < d.RowCount(); ++r)
        out << d.ValueByName(u"name"_s, r)->AsString();
    return out;
}

void show(TMGView &view)
{
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

QPoint cellCenter(TMGView &view, int col, int row)
{
    return view.CellRect(col, row).center();
}

// The grabbed pixels of one cell.
QImage grabCell(TMGView &view, int col, int row)
{
    const QRect r = view.CellRect(col, row);
    return view.viewport()->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
}

int pixelsOf(const QImage &img, const QColor &color)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == color)
                ++n;
    return n;
}

int pixelsNot(const QImage &img, const QColor &color)
{
    return img.width() * img.height() - pixelsOf(img, color);
}

} // namespace

class TstView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without the font every glyph would be a box and text checks would pass blindly.
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
    }

    void renderedViewForALook()
    {
        auto view = makeView({{u"Київ"_s, 120}, {u"Львів"_s, 0}, {u"Одеса"_s, 45}, {u"Харків"_s, 7}});
        view->Columns().Items(0)->SetShowAutoFilter(true);
        view->Columns().Items(1)->SetShowMenu(true);
        view->SetAutoFilter(true);
        view->resize(320, 140);
        show(*view);
        view->MoveTo(1, 2);
        view->MoveTo(2, 3, true);
        const QString path = QDir::temp().filePath(u"rp_gridview.png"_s);
        QVERIFY(view->grab().save(path));
        qInfo() << "rendered" << path;
    }
};

QTEST_MAIN(TstView)
#include "tst_view.moc"
