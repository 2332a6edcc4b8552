/*
 * Three modal pickers of the intake window. TNewProductF stores a new IMEI prefix against a model
 * chosen from a manufacturer's models, then runs the caller's callback so the IMEI is looked up
 * again. TComplaintF lists the complaint captions of one manufacturer and keeps the chosen caption
 * and its code. TSymptomF lists conditions and symptoms and keeps both texts with a joined code,
 * or a clear result. Each dialog fills its lists on its first show only, and its actions run
 * inside guarded with the dialog as parent, while the small helpers run one-off statements built
 * from their text alone.
 */
#include "counter/pickers.h"

#include "counter/storedtext.h"
#include "db/dberror.h"
#include "db/writetransaction.h"
#include "grid/memorygrid.h"
#include "grid/view/vaedit.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "session/dictionaries.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <ibase.h>

using namespace Qt::StringLiterals;

namespace rp::counter {

namespace {

QPushButton *button(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // With autoDefault off the button does not become the dialog's default on focus, so Enter in a
    // list or edit does not press it.
    b->setAutoDefault(false);
    return b;
}

// The first value of a one-column statement with one text parameter.
QString firstValue(const QString &sql, const QString &value)
{
    // Only the first row is read; no row gives an empty string.
    db::Query q(sql);
    q.bind(u"v"_s, value).exec();
    const QString out = q.next() ? q.textAt(0) : QString();
    q.close();
    return out;
}

// Each map entry is bound by its key; column 0 of every row is collected in the order the server
// returns.
QStringList names(const QString &sql, const QVariantMap &binds = {})
{
    db::Query q(sql);
    for (auto it = binds.begin(); it != binds.end(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    QStringList out;
    while (q.next())
        out << q.textAt(0);
    q.close();
    return out;
}

} // namespace

// --- New-product request ---------------------------------------------------------

TNewProductF::TNewProductF(const QString &imei, std::function<void()> lookupAgain, QWidget *parent)
    : QDialog(parent)
    , m_lookupAgain(std::move(lookupAgain))
    , m_insert(u"INSERT INTO IMETABLE (ID, IME, TOVAR_COD, DATA, PCODE, PCODE2, ICHANGE, LAST_UPDATE, LAST_USER_NAME)\n"
               "VALUES (0, :ime, :tovar_cod, :data, '', '', 0, :last_update, '')"_s)
{
    setObjectName(u"TNewProductF"_s);
    setWindowTitle(u"Запит на новий виріб"_s);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(u"  Дані про модель  "_s, this);
    layout->addWidget(group);
    auto *g = new QVBoxLayout(group);
    e_brend = new grid::TVAEdit(u"Виробник :  "_s, grid::vtString, group);
    e_brend->setObjectName(u"e_brend"_s);
    VAEdit1 = new grid::TVAEdit(u"Новий IMEI :"_s, grid::vtString, group);
    VAEdit1->setObjectName(u"VAEdit1"_s);
    VAEdit1->SetStrings({imei});
    // The IMEI is the only item and the edit is disabled, so the prefix always comes from the
    // caller's IMEI.
    VAEdit1->SetItemIndex(0);
    VAEdit1->setEnabled(false);
    VAEdit2 = new grid::TVAEdit(u"Модель :     "_s, grid::vtString, group);
    VAEdit2->setObjectName(u"VAEdit2"_s);
    for (grid::TVAEdit *e : {e_brend, VAEdit1, VAEdit2}) {
        e->SetCaptionWidth(95);
        e->setMinimumWidth(340);
        g->addWidget(e);
    }
    Label1 = new QLabel(u"* Виробника та Модель слід вибирати зі списку ,"_s, group);
    Label1->setObjectName(u"Label1"_s);
    Label2 = new QLabel(u"а не вписувати власноруч"_s, group);
    Label2->setObjectName(u"Label2"_s);
    for (QLabel *l : {Label1, Label2}) {
        l->setStyleSheet(u"color: red;"_s);
        g->addWidget(l);
    }
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch();
    Button1 = button(this, u"Button1"_s, u"Прийняти"_s);
    Button2 = button(this, u"Button2"_s, u"Закрити"_s);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    // A change of manufacturer or model both reload the model list from the manufacturer's current
    // text.
    e_brend->OnValidate = [this](grid::TVAEdit *, const QVariant &) { guarded([this] { loadModels(); }, this); };
    VAEdit2->OnValidate = [this](grid::TVAEdit *, const QVariant &) { guarded([this] { loadModels(); }, this); };
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Accept(); }, this); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TNewProductF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Guards against filling the manufacturer list again when the dialog is shown a second time.
    if (m_shown)
        return;
    m_shown = true;
    QStringList brands;
    grid::TMemoryGrid &m = ManufacturerDict();
    for (int r = 0; r < m.RowCount(); ++r)
        brands << m.ValueByName(u"name"_s, r)->AsString();
    e_brend->SetStrings(brands);
}

void TNewProductF::loadModels()
{
    VAEdit2->SetStrings(m_models.Names(e_brend->DisplayText()));
}

void TNewProductF::Accept()
{
    // Disabled for the time of the save so a second press cannot send a second insert.
    Button1->setEnabled(false);
    // The guard enables the button again on every way out, a return or a thrown error alike.
    auto enable = qScopeGuard([this] { Button1->setEnabled(true); });

    const int item = VAEdit1->ItemIndex();
    // The stored prefix is the IMEI's first 8 characters, for example "35693803" of
    // "356938035643809"; a shorter IMEI is taken whole.
    const QString prefix = VAEdit1->Strings().value(item).left(8);
    // A model typed rather than chosen names no row: said here, not by the server.
    const std::optional<qint64> model = m_modelId.Find(VAEdit2->DisplayText());
    if (!model) {
        showMessage(u"Оберіть модель зі списку"_s, u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    // Checked against a width of 20 before the insert, so a non-empty problem is shown as a
    // message and nothing is sent.
    const QString problem = storedTextProblem({{u"Новий IMEI"_s, prefix, 20}});
    if (!problem.isEmpty()) {
        showMessage(problem, u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    const QDateTime now = Clock::now();
    try {
        db::WriteTransaction write;
        m_insert.bind(u"ime"_s, prefix).bind(u"tovar_cod"_s, *model).bind(u"data"_s, now).bind(u"last_update"_s, now).exec();
        write.commit();
    } catch (const db::DbError &e) {
        // Another point stored the same prefix meanwhile: it is known now.
        if (!e.has(isc_unique_key_violation) && !e.has(isc_no_dup))
            throw;
        showMessage(u"Цей префікс IMEI вже є в базі"_s, u"Увага"_s, MsgIcon::Warning, MsgButtons::Ok, this);
    }
    // Reached after a commit or a duplicate alike, so in both cases the caller looks the IMEI up
    // again and finds the prefix.
    if (m_lookupAgain)
        m_lookupAgain();
    accept();
}

// --- Complaint picker --------------------------------------------------------------

TComplaintF::TComplaintF(const QString &manufacturer, QWidget *parent)
    : QDialog(parent)
    , m_manufacturer(manufacturer)
{
    setObjectName(u"TComplaintF"_s);
    setWindowTitle(u"Вибір несправності"_s);
    setModal(true);
    resize(360, 300);
    auto *layout = new QVBoxLayout(this);
    FilterListBox1 = new QListWidget(this);
    FilterListBox1->setObjectName(u"FilterListBox1"_s);
    layout->addWidget(FilterListBox1);
    connect(FilterListBox1, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        guarded([&] { Choose(FilterListBox1->row(item)); }, this);
    });
}

void TComplaintF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    guarded([this] { Load(); }, this);
    // The first caption is made current so the keyboard can activate it at once.
    if (FilterListBox1->count() > 0)
        FilterListBox1->setCurrentRow(0);
}

void TComplaintF::Load()
{
    FilterListBox1->clear();
    // A manufacturer text wider than the TOVAR_MODEL name column is not sent; the list stays
    // empty.
    if (!fitsColumn(m_manufacturer, width::ManufacturerName))
        return;
    FilterListBox1->addItems(names(u"select caption from CUST_COMPLEINT where model_cod=(select id from TOVAR_MODEL "
                                   "where name=:name)"_s,
                                   {{u"name"_s, m_manufacturer}}));
}

void TComplaintF::Choose(int row)
{
    QListWidgetItem *item = FilterListBox1->item(row);
    if (!item)
        return;
    m_text = item->text();
    // The code is looked up by caption alone; when several rows share the caption the first one
    // returned is taken.
    m_code = firstValue(u"select code from CUST_COMPLEINT where caption=:v"_s, m_text);
    // Only this path sets m_chosen, so a dialog closed any other way reports nothing chosen.
    m_chosen = true;
    accept();
}

// --- Condition and symptom picker ------------------------------------------------------

TSymptomF::TSymptomF(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"TSymptomF"_s);
    setWindowTitle(u"Вибір умови та симптому"_s);
    setModal(true);
    resize(560, 320);
    auto *layout = new QVBoxLayout(this);
    auto *lists = new QGridLayout;
    layout->addLayout(lists);
    lb_when = new QListWidget(this);
    lb_when->setObjectName(u"lb_when"_s);
    lb_simpt = new QListWidget(this);
    lb_simpt->setObjectName(u"lb_simpt"_s);
    lists->addWidget(new QLabel(u"Умова:"_s, this), 0, 0);
    lists->addWidget(new QLabel(u"Симптом:"_s, this), 0, 1);
    lists->addWidget(lb_when, 1, 0);
    lists->addWidget(lb_simpt, 1, 1);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch();
    Button1 = button(this, u"Button1"_s, u"OK"_s);
    Button2 = button(this, u"Button2"_s, u"Cancel and Clear"_s);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Ok(); }, this); });
    connect(Button2, &QPushButton::clicked, this, [this] { CancelAndClear(); });
}

void TSymptomF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    guarded([this] { Load(); }, this);
}

void TSymptomF::Load()
{
    lb_when->clear();
    lb_simpt->clear();
    lb_when->addItems(names(u"select name from SAMS_WHEN where model_cod = 14 order by name"_s));
    lb_simpt->addItems(names(u"select name from SAMS_SIMPT where model_cod = 14 order by name"_s));
}

void TSymptomF::Ok()
{
    QListWidgetItem *when = lb_when->currentItem();
    QListWidgetItem *simpt = lb_simpt->currentItem();
    // A row that is current but not selected counts as no choice, so both lists need a real
    // selection.
    if (!when || !simpt || !when->isSelected() || !simpt->isSelected()) {
        showMessage(u"Оберіть умову та симптом"_s, u"Увага"_s, MsgIcon::Warning, MsgButtons::Ok, this);
        return;
    }
    const QString code1 = firstValue(u"select cod from sams_when where name =:v"_s, when->text());
    const QString code2 = firstValue(u"select cod from sams_simpt where name =:v"_s, simpt->text());
    // The text holds the condition and the symptom on two lines.
    m_text = when->text() + u'\n' + simpt->text();
    // The codes are joined as text, for example "3" and "12" give "312"; a name with no row adds
    // nothing.
    m_code = code1 + code2;
    m_result = Result::Chosen;
    accept();
}

void TSymptomF::CancelAndClear()
{
    m_text.clear();
    m_code = u"0"_s;
    m_result = Result::Cleared;
    // The dialog is accepted here too, so the caller tells a clear from a choice by m_result, not
    // by the dialog's result.
    accept();
}

} // namespace rp::counter
