/*
 * Builds the intake window and the intake edit window from one dialog class whose Mode decides
 * which widgets exist, which are read-only and what the captions say. The editable dictionary
 * lists sit on NameListModel and get their completer only on the user's first edit.
 * TIntakeFormBase raises m_programmatic around every selection it makes itself, so the
 * manufacturer and firm handlers run only on the user's changes. Fields() reads the widgets into
 * an IntakeFields; PrintReceipt keeps such a snapshot, and the report's variable callback answers
 * from it while the template runs.
 */
#include "counter/intakeform.h"

#include "counter/documents.h"
#include "counter/namelistmodel.h"
#include "grid/view/vaedit.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "session/dictionaries.h"
#include "session/usercontext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace rp::counter {

// Emits clicked on every mouse press, of any button, after QLabel's own handling.
void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    emit clicked();
}

namespace {

template <class W>
W *named(W *w, const QString &name)
{
    // Gives the widget its field name as object name and returns it typed, so creation and naming
    // fit in one expression.
    w->setObjectName(name);
    return w;
}

QLineEdit *lineEdit(QWidget *parent, const QString &name, int maxLength = 0)
{
    auto *e = named(new QLineEdit(parent), name);
    // Zero, the default, keeps QLineEdit's own length limit.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QPlainTextEdit *memo(QWidget *parent, const QString &name, int lines)
{
    auto *m = named(new QPlainTextEdit(parent), name);
    // Tab moves on, as in every field of the window.
    m->setTabChangesFocus(true);
    // Fixed height for the given number of lines plus 10 pixels of frame: with a 15-pixel line
    // spacing, 3 lines give 55 pixels.
    m->setFixedHeight(m->fontMetrics().lineSpacing() * lines + 10);
    return m;
}

QComboBox *fixedList(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *c = named(new QComboBox(parent), name);
    c->addItems(items);
    return c;
}

// An editable list over a dictionary's names: a model over the table, so
// that 50,000 models cost nothing to show; its size never depends on them.
class DictionaryCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        // The list of items is made on the first drop-down, not with the window.
        if (auto *view = qobject_cast<QListView *>(this->view()))
            view->setUniformItemSizes(true);
        QComboBox::showPopup();
    }
};

QComboBox *dictionaryList(QWidget *parent, const QString &name, NameListModel *&items, grid::TMemoryGrid &dictionary)
{
    auto *c = named(new DictionaryCombo(parent), name);
    // Editable before the model is set: made the other way round, the
    // default completer reads every item at once. A line edit of its own
    // makes it editable without building the drop-down before it is needed.
    c->setLineEdit(new QLineEdit(c));
    // No completer until the user types; the textEdited handler below adds it.
    c->setCompleter(nullptr);
    // The model is handed back through items; the combo is its parent and owns it.
    items = new NameListModel(dictionary, c);
    c->setModel(items);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(18);
    c->setMaxVisibleItems(20);
    // A completer filters all items on every selection the program makes, a
    // scan of 50,000 models; it is there from the user's first keystroke on.
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [c] {
        if (c->completer())
            return;
        auto *completer = new QCompleter(c->model(), c);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setCompletionMode(QCompleter::InlineCompletion);
        c->setCompleter(completer);
    });
    // Starts with no item selected.
    c->setCurrentIndex(-1);
    return c;
}

QLabel *caption(QWidget *parent, const QString &text)
{
    return new QLabel(text, parent);
}

} // namespace

void selectExact(QComboBox *combo, const QString &text)
{
    // Dictionary lists search their NameListModel; fixed lists use findText, exact and
    // case-sensitive.
    auto *items = qobject_cast<NameListModel *>(combo->model());
    const int row = items ? items->FindExact(text) : combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(row);
    // On no match the selection is cleared, and an editable list's text is emptied too, so no
    // unmatched text stays. For example, a model name absent from the list leaves the model list
    // blank.
    if (row < 0 && combo->isEditable())
        combo->setEditText(QString());
}

TIntakeFormBase::TIntakeFormBase(Mode mode, QWidget *parent)
    : QDialog(parent)
    , m_mode(mode)
    , m_report(this)
{
    build();
    // Answers report variables from m_printed and m_printedNotes, the snapshot PrintReceipt takes,
    // not from the live widgets. receiptValue's false for an unknown name is ignored, so such a
    // variable keeps the value it came with.
    m_report.OnGetValue = [this](Report *, const QString &name, QVariant &value) {
        receiptValue(m_printed, m_printedNotes, userContext(), name, value);
    };
}

TIntakeFormBase::~TIntakeFormBase() = default;

void TIntakeFormBase::build()
{
    // The branches on this flag set the differences between the two modes: read-only date and
    // time, the department field, the IMEI warning row, code lengths, captions and the auto-print
    // box.
    const bool intake = m_mode == Mode::Intake;
    setModal(true);
    setWindowTitle(intake ? u"Прийом телефону"_s : u"Документ прийому"_s);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    auto *fields = new QVBoxLayout;
    outer->addLayout(fields, 1);

    // --- Head: date, time, number, web code, print ---------------------------
    auto *head = new QHBoxLayout;
    fields->addLayout(head);
    head->addWidget(caption(this, u"Дата:"_s));
    // In the intake the date is read-only, with no buttons and no focus; the edit gets a calendar
    // to change it.
    dp_data = named(new QDateTimeEdit(this), u"dp_data"_s);
    dp_data->setDisplayFormat(Formats::shortDateFormat());
    dp_data->setCalendarPopup(!intake);
    dp_data->setReadOnly(intake);
    if (intake)
        dp_data->setButtonSymbols(QAbstractSpinBox::NoButtons);
    head->addWidget(dp_data);
    head->addWidget(caption(this, u"час:"_s));
    me_time = lineEdit(this, u"me_time"_s);
    me_time->setInputMask(u"90:00:00"_s);
    me_time->setReadOnly(intake);
    // Wide enough for the masked time with one spare character and 12 pixels of frame.
    me_time->setFixedWidth(me_time->fontMetrics().horizontalAdvance(u"00:00:000"_s) + 12);
    head->addWidget(me_time);
    head->addWidget(caption(this, intake ? u"№ Замовлення:"_s : u"№ прийому:"_s));
    // The number and web code are never typed: they are read-only and out of the focus chain in
    // both modes.
    e_n_nakl = lineEdit(this, u"e_n_nakl"_s);
    e_n_nakl->setReadOnly(true);
    e_n_nakl->setFixedWidth(90);
    head->addWidget(e_n_nakl);
    head->addWidget(caption(this, intake ? u"Код для сайту"_s : u"Код для сайту "_s));
    e_cod_www = lineEdit(this, u"e_cod_www"_s);
    e_cod_www->setReadOnly(true);
    e_cod_www->setFixedWidth(50);
    head->addWidget(e_cod_www);
    if (intake) {
        // A read-only display with one fixed string, kept out of the focus chain.
        e_viddil = named(new grid::TVAEdit(u"Відділ:"_s, grid::vtString, this), u"e_viddil"_s);
        e_viddil->SetStrings({u"Мобільні телефони"_s});
        e_viddil->SetReadOnly(true);
        e_viddil->setFocusPolicy(Qt::NoFocus);
        e_viddil->setMinimumWidth(220);
        head->addWidget(e_viddil);
    }
    head->addStretch();
    sb_print = named(new QToolButton(this), u"sb_print"_s);
    sb_print->setText(u"Друк"_s);
    sb_print->setToolTip(u"Друк гарантійного талону "_s);
    head->addWidget(sb_print);
    for (QWidget *w : {static_cast<QWidget *>(dp_data), static_cast<QWidget *>(me_time)})
        if (intake)
            w->setFocusPolicy(Qt::NoFocus);
    e_n_nakl->setFocusPolicy(Qt::NoFocus);
    e_cod_www->setFocusPolicy(Qt::NoFocus);

    auto *columns = new QHBoxLayout;
    fields->addLayout(columns);

    // --- The device ----------------------------------------------------------------
    auto *device = new QGridLayout;
    columns->addLayout(device, 1);
    int r = 0;
    // Puts a caption in column col and the widget in col + 1, spanning span columns, on the row r
    // currently holds. r is captured by reference and advanced by the caller, so two calls before
    // ++r share a row: the left pair takes columns 0 and 1, the right pair 2 and 3.
    auto row = [&](const QString &text, QWidget *w, int col = 0, int span = 1) {
        device->addWidget(caption(this, text), r, col);
        device->addWidget(w, r, col + 1, 1, span);
    };
    // dictionaryList fills the model member passed by reference; m_modelItems is the one
    // ManufacturerChanged refills.
    cb_type = dictionaryList(this, u"cb_type"_s, m_typeItems, DeviceTypeDict());
    row(u"Тип:"_s, cb_type);
    ++r;
    cb_model = dictionaryList(this, u"cb_model"_s, m_manufacturerItems, ManufacturerDict());
    row(u"Виробник:"_s, cb_model);
    cb_gar = fixedList(this, u"cb_gar"_s, warrantyItems());
    row(u"Гарантія:"_s, cb_gar, 2);
    ++r;
    cb_tovar = dictionaryList(this, u"cb_tovar"_s, m_modelItems, ModelDict());
    row(u"Модель:"_s, cb_tovar);
    cb_cahe = fixedList(this, u"cb_cahe"_s, paymentItems());
    // Payment shows a value but is disabled; several display fields below are also disabled and
    // kept in no member.
    cb_cahe->setEnabled(false);
    row(u"Тип оплати:"_s, cb_cahe, 2);
    ++r;
    e_ime = lineEdit(this, u"e_ime"_s, 15);
    row(u"ІМЕI:"_s, e_ime);
    auto *sum = named(new QLineEdit(this), u"e_suma_shown"_s);
    sum->setEnabled(false);
    row(u"Сума:"_s, sum, 2);
    // The IMEI warning row exists only in the intake; in the edit l_imei_check is never created.
    if (intake) {
        ++r;
        l_imei_check = named(new QLabel(this), u"l_imei_check"_s);
        // Apart from the blue and red of the IMEI mark.
        QPalette warning = l_imei_check->palette();
        warning.setColor(QPalette::WindowText, QColor(0xb3, 0x59, 0x00));
        l_imei_check->setPalette(warning);
        // The row keeps its height, so the fields below do not jump.
        QSizePolicy keep = l_imei_check->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        l_imei_check->setSizePolicy(keep);
        l_imei_check->hide();
        device->addWidget(l_imei_check, r, 1, 1, 3);
    }
    ++r;
    l_pcode = named(new QLabel(u"0"_s, this), u"l_pcode"_s);
    row(u"Код продукту:"_s, l_pcode);
    ++r;
    cb_client = named(new QComboBox(this), u"cb_client"_s);
    cb_client->setEnabled(false);
    row(u"Клієнт:"_s, cb_client);
    auto *customer = named(new QLineEdit(this), u"e_customer"_s);
    customer->setEnabled(false);
    row(u"Customer:"_s, customer, 2);
    ++r;
    cb_priyom_name = named(new QComboBox(this), u"cb_priyom_name"_s);
    cb_priyom_name->setEnabled(false);
    row(u"Прийняв:"_s, cb_priyom_name);
    auto *region = named(new QLineEdit(this), u"e_region"_s);
    region->setEnabled(false);
    row(u"№ регіону:"_s, region, 2);
    ++r;
    e_serial = lineEdit(this, u"e_serial"_s);
    row(u"Serial:"_s, e_serial);
    e_msn = lineEdit(this, u"e_msn"_s);
    row(u"MSN:"_s, e_msn, 2);
    ++r;
    l_datacreate = named(new QLabel(u"01.01.1980"_s, this), u"l_datacreate"_s);
    l_datacreate->setToolTip(u"Дата виготовлення"_s);
    row(u"Виготовлено:"_s, l_datacreate);
    dp_dataprodag = named(new QDateTimeEdit(this), u"dp_dataprodag"_s);
    dp_dataprodag->setDisplayFormat(Formats::shortDateFormat());
    dp_dataprodag->setCalendarPopup(true);
    dp_dataprodag->setToolTip(u"Дата продажу"_s);
    row(u"Продаж:"_s, dp_dataprodag, 2);
    ++r;
    m_comment1 = memo(this, u"m_comment1"_s, 3);
    row(u"Коментар: Примітки"_s, m_comment1, 0, 3);
    ++r;
    m_comment2 = memo(this, u"m_comment2"_s, 3);
    row(u"Коментар: Стан пристрою"_s, m_comment2, 0, 3);
    ++r;
    clb_complect = named(new QListWidget(this), u"clb_complect"_s);
    for (const QString &item : completenessItems()) {
        auto *it = new QListWidgetItem(item, clb_complect);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    // Eight rows, one per completeness item, plus 6 pixels, so the whole list shows without
    // scrolling.
    clb_complect->setFixedHeight(clb_complect->sizeHintForRow(0) * 8 + 6);
    device->addWidget(caption(this, u"Комплектність:"_s), r, 0, Qt::AlignTop);
    device->addWidget(clb_complect, r, 1, Qt::AlignTop);
    auto *codes = new QGridLayout;
    // Both codes take at most 10 characters in the intake; 0 leaves them unlimited in the edit.
    e_ab_cod = lineEdit(this, u"e_ab_cod"_s, intake ? 10 : 0);
    e_bg_cod = lineEdit(this, u"e_bg_cod"_s, intake ? 10 : 0);
    codes->addWidget(caption(this, u"АБ код:"_s), 0, 0);
    codes->addWidget(e_ab_cod, 0, 1);
    codes->addWidget(caption(this, u"БЖ код:"_s), 1, 0);
    codes->addWidget(e_bg_cod, 1, 1);
    auto *urgent = named(new QCheckBox(u"Терміновий ремонт"_s, this), u"chb_term"_s);
    urgent->setEnabled(false);
    codes->addWidget(urgent, 2, 0, 1, 2);
    auto *swap = named(new QCheckBox(u"Підміна:"_s, this), u"chb_pidmina"_s);
    swap->setEnabled(false);
    auto *swapWhat = named(new QLineEdit(u"Вибрати..."_s, this), u"e_pidmina"_s);
    swapWhat->setEnabled(false);
    codes->addWidget(swap, 3, 0);
    codes->addWidget(swapWhat, 3, 1);
    auto *swapNote = new QLabel(u"(підмінний телефон на час ремонту)"_s, this);
    swapNote->setEnabled(false);
    codes->addWidget(swapNote, 4, 0, 1, 2);
    codes->setRowStretch(5, 1);
    // The codes block fills the right pair of columns beside the completeness list; columns 1 and
    // 3, the widget columns, take the spare width.
    device->addLayout(codes, r, 2, 1, 2);
    device->setColumnStretch(1, 1);
    device->setColumnStretch(3, 1);

    // --- Additional information for printing -----------------------------------------
    auto *print = named(new QGroupBox(u"Додаткова інформація для друку"_s, this), u"gb_print"_s);
    print->setMinimumWidth(360);
    columns->addWidget(print, 1);
    auto *p = new QGridLayout(print);
    r = 0;
    // Unlike row, prow advances r itself, putting one field per row across columns 1 and 2.
    auto prow = [&](const QString &text, QWidget *w) {
        p->addWidget(caption(print, text), r, 0, Qt::AlignTop);
        p->addWidget(w, r, 1, 1, 2);
        ++r;
    };
    e_client = lineEdit(print, u"e_client"_s);
    prow(u"Клієнт:"_s, e_client);
    e_telefon = lineEdit(print, u"e_telefon"_s);
    prow(u"Телефон:"_s, e_telefon);
    m_adres = memo(print, u"m_adres"_s, 2);
    prow(u"Адреса:"_s, m_adres);
    // A memo whose caption carries a clickable code below it.
    auto coded = [&](const QString &text, QPlainTextEdit *m, ClickLabel *code) {
        auto *cap = new QVBoxLayout;
        cap->addWidget(caption(print, text));
        auto *line = new QHBoxLayout;
        line->addWidget(caption(print, u"Код:"_s));
        line->addWidget(code);
        line->addStretch();
        cap->addLayout(line);
        p->addLayout(cap, r, 0, Qt::AlignTop);
        p->addWidget(m, r, 1, 1, 2);
        ++r;
    };
    m_nespravnist = memo(print, u"m_nespravnist"_s, 2);
    l_custcompl_cod = named(new ClickLabel(u"0"_s, print), u"l_custcompl_cod"_s);
    coded(u"Заявлена несправн.:"_s, m_nespravnist, l_custcompl_cod);
    m_pobazanya = memo(print, u"m_pobazanya"_s, 2);
    prow(u"Побажання замовн.:"_s, m_pobazanya);
    e_zakinchenya = named(new QDateEdit(print), u"e_zakinchenya"_s);
    e_zakinchenya->setDisplayFormat(Formats::shortDateFormat());
    // The repair end date is shown but never edited here; Fields still reads it into zakinchenya.
    e_zakinchenya->setEnabled(false);
    e_zakinchenya->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto *endCaption = caption(print, u"Орієнтовний термін закінчення ремонту:"_s);
    endCaption->setWordWrap(true);
    p->addWidget(endCaption, r, 0, 1, 2);
    p->addWidget(e_zakinchenya, r, 2);
    ++r;
    e_vartist = lineEdit(print, u"e_vartist"_s);
    prow(u"Вартість виробу:"_s, e_vartist);
    m_when_simpt = memo(print, u"m_when_simpt"_s, 2);
    // Read-only: its text and the code label l_when_simpt go into Fields as whenSimpt and
    // whenSimptCod.
    m_when_simpt->setReadOnly(true);
    l_when_simpt = named(new ClickLabel(u"0"_s, print), u"l_when_simpt"_s);
    coded(u"Код умови+симптому:"_s, m_when_simpt, l_when_simpt);
    e_mail = lineEdit(print, u"e_mail"_s);
    prow(u"e-mail:"_s, e_mail);
    e_fax = lineEdit(print, u"e_fax"_s);
    prow(u"fax:"_s, e_fax);

    auto *firm = named(new QGroupBox(u"Фірма продавець:"_s, print), u"gb_firma"_s);
    auto *f = new QGridLayout(firm);
    // Choosing a firm fills the three fields below through FirmChanged.
    cb_firma = dictionaryList(firm, u"cb_firma"_s, m_firmItems, SellerFirmDict());
    f->addWidget(cb_firma, 0, 0, 1, 2);
    e_firma_adres = lineEdit(firm, u"e_firma_adres"_s);
    f->addWidget(caption(firm, u"Адреса (вулиця):"_s), 1, 0);
    f->addWidget(e_firma_adres, 1, 1);
    e_firma_town = lineEdit(firm, u"e_firma_town"_s);
    f->addWidget(caption(firm, u"Місто:"_s), 2, 0);
    f->addWidget(e_firma_town, 2, 1);
    e_firma_telefon = lineEdit(firm, u"e_firma_telefon"_s);
    f->addWidget(caption(firm, u"Телефон:"_s), 3, 0);
    f->addWidget(e_firma_telefon, 3, 1);
    m_samsung_adres = named(new QPlainTextEdit(u"<- місто\n<- адреса"_s, firm), u"m_samsung_adres"_s);
    m_samsung_adres->setReadOnly(true);
    m_samsung_adres->setFocusPolicy(Qt::NoFocus);
    m_samsung_adres->setToolTip(u"Так потрібно для звіту по Samsung"_s);
    m_samsung_adres->setFixedSize(90, m_samsung_adres->fontMetrics().lineSpacing() * 2 + 10);
    // Hidden until the manufacturer text equals the single name that ManufacturerChanged and
    // SelectLookupResult compare.
    m_samsung_adres->hide();
    f->addWidget(m_samsung_adres, 1, 2, 2, 1);
    p->addWidget(firm, r, 0, 1, 3);
    ++r;
    // Not read by Fields, so the status is not part of an IntakeFields.
    auto *status = lineEdit(print, u"e_status"_s);
    prow(u"Статус замовника:"_s, status);
    // The last row takes the spare height, so the fields stay at the top.
    p->setRowStretch(r, 1);
    p->setColumnStretch(1, 1);

    // --- Bottom --------------------------------------------------------------------------
    auto *bottom = new QHBoxLayout;
    fields->addLayout(bottom);
    if (intake) {
        // CheckBox1 exists only in the intake and l_id_operate only in the edit; the tab order
        // below tests CheckBox1 for null.
        CheckBox1 = named(new QCheckBox(u"Автодрук"_s, this), u"CheckBox1"_s);
        CheckBox1->setChecked(true);
        bottom->addWidget(CheckBox1);
    } else {
        l_id_operate = named(new QLabel(this), u"l_id_operate"_s);
        l_id_operate->hide();
    }
    bottom->addStretch();
    b_ok = named(new QPushButton(u"OK"_s, this), u"b_ok"_s);
    b_ok->setToolTip(u"Прийняти"_s);
    b_cancel = named(new QPushButton(u"Закрити"_s, this), u"b_cancel"_s);
    // No default button: Enter never saves.
    for (QPushButton *b : {b_ok, b_cancel}) {
        // autoDefault is cleared too, since in a QDialog a focused push button would otherwise
        // take Enter.
        b->setAutoDefault(false);
        b->setDefault(false);
        bottom->addWidget(b);
    }

    // A side column, left empty here.
    m_side = new QVBoxLayout;
    outer->addLayout(m_side);

    // Tab follows the fields, top to bottom.
    const QList<QWidget *> order{dp_data, me_time, cb_type, cb_model, cb_gar, cb_tovar, e_ime, e_serial, e_msn,
                                 dp_dataprodag, m_comment1, m_comment2, clb_complect, e_ab_cod, e_bg_cod, e_client,
                                 e_telefon, m_adres, m_nespravnist, m_pobazanya, e_vartist, e_mail, e_fax, cb_firma,
                                 e_firma_adres, e_firma_town, e_firma_telefon, status};
    // Chains the list's neighbours, then the auto-print box if present, then OK and Close.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    QWidget *last = order.last();
    if (CheckBox1) {
        setTabOrder(last, CheckBox1);
        last = CheckBox1;
    }
    setTabOrder(last, b_ok);
    setTabOrder(b_ok, b_cancel);

    // Both handlers skip changes made while m_programmatic is set; only the manufacturer's handler
    // runs inside guarded.
    connect(cb_model, &QComboBox::currentTextChanged, this, [this] {
        if (!m_programmatic)
            guarded([this] { ManufacturerChanged(); }, this);
    });
    connect(cb_firma, &QComboBox::currentTextChanged, this, [this] {
        if (!m_programmatic)
            FirmChanged();
    });
    // Close rejects the dialog; OK has no connection here.
    connect(b_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TIntakeFormBase::FillLists()
{
    // The lists are the dictionaries themselves; nothing is selected.
    m_programmatic = true;
    // The flag keeps the change handlers from running on these clears.
    for (QComboBox *c : {cb_firma, cb_model, cb_tovar, cb_type})
        c->setCurrentIndex(-1);
    m_programmatic = false;
}

void TIntakeFormBase::ManufacturerChanged()
{
    const QString manufacturer = cb_model->currentText();
    cb_tovar->setEnabled(true);
    // The model list is narrowed to the chosen manufacturer's names, then any selection and text
    // are cleared, so a model of the previous manufacturer cannot stay.
    const QStringList names = m_models.Names(manufacturer);
    m_programmatic = true;
    m_modelItems->SetNames(names);
    cb_tovar->setCurrentIndex(-1);
    cb_tovar->clearEditText();
    m_programmatic = false;
    // The extra address box follows the manufacturer text on every user change.
    m_samsung_adres->setVisible(manufacturer == u"Samsung");
}

void TIntakeFormBase::FirmChanged()
{
    grid::TMemoryGrid &firms = SellerFirmDict();
    grid::TMemoryGridColumn *names = firms.Columns().ColumnByName(u"name"_s);
    // No name column or no match leaves the address fields as they were; for example, a typed firm
    // missing from the dictionary changes nothing.
    const int row = names ? names->Locate(cb_firma->currentText()) : -1;
    if (row < 0)
        return;
    e_firma_adres->setText(firms.ValueByName(u"adres"_s, row)->AsString());
    e_firma_town->setText(firms.ValueByName(u"town"_s, row)->AsString());
    e_firma_telefon->setText(firms.ValueByName(u"telefon"_s, row)->AsString());
}

void TIntakeFormBase::SetMark(ImeiMark mark)
{
    m_mark = mark;
    // Starts from the dialog's palette, so None puts back the default text colour.
    QPalette p = palette();
    if (mark == ImeiMark::Found)
        p.setColor(QPalette::Text, QColor(0, 0, 255));
    else if (mark == ImeiMark::NotFound)
        p.setColor(QPalette::Text, QColor(255, 0, 0));
    // Blue for Found, red for NotFound. Fields passes m_mark on, and checkRequired refuses
    // NotFound.
    e_ime->setPalette(p);
}

void TIntakeFormBase::SelectLookupResult(const std::optional<ImeiModel> &found)
{
    // Runs under the flag, so choosing the manufacturer does not run ManufacturerChanged: the
    // model list is not narrowed and the model just chosen stays. An empty result clears all three
    // lists.
    m_programmatic = true;
    selectExact(cb_tovar, found ? found->model : QString());
    selectExact(cb_model, found ? found->manufacturer : QString());
    selectExact(cb_type, found ? found->type : QString());
    m_programmatic = false;
    // Set here because the skipped handler would otherwise have set it.
    m_samsung_adres->setVisible(cb_model->currentText() == u"Samsung");
}

IntakeFields TIntakeFormBase::Fields() const
{
    IntakeFields f;
    f.orderNumber = e_n_nakl->text();
    f.intakeDate = dp_data->dateTime();
    f.type = cb_type->currentText();
    f.manufacturer = cb_model->currentText();
    f.warranty = cb_gar->currentText();
    f.payment = cb_cahe->currentText();
    f.model = cb_tovar->currentText();
    f.imei = e_ime->text();
    f.mark = m_mark;
    f.pointName = cb_client->currentText();
    f.acceptedBy = cb_priyom_name->currentText();
    f.serial = e_serial->text();
    f.msn = e_msn->text();
    f.saleDate = dp_dataprodag->dateTime();
    f.notes = m_comment1->toPlainText();
    f.condition = m_comment2->toPlainText();
    // Collects checked items in list order, which completenessText keeps.
    for (int i = 0; i < clb_complect->count(); ++i)
        if (clb_complect->item(i)->checkState() == Qt::Checked)
            f.complect << clb_complect->item(i)->text();
    f.abCod = e_ab_cod->text();
    f.bgCod = e_bg_cod->text();
    f.client = e_client->text();
    f.telefon = e_telefon->text();
    f.adres = m_adres->toPlainText();
    f.nespravnist = m_nespravnist->toPlainText();
    f.pobazanya = m_pobazanya->toPlainText();
    f.zakinchenya = e_zakinchenya->date();
    f.vartist = e_vartist->text();
    f.firma = cb_firma->currentText();
    f.firmaAdres = e_firma_adres->text();
    f.firmaTown = e_firma_town->text();
    f.firmaTelefon = e_firma_telefon->text();
    f.mail = e_mail->text();
    f.fax = e_fax->text();
    f.whenSimpt = m_when_simpt->toPlainText();
    f.whenSimptCod = l_when_simpt->text();
    f.codWww = e_cod_www->text();
    return f;
}

void TIntakeFormBase::PrintReceipt(const QString &povtor)
{
    // The snapshot is taken before the template runs, so the report reads this moment's values
    // even if fields change afterwards.
    m_printed = Fields();
    m_printedNotes = povtor;
    // Archived as an order under the user's database code and this order number.
    m_report.SetArchive({ArchiveKind::Order, userContext().DB_COD, m_printed.orderNumber});
    runTemplate(m_report, receiptTemplate(userContext().GROUP_COD));
}

void TIntakeFormBase::SetSaving(bool saving)
{
    // Disables OK and print during a save so neither can start again; Close stays enabled.
    b_ok->setEnabled(!saving);
    sb_print->setEnabled(!saving);
}

void TIntakeFormBase::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter with any modifier other than keypad or Shift goes to QDialog's handling.
        if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
            break;
        // Enter in the IMEI field starts the lookup; elsewhere it moves to the next field, and it
        // is consumed either way.
        if (focusWidget() == e_ime)
            guarded([this] { ImeiEntered(); }, this);
        else
            focusNextChild();
        return;
    case Qt::Key_Escape:
        // Plain Escape goes to EscapePressed instead of QDialog's reject; with modifiers it falls
        // through.
        if (event->modifiers() == Qt::NoModifier) {
            EscapePressed();
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

} // namespace rp::counter
