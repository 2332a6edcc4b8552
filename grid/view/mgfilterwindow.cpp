/*
 * Edits, per column, the condition texts that the view's filter tests. A snapshot of every
 * column's conditions is taken at opening. Added entries, the clear buttons and Delete on the list
 * change the columns' conditions at once. "OK", or Enter in the entry, adds the typed entry and
 * makes the view refilter; Escape puts the snapshot back without refiltering. The radio buttons
 * choose the prefix that MGFilterEntryConditions puts before an entry written without its own
 * operator.
 */
#include "grid/view/mgfilterwindow.h"

#include "grid/view/mgview.h"
#include "platform/messages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace rp::grid {

QStringList MGFilterEntryConditions(const QString &text, const QString &prefix)
{
    // Without any operator character the whole text, blanks and separators included, is one
    // condition: "abc; d" with "<" chosen gives "<abc; d". Once the text carries an operator, the
    // chosen prefix is not used.
    if (!text.contains(u'=') && !text.contains(u'<') && !text.contains(u'>'))
        return {prefix + text};
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A decimal comma between two digits belongs to its number.
        const bool decimalComma = ch == u',' && i > 0 && i + 1 < text.size() && text.at(i - 1).isDigit()
            && text.at(i + 1).isDigit();
        // Separators that follow each other make no empty parts: ">=1 ;; <5" gives ">=1" and "<5".
        if (ch.isSpace() || ch == u';' || (ch == u',' && !decimalComma)) {
            if (!part.isEmpty())
                parts << part;
            part.clear();
        } else {
            part += ch;
        }
    }
    if (!part.isEmpty())
        parts << part;
    return parts;
}

namespace {
// Pairs of button label and condition prefix. The row index is the button's id in the group, so
// index 0, containment, has the empty prefix.
const char16_t *const kOperators[][2] = {
    {u"по входженню", u""}, {u"<", u"<"}, {u"<=", u"<="}, {u"=", u"="}, {u">=", u">="}, {u">", u">"}, {u"<>", u"<>"},
};
}

TMGFilterForm::TMGFilterForm(TMGView *view, const QString &colName, QWidget *parent)
    : QDialog(parent ? parent : view)
    , m_view(view)
{
    setObjectName(u"TMGFilterForm"_s);
    setWindowTitle(u"Редактор фільтрів"_s);
    // Taken before any edit, for reject. It covers every column of the view, not only those the
    // box lists.
    for (const auto &c : view->Columns())
        m_found.append({c.get(), c->Filter()});

    cb_column = new QComboBox(this);
    cb_column->setObjectName(u"cb_column"_s);
    // The box starts at grid column 1, so box index i and m_columns[i] stand for grid column i +
    // 1.
    for (int c = 1; c < view->ColCount(); ++c) {
        TMGColumn *column = view->GridColumn(c);
        m_columns << column;
        cb_column->addItem(column->Caption());
    }
    lb_conditions = new QListWidget(this);
    lb_conditions->setObjectName(u"lb_conditions"_s);
    lb_conditions->installEventFilter(this);

    auto *operators = new QGroupBox(this);
    auto *opLayout = new QGridLayout(operators);
    m_operators = new QButtonGroup(this);
    for (int i = 0; i < int(std::size(kOperators)); ++i) {
        auto *rb = new QRadioButton(QString::fromUtf16(kOperators[i][0]), operators);
        rb->setObjectName(u"rb_op%1"_s.arg(i));
        m_operators->addButton(rb, i);
        // "по входженню" on a line of its own, the comparisons below it.
        if (i == 0)
            opLayout->addWidget(rb, 0, 0, 1, 3);
        else
            opLayout->addWidget(rb, 1 + (i - 1) / 3, (i - 1) % 3);
    }
    m_operators->button(0)->setChecked(true);

    e_value = new QLineEdit(this);
    e_value->setObjectName(u"e_value"_s);
    e_value->installEventFilter(this);

    b_clear_column = new QPushButton(u"Зняти фільтри по полю"_s, this);
    b_clear_column->setObjectName(u"b_clear_column"_s);
    b_clear_all = new QPushButton(u"Зняти всі фільтри"_s, this);
    b_clear_all->setObjectName(u"b_clear_all"_s);
    auto *b_ok = new QPushButton(u"OK"_s, this);
    b_ok->setObjectName(u"b_ok"_s);
    auto *b_cancel = new QPushButton(u"Скасувати"_s, this);
    b_cancel->setObjectName(u"b_cancel"_s);
    // No button becomes the default that Enter would press; Enter in the entry is handled by
    // eventFilter.
    for (QPushButton *b : {b_clear_column, b_clear_all, b_ok, b_cancel})
        b->setAutoDefault(false);

    connect(cb_column, &QComboBox::currentIndexChanged, this, &TMGFilterForm::showConditions);
    // The change reaches the column at once, but rows are refiltered only by accept, and reject
    // restores the snapshot.
    connect(b_clear_column, &QPushButton::clicked, this, [this] {
        if (TMGColumn *c = Column())
            c->SetFilter({});
        showConditions();
    });
    connect(b_clear_all, &QPushButton::clicked, this, [this] {
        // Clears every column of the view, including any the box does not list.
        for (const auto &c : m_view->Columns())
            c->SetFilter({});
        showConditions();
    });
    connect(b_ok, &QPushButton::clicked, this, &TMGFilterForm::accept);
    connect(b_cancel, &QPushButton::clicked, this, &TMGFilterForm::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Фільтр по:"_s, this));
    layout->addWidget(cb_column);
    layout->addWidget(new QLabel(u"Вже додані фільтри:"_s, this));
    layout->addWidget(lb_conditions, 1);
    layout->addWidget(operators);
    layout->addWidget(new QLabel(u"Введіть значення вираз:"_s, this));
    layout->addWidget(e_value);
    auto *clear = new QHBoxLayout;
    clear->addWidget(b_clear_column);
    clear->addWidget(b_clear_all);
    layout->addLayout(clear);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_ok);
    buttons->addWidget(b_cancel);
    layout->addLayout(buttons);
    resize(360, 460);

    TMGColumn *start = view->Columns().ColumnByName(colName);
    const int index = m_columns.indexOf(start);
    // A name that is not found gives -1 and falls back to the first entry.
    cb_column->setCurrentIndex(index >= 0 ? index : 0);
    // Called directly because setCurrentIndex emits currentIndexChanged only when the index
    // changes, and the box already stood at 0 once its items were added.
    showConditions();
    e_value->setFocus();
}

QString TMGFilterForm::Operator() const
{
    const int id = m_operators->checkedId();
    // Also yields an empty prefix when no button is checked (checkedId -1).
    return id > 0 ? QString::fromUtf16(kOperators[id][1]) : QString();
}

void TMGFilterForm::SetOperator(const QString &prefix)
{
    for (int i = 0; i < int(std::size(kOperators)); ++i)
        if (QString::fromUtf16(kOperators[i][1]) == prefix)
            m_operators->button(i)->setChecked(true);
}

TMGColumn *TMGFilterForm::Column() const
{
    // QList::value gives nullptr for the index -1 of an empty box, which callers check.
    return m_columns.value(cb_column->currentIndex());
}

void TMGFilterForm::showConditions()
{
    lb_conditions->clear();
    if (TMGColumn *c = Column())
        lb_conditions->addItems(c->Filter());
}

void TMGFilterForm::addEntry()
{
    const QString text = e_value->text();
    TMGColumn *column = Column();
    if (text.trimmed().isEmpty() || !column)
        return;
    // New conditions go after the column's existing ones. A blank entry adds nothing, so OK with
    // an empty entry only refilters.
    column->SetFilter(column->Filter() + MGFilterEntryConditions(text, Operator()));
    e_value->clear();
    showConditions();
}

void TMGFilterForm::removeSelected()
{
    TMGColumn *column = Column();
    const int row = lb_conditions->currentRow();
    if (!column || row < 0 || row >= column->Filter().size())
        return;
    QStringList conditions = column->Filter();
    conditions.removeAt(row);
    column->SetFilter(conditions);
    showConditions();
    // Keeps the selection at the same place, or on the new last item; when the list became empty,
    // min(row, -1) clears it.
    lb_conditions->setCurrentRow(std::min(row, int(conditions.size()) - 1));
}

bool TMGFilterForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == e_value && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            accept(); // adds the entry first
            // The key is consumed, so neither the edit nor the dialog handles it again.
            return true;
        }
        if (watched == lb_conditions && key == Qt::Key_Delete) {
            removeSelected();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMGFilterForm::accept()
{
    // When guarded returns false the dialog stays open. addEntry runs before Refilter so the typed
    // condition is part of the new filtering.
    if (!guarded([this] {
            addEntry();
            m_view->Refilter();
        },
                 this))
        return;
    QDialog::accept();
}

// Only columns the view still holds (IndexOf >= 0) get their snapshot back.
void TMGFilterForm::reject()
{
    // The view shows the rows of the conditions it had; those come back.
    for (const auto &[column, conditions] : m_found)
        if (m_view->Columns().IndexOf(column) >= 0)
            column->SetFilter(conditions);
    QDialog::reject();
}

void ShowFilterWindow(TMGView *view, const QString &colName)
{
    // Without a parent the view is the dialog's parent. exec blocks until the dialog closes, and
    // the form is destroyed on return.
    TMGFilterForm form(view, colName);
    form.exec();
}

} // namespace rp::grid
