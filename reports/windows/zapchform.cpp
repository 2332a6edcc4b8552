/*
 * Builds the parts-portal window, where a search fills the catalogue grid V1 through searchParts
 * and a double click or Enter copies the current catalogue row into the order grid V2 with the
 * quantity 1. Quantities are edited only in V2's kilkist column, and each accepted value is
 * remembered in m_accepted under the row's RowId so that a refused entry can be put back. The
 * order's lines and notes are written through savePartsOrder by both order buttons and read back
 * through loadPartsOrder when the window is built. Closing by refusal clears the notes on screen
 * but leaves the stored order as it was.
 */
#include "reports/windows/zapchform.h"

#include "db/connection.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "platform/messages.h"
#include "reports/windows/partsportal.h"
#include "session/usercontext.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace rp::grid;
using namespace rp::reports;

namespace {

// Both grids share these two columns; the name width differs (420 in the catalogue, 270 in the
// order) to leave room for the order's quantity column.
void addPartColumns(TMGView *view, int nameWidth)
{
    view->Columns().Add(u"part"_s, u"PartNumber"_s, vtString, 130);
    view->Columns().Add(u"name"_s, u"Найменування"_s, vtString, nameWidth);
}

} // namespace

Tzapchform::Tzapchform(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"zapchform"_s);
    setWindowTitle(u"Портал запчастин"_s);
    resize(960, 600);
    const UserContext &uc = userContext();

    VAEdit1 = new TVAEdit(u" Пошук "_s, vtString, this);
    VAEdit1->setObjectName(u"VAEdit1"_s);
    // Storing a value in the search field starts a search by itself, so pressing Enter in the
    // field needs no button.
    VAEdit1->OnValidate = [this](TVAEdit *, const QVariant &) { Search(); };
    sb_search = new QToolButton(this);
    sb_search->setObjectName(u"sb_search"_s);
    sb_search->setText(u"Пошук"_s);
    sb_search->setToolTip(u"Пошук по фільтру"_s);
    sb_search->setAutoRaise(true);
    // Comparing the value before and after ApplyEditor keeps one click from searching twice when
    // storing the text has already searched.
    connect(sb_search, &QToolButton::clicked, this, [this] {
        // What is typed but not yet stored searches by itself when stored.
        const QString before = VAEdit1->Value()->AsString();
        VAEdit1->ApplyEditor();
        if (VAEdit1->Value()->AsString() == before)
            Search();
    });

    V1 = new TMGView(this);
    V1->setObjectName(u"V1"_s);
    addPartColumns(V1, 420);
    // The hidden id column carries the catalogue id into the order line, where appendLine stores
    // it beside the part number and name.
    V1->Columns().Add(u"id"_s, u"id"_s, vtString, 40)->SetVisible(false);
    V1->SetReadOnly(true);
    V1->Loaded();
    // The view counts rows one higher than its data rows; AddToOrder rejects any result outside
    // the data, so a row with no data adds nothing.
    V1->OnDblClick = [this](TMGView *) { AddToOrder(V1->Row() - 1); };
    V1->OnKeyDown = [this](TMGView *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Setting key to 0 keeps the view from also handling the Enter that added the line.
            key = 0;
            AddToOrder(V1->Row() - 1);
        }
    };

    V2 = new TMGView(this);
    V2->setObjectName(u"V2"_s);
    addPartColumns(V2, 270);
    V2->Columns().Add(u"kilkist"_s, u"Кількість"_s, vtInteger, 80)->SetAlignment(taRightJustify);
    V2->Columns().Add(u"id"_s, u"id"_s, vtString, 40)->SetVisible(false);
    // Every order column except kilkist is read-only, so only quantities can be typed.
    for (int i = 0; i < V2->Columns().Count(); ++i) {
        TMGColumn *c = V2->Columns().Items(i);
        c->SetReadOnly(c->Name() != u"kilkist");
    }
    V2->Columns().ColumnByName(u"kilkist"_s)->SetIsDataCol(true);
    V2->SetAcceptDeleteRow(true);
    V2->Loaded();
    // Ctrl+Delete takes rows out of the order for good.
    V2->OnDeleteRow = [](TMGView *, TMemoryGrid *, int, bool &, bool &setDeleted, bool &) { setDeleted = false; };
    // Refreshing redraws the grid after a row has been taken out of the data.
    V2->OnRowDeleted = [this](TMGView *) { V2->RefreshData(); };
    // Columns are compared by pointer, so only an edit of kilkist reaches quantityEdited.
    V2->OnValidate = [this](TMGView *, TMemoryGrid *, int dcol, int drow) {
        if (V2->Data().Columns().Items(dcol) == V2->Data().Columns().ColumnByName(u"kilkist"_s))
            quantityEdited(drow);
    };

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(u"Memo1"_s);
    // The delivery box shows the point's name and address from the user context; they are fixed
    // when the window is built.
    Label5 = new QLabel(uc.NAME, this);
    Label5->setObjectName(u"Label5"_s);
    Label6 = new QLabel(uc.ADRES, this);
    Label6->setObjectName(u"Label6"_s);
    Label6->setWordWrap(true);

    b_zamovyty = new QPushButton(u"Замовити"_s, this);
    b_zamovyty->setObjectName(u"b_zamovyty"_s);
    b_zberegty = new QPushButton(u"Тимчасово зберегти"_s, this);
    b_zberegty->setObjectName(u"b_zberegty"_s);
    b_vidmova = new QPushButton(u"Відмова, закрити"_s, this);
    b_vidmova->setObjectName(u"b_vidmova"_s);
    connect(b_zamovyty, &QPushButton::clicked, this, [this] { PlaceOrder(); });
    connect(b_zberegty, &QPushButton::clicked, this, [this] { SaveOrder(); });
    connect(b_vidmova, &QPushButton::clicked, this, [this] { Refuse(); });

    auto *search = new QHBoxLayout;
    search->addWidget(VAEdit1, 1);
    search->addWidget(sb_search);

    auto *delivery = new QGroupBox(u"  Адрес доставки  "_s, this);
    auto *dl = new QGridLayout(delivery);
    dl->addWidget(new QLabel(u"ТТ: "_s, delivery), 0, 0);
    dl->addWidget(Label5, 0, 1);
    dl->addWidget(new QLabel(u"Адрес доставки:"_s, delivery), 1, 0, Qt::AlignTop);
    dl->addWidget(Label6, 1, 1);
    dl->setColumnStretch(1, 1);

    auto *notes = new QVBoxLayout;
    notes->addWidget(new QLabel(u"Примітки до замовлення:"_s, this));
    notes->addWidget(Memo1, 1);
    notes->addWidget(delivery);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(b_zamovyty);
    buttons->addWidget(b_zberegty);
    buttons->addWidget(b_vidmova);
    notes->addLayout(buttons);

    auto *order = new QHBoxLayout;
    order->addWidget(V2, 3);
    order->addLayout(notes, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(search);
    layout->addWidget(V1, 3);
    layout->addLayout(order, 2);
    setTabOrder(VAEdit1, V1);
    setTabOrder(V1, V2);
    setTabOrder(V2, Memo1);
    setTabOrder(Memo1, b_zamovyty);
    setTabOrder(b_zamovyty, b_zberegty);
    setTabOrder(b_zberegty, b_vidmova);

    // The stored order is restored last, once V2's columns and Memo1 exist, since appendLine fills
    // cells by column name.
    restoreOrder();
}

Tzapchform::~Tzapchform() = default;

int Tzapchform::OrderCount() const
{
    // Data() is not const, so the cast only lets this const method read the row count.
    return const_cast<TMGView *>(V2)->Data().RowCount();
}

void Tzapchform::Search()
{
    rp::guarded(
        [this] {
            rp::db::Connection::main().resetForSearch();
            // The grid is refreshed on failure too, so it shows whatever the failed search left in
            // its data before the exception leaves for rp::guarded.
            try {
                searchParts(VAEdit1->Value()->AsString(), V1->Data());
            } catch (...) {
                V1->RefreshData();
                throw;
            }
            V1->RefreshData();
        },
        this);
}

void Tzapchform::AddToOrder(int dataRow)
{
    TMemoryGrid &found = V1->Data();
    // A negative row, from an empty catalogue or no current row, and any row past the end are
    // ignored.
    if (dataRow < 0 || dataRow >= found.RowCount())
        return;
    // Adding the same part twice appends a second line with quantity 1 instead of raising the
    // first line's quantity.
    appendLine(found.ValueByName(u"id"_s, dataRow)->AsString(), found.ValueByName(u"part"_s, dataRow)->AsString(),
               found.ValueByName(u"name"_s, dataRow)->AsString(), 1);
    V2->RefreshData();
}

void Tzapchform::appendLine(const QString &id, const QString &part, const QString &name, int kilkist)
{
    TMemoryGrid &d = V2->Data();
    const int r = d.RowCount();
    d.SetRowCount(r + 1);
    d.ValueByName(u"id"_s, r)->SetAsString(id);
    d.ValueByName(u"part"_s, r)->SetAsString(part);
    d.ValueByName(u"name"_s, r)->SetAsString(name);
    d.ValueByName(u"kilkist"_s, r)->SetAsInteger(kilkist);
    // Every appended line records its quantity, so quantityEdited always has a value to put back.
    m_accepted.insert(d.RowId(r), kilkist);
}

void Tzapchform::quantityEdited(int dataRow)
{
    TMemoryGrid &d = V2->Data();
    const qint32 id = d.RowId(dataRow);
    // The typed text while the editor is still open, else what was stored
    // (a paste).
    QString typed = d.ValueByName(u"kilkist"_s, dataRow)->AsString();
    // The open editor may be a line edit itself or hold one; either way its text wins over the
    // stored cell.
    if (QWidget *editor = V2->InplaceEditor()) {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            typed = line->text();
        else if (auto *inner = editor->findChild<QLineEdit *>())
            typed = inner->text();
    }
    // An empty result refuses the text; otherwise the parsed number is stored and becomes the new
    // accepted quantity.
    const std::optional<int> n = parseQuantity(typed);
    if (n) {
        d.ValueByName(u"kilkist"_s, dataRow)->SetAsInteger(*n);
        m_accepted.insert(id, *n);
        return;
    }
    // The last accepted quantity goes back into the cell, or 1 for a row with none recorded.
    d.ValueByName(u"kilkist"_s, dataRow)->SetAsInteger(m_accepted.value(id, 1));
    // The viewport is repainted so the restored number shows before the warning appears.
    V2->viewport()->update();
    rp::showMessage(u"Кількість повинна бути цілим числом більше 0"_s, u"Помилка"_s, rp::MsgIcon::Warning,
                    rp::MsgButtons::Ok, this);
}

void Tzapchform::keepOrder()
{
    // Lines are taken in the grid's order, with id, part, name and quantity, together with the
    // notes as plain text.
    PartsOrder order;
    TMemoryGrid &d = V2->Data();
    for (int r = 0; r < d.RowCount(); ++r)
        order.lines.append({d.ValueByName(u"id"_s, r)->AsString(), d.ValueByName(u"part"_s, r)->AsString(),
                            d.ValueByName(u"name"_s, r)->AsString(), d.ValueByName(u"kilkist"_s, r)->AsInteger()});
    order.notes = Memo1->toPlainText();
    savePartsOrder(order);
}

void Tzapchform::restoreOrder()
{
    const PartsOrder order = loadPartsOrder();
    for (const OrderLine &l : order.lines)
        appendLine(l.id, l.part, l.name, l.kilkist);
    Memo1->setPlainText(order.notes);
    V2->RefreshData();
}

void Tzapchform::SaveOrder()
{
    rp::guarded(
        [this] {
            // The quantity editor is closed first so the order is read with no entry still open in
            // a cell.
            V2->HideEditor(true);
            keepOrder();
            rp::showMessage(u"Замовлення тимчасово збережено на цьому комп'ютері."_s, u"Увага"_s,
                            rp::MsgIcon::Information, rp::MsgButtons::Ok, this);
        },
        this);
}

void Tzapchform::PlaceOrder()
{
    rp::guarded(
        [this] {
            V2->HideEditor(true);
            keepOrder();
            // Placing an order does the same as saving it; only the message differs.
            rp::showMessage(u"Замовлення збережено на цьому комп'ютері; передача в сервісний центр ще не підключена."_s,
                            u"Увага"_s, rp::MsgIcon::Information, rp::MsgButtons::Ok, this);
        },
        this);
}

void Tzapchform::Refuse()
{
    // Inside a child frame the frame is closed so the frame goes as well; otherwise the widget
    // closes itself.
    Memo1->clear();
    if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
        frame->close();
    else
        close();
}
