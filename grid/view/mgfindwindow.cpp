/*
 * Builds the distinct values of one view column and lets the user pick one to search for, or check
 * several to filter by. MGDistinctValues reads every row through TreeValue. It removes duplicate
 * numbers and dates by a sort key, and duplicate texts after an alphabetical sort. The list goes
 * to TMGFindValuesModel, which keeps one check flag per value and the indices of the values
 * currently shown. TMGFindForm narrows that model as the user types, copies the current item into
 * the edit on navigation keys, and on "Знайти" or "Фільтр" closes before acting on the view.
 */
#include "grid/view/mgfindwindow.h"

#include "grid/addfields.h"
#include "grid/view/mgcelltext.h"
#include "grid/view/mgfilter.h"
#include "grid/view/mgview.h"
#include "platform/messages.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

// Distinct values kept by a key that orders them, with one row showing each.
template<typename Key>
std::vector<QString> distinctByKey(TMemoryGrid &data, int dataCol, TVAValueType displayType, int rows,
                                   Key (*keyOf)(const TValue &))
{
    // One (key, row) pair per row. The stable sort keeps rows with equal keys in row order, so the
    // first row of each key supplies its text. Example: keys 3, 1, 3 in rows 0 to 2 sort to (1,1),
    // (3,0), (3,2) and yield the texts of rows 1 and 0.
    std::vector<std::pair<Key, int>> keys;
    keys.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        keys.emplace_back(keyOf(*data.TreeValue(dataCol, r)), r);
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<QString> out;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Only operator< is needed: a key that is not greater than the previous one is a repeat.
        if (i > 0 && !(keys[i - 1].first < keys[i].first))
            continue;
        QString text = MGListText(*data.TreeValue(dataCol, keys[i].second), displayType);
        // Different keys may still give the same list text; adjacent equal texts are kept once.
        if (out.empty() || out.back() != text)
            out.push_back(std::move(text));
    }
    return out;
}

qint64 integerKey(const TValue &v)
{
    return v.AsInt64();
}

double floatKey(const TValue &v)
{
    const double x = v.AsFloat();
    // NaN compares false with everything, which would break the sort's ordering. As -infinity it
    // sorts first and forms one key.
    return std::isnan(x) ? -std::numeric_limits<double>::infinity() : x;
}

double dayKey(const TValue &v)
{
    // One entry per day; the zero date (shown empty) before every day.
    const double serial = v.AsDate();
    // Example: 45000.75 gives 45000, so different times on one day merge; any serial below 1,
    // negative ones too, gives 0.
    return serial >= 1.0 ? std::floor(serial) : 0.0;
}

// The list's alphabetical order: the Ukrainian alphabet in its own order
// (ґ after г, є after е, і and ї after и), any case alike, other Cyrillic
// letters after it, then Latin letters; blanks and punctuation first, digits
// before letters. One table lookup per character, so that a million values
// sort in a fraction of the time collation keys would take.
const std::vector<quint32> &alphabetOrder()
{
    // Built once, on the first call, for every UTF-16 code unit. Ranks by range: other characters
    // keep their case-folded code; digits get 0x8030 to 0x8039; Ukrainian letters get 0x10000 plus
    // their alphabet index; other Cyrillic gets 0x10100 plus its code; Latin a to z gets 0x20000
    // plus its code; remaining letters get 0x30000 plus their code.
    static const std::vector<quint32> order = [] {
        const QString ukrainian = u"абвгґдеєжзиіїйклмнопрстуфхцчшщьюя"_s;
        std::vector<quint32> t(0x10000);
        for (quint32 u = 0; u < 0x10000; ++u) {
            const QChar folded = QChar(char16_t(u)).toCaseFolded();
            const char16_t f = folded.unicode();
            // Looking up the folded character makes capitals rank with their small letters: 'Ґ'
            // folds to 'ґ', index 4, rank 0x10004, right after 'г' at 0x10003.
            const qsizetype letter = ukrainian.indexOf(folded);
            if (letter >= 0)
                t[u] = 0x10000 + quint32(letter);
            else if (f >= 0x0400 && f <= 0x04FF)
                t[u] = 0x10100 + f;
            else if (f >= u'a' && f <= u'z')
                t[u] = 0x20000 + f;
            else if (f >= u'0' && f <= u'9')
                t[u] = 0x8000 + f;
            else if (folded.isLetter())
                t[u] = 0x30000 + f;
            else
                t[u] = f;
        }
        return t;
    }();
    return order;
}

// Alphabetical, and texts that differ only in case by their code, so equal
// texts end up side by side.
bool alphabeticalLess(const QString &a, const QString &b)
{
    const std::vector<quint32> &order = alphabetOrder();
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *pb = reinterpret_cast<const char16_t *>(b.constData());
    for (qsizetype i = 0; i < n; ++i) {
        // Identical code units are skipped without a table lookup.
        if (pa[i] == pb[i])
            continue;
        const quint32 x = order[pa[i]], y = order[pb[i]];
        // Equal ranks, where only case differs, do not decide; the next character is looked at.
        if (x != y)
            return x < y;
    }
    // When all ranks are equal so far, a prefix sorts first: "аб" comes before "абв".
    if (a.size() != b.size())
        return a.size() < b.size();
    // Texts that differ only in case end here. "Київ" and "київ" compare by code, 'К' before 'к',
    // so the capital form comes first, and both stay as separate values for std::unique.
    return QStringView(a).compare(QStringView(b)) < 0;
}

void sortTexts(std::vector<QString> &texts)
{
    alphabetOrder(); // built before a second thread may look at it
    // Two halves on two processors, then merged.
    if (texts.size() < 100000 || std::thread::hardware_concurrency() < 2) {
        // Below 100000 texts, or with a single processor, one sort runs on this thread.
        std::sort(texts.begin(), texts.end(), alphabeticalLess);
        return;
    }
    const auto middle = texts.begin() + qsizetype(texts.size() / 2);
    // The lambda captures texts and middle by reference, so join must come before the merge and
    // before they leave scope.
    std::thread second([&] { std::sort(texts.begin(), middle, alphabeticalLess); });
    std::sort(middle, texts.end(), alphabeticalLess);
    second.join();
    // Combines the two sorted halves into one order.
    std::inplace_merge(texts.begin(), middle, texts.end(), alphabeticalLess);
}

} // namespace

std::vector<QString> MGDistinctValues(TMGView &view, const TMGColumn &column)
{
    TMemoryGrid &data = view.Data();
    const int dataCol = column.DataCol();
    // Null when the view column maps to no data column; the list is then empty.
    TMemoryGridColumn *dc = data.Columns().Items(dataCol);
    if (!dc)
        return {};
    // A tree counts its tree rows and a plain table its rows; both are read through TreeValue.
    const int rows = data.IsTree() ? data.TreeRowCount() : data.RowCount();
    const TVAValueType shown = column.DisplayType();
    const TVAValueType stored = dc->ValueType();
    // Dates take precedence whatever the stored type. Numbers use integer keys only when stored as
    // integers and float keys only when stored as floats; anything else falls through to texts.
    if (shown == vtDate)
        return distinctByKey<double>(data, dataCol, shown, rows, dayKey);
    if (IsNumericType(shown) && (stored == vtInteger || stored == vtInt64))
        return distinctByKey<qint64>(data, dataCol, shown, rows, integerKey);
    if (IsNumericType(shown) && stored == vtFloat)
        return distinctByKey<double>(data, dataCol, shown, rows, floatKey);

    // Texts: sorted, then each kept once.
    std::vector<QString> texts;
    texts.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        texts.push_back(MGListText(*data.TreeValue(dataCol, r), shown));
    sortTexts(texts);
    // Exact duplicates are adjacent after sortTexts, so std::unique keeps one of each run.
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

// --- The list ---------------------------------------------------------------------------------------

TMGFindValuesModel::TMGFindValuesModel(std::vector<QString> values, QObject *parent)
    : QAbstractListModel(parent)
    , m_values(std::move(values))
    , m_checked(m_values.size(), 0)
{
    // Starts with every value shown: no words means every value fits, and the empty m_filterText
    // forces the full scan.
    SetFilterText(QString());
}

int TMGFindValuesModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant TMGFindValuesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_shown.size()))
        return {};
    // Rows are positions in m_shown, which holds indices into m_values and m_checked.
    const size_t i = size_t(m_shown[size_t(index.row())]);
    if (role == Qt::DisplayRole)
        return m_values[i];
    if (role == Qt::CheckStateRole)
        return m_checked[i] ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool TMGFindValuesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= int(m_shown.size()))
        return false;
    // The flag is stored by value index, so it survives narrowing. Anything but Qt::Checked,
    // partial included, unchecks.
    m_checked[size_t(m_shown[size_t(index.row())])] = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TMGFindValuesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid item can be checked, and checks are stored through setData.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void TMGFindValuesModel::SetFilterText(const QString &text)
{
    const QStringList words = MGSplitFilterText(text);
    auto fits = [&](int i) {
        const QString &v = m_values[size_t(i)];
        // Every word must occur, in any case and any order: "в ки" fits "Київ".
        return std::all_of(words.begin(), words.end(), [&](const QString &w) { return v.contains(w, Qt::CaseInsensitive); });
    };
    beginResetModel();
    // A longer text (typing on) can only narrow what is shown.
    if (!m_filterText.isEmpty() && text.startsWith(m_filterText)) {
        std::erase_if(m_shown, [&](int i) { return !fits(i); });
    } else {
        m_shown.clear();
        for (int i = 0; i < int(m_values.size()); ++i)
            if (fits(i))
                m_shown.push_back(i);
    }
    m_filterText = text;
    // A reset drops the view's current index; TMGFindForm::textEdited sets it again.
    endResetModel();
}

QStringList TMGFindValuesModel::CheckedValues() const
{
    QStringList out;
    for (size_t i = 0; i < m_values.size(); ++i)
        if (m_checked[i])
            out << m_values[i];
    return out;
}

// --- The window ---------------------------------------------------------------------------------------

TMGFindForm::TMGFindForm(TMGView *view, TMGColumn *column, QWidget *parent)
    : QDialog(parent ? parent : view)
    , m_view(view)
    , m_column(column)
{
    setObjectName(u"TMGFindForm"_s);
    setWindowTitle(u"Пошук"_s);
    l_column = new QLabel(u"Пошук по колонці: "_s + column->Caption(), this);
    l_column->setObjectName(u"l_column"_s);
    e_text = new QLineEdit(this);
    e_text->setObjectName(u"e_text"_s);
    e_text->installEventFilter(this);
    // The values are gathered once, at opening; later changes to the view do not show in the list.
    m_model = new TMGFindValuesModel(MGDistinctValues(*view, *column), this);
    lv_values = new QListView(this);
    lv_values->setObjectName(u"lv_values"_s);
    lv_values->setUniformItemSizes(true); // a million values scroll as a hundred
    lv_values->setModel(m_model);
    lv_values->setSelectionMode(QAbstractItemView::SingleSelection);

    b_find = new QPushButton(u"Знайти"_s, this);
    b_find->setObjectName(u"b_find"_s);
    b_filter = new QPushButton(u"Фільтр"_s, this);
    b_filter->setObjectName(u"b_filter"_s);
    const bool filtering = view->AutoFilter();
    // Without the view's auto filter, "Фільтр" stays disabled and Filter() itself returns at once.
    b_filter->setEnabled(filtering);
    // With the auto filter "Фільтр" comes first and Enter presses it.
    QPushButton *main = filtering ? b_filter : b_find;
    // Only the main button is the default. With auto-default off, the other button does not take
    // Enter when it has focus.
    for (QPushButton *b : {b_find, b_filter})
        b->setAutoDefault(false);
    main->setDefault(true);
    connect(b_find, &QPushButton::clicked, this, [this] { guarded([this] { Find(); }, this); });
    connect(b_filter, &QPushButton::clicked, this, [this] { guarded([this] { Filter(); }, this); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(filtering ? b_filter : b_find);
    buttons->addWidget(filtering ? b_find : b_filter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(l_column);
    layout->addWidget(e_text);
    layout->addWidget(lv_values, 1);
    layout->addLayout(buttons);
    resize(340, 440);

    // textEdited, not textChanged, so the setText in takeCurrentItem does not narrow the list.
    connect(e_text, &QLineEdit::textEdited, this, &TMGFindForm::textEdited);
    connect(lv_values, &QListView::clicked, this, &TMGFindForm::takeCurrentItem);
    setTabOrder(e_text, lv_values);
    e_text->setFocus();
    // The first value is current from the start, ready for Enter.
    if (m_model->rowCount() > 0)
        lv_values->setCurrentIndex(m_model->index(0));
}

void TMGFindForm::textEdited(const QString &text)
{
    m_model->SetFilterText(text);
    // The first value that fits stays at hand for Enter.
    if (m_model->rowCount() > 0)
        lv_values->setCurrentIndex(m_model->index(0));
}

void TMGFindForm::takeCurrentItem()
{
    const QModelIndex current = lv_values->currentIndex();
    if (current.isValid())
        e_text->setText(m_model->Value(current.row())); // no refiltering: not an edit
}

bool TMGFindForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == e_text && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The keys move in the list and bring its value into the edit.
            QCoreApplication::sendEvent(lv_values, event);
            takeCurrentItem();
            // Consuming the key keeps Home, End and the arrows from also moving the edit's cursor.
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMGFindForm::Find()
{
    const QModelIndex current = lv_values->currentIndex();
    // The current list item wins over the typed text. Both are read before accept closes the
    // window.
    const QString text = current.isValid() ? m_model->Value(current.row()) : e_text->text();
    accept();
    // An empty choice only closes the window.
    if (text.isEmpty())
        return;
    m_view->SetSearch(text, m_column->Name(), 0);
    m_view->FindNext();
}

void TMGFindForm::Filter()
{
    if (!m_view->AutoFilter())
        return;
    const QStringList checked = m_model->CheckedValues();
    // Checked values become one condition: "[]" followed by the encoded list joined with CRLF.
    // Otherwise each typed word is its own condition, and an empty edit clears the column's
    // filter. Either way the column's previous conditions are replaced, not extended.
    if (!checked.isEmpty())
        m_column->SetFilter({u"[]"_s + EncodeValue(checked.join(u"\r\n"_s))});
    else
        m_column->SetFilter(MGSplitFilterText(e_text->text()));
    accept();
    // Refilter runs after the window is accepted, with the new conditions in place.
    m_view->Refilter();
}

void ShowFindWindow(TMGView *view, const QString &colName)
{
    TMGColumn *column = view->Columns().ColumnByName(colName);
    // An unknown name, or a column without data, opens nothing.
    if (!column || column->DataCol() < 0)
        return;
    TMGFindForm form(view, column);
    form.exec();
}

} // namespace rp::grid
