/*
 * Dialog listing the documents kept for one place, newest first, showing their time, a readable
 * document name and the PDF file name. Reload() fills m_documents and the tree in the same order,
 * so a tree row index is also an index into m_documents. OpenSelected() relies on that to load the
 * chosen .rpr into the preview, and OpenFolder() opens the place's folder on the desktop. Double
 * click, Enter and the buttons run their actions through guarded() with the dialog as parent.
 */
#include "reports/archivewindow.h"

#include "platform/desktop.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "reports/report.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace rp {

TArchiveForm::TArchiveForm(QWidget *parent, const ArchivePlace &place, const QString &caption)
    : QDialog(parent)
    , m_place(place)
{
    setObjectName(u"ArchiveForm"_s);
    // The number is trimmed so that stray spaces around it stay out of the title.
    setWindowTitle(caption + u" №"_s + place.number.trimmed());
    resize(620, 360);

    View = new QTreeWidget(this);
    View->setObjectName(u"View"_s);
    View->setRootIsDecorated(false);
    View->setUniformRowHeights(true);
    View->setHeaderLabels({u"Дата і час"_s, u"Документ"_s, u"Файл"_s});
    View->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Double click, Enter and the open button all end in OpenSelected().
    connect(View, &QTreeWidget::itemDoubleClicked, this, [this] { guarded([this] { OpenSelected(); }, this); });
    connect(View, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });

    b_open = new QPushButton(u"Відкрити"_s, this);
    b_open->setObjectName(u"b_open"_s);
    b_folder = new QPushButton(u"Відкрити папку"_s, this);
    b_folder->setObjectName(u"b_folder"_s);
    b_close = new QPushButton(u"Закрити"_s, this);
    b_close->setObjectName(u"b_close"_s);
    // No button is auto-default, so Enter does not press a button; keyPressEvent handles Enter
    // itself when the list has focus.
    b_open->setAutoDefault(false);
    b_folder->setAutoDefault(false);
    b_close->setAutoDefault(false);
    connect(b_open, &QPushButton::clicked, this, [this] { guarded([this] { OpenSelected(); }, this); });
    connect(b_folder, &QPushButton::clicked, this, [this] { guarded([this] { OpenFolder(); }, this); });
    connect(b_close, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(b_open);
    buttons->addWidget(b_folder);
    buttons->addStretch();
    buttons->addWidget(b_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(View);
    layout->addLayout(buttons);

    // Reload runs before focusing, so the newest row is already current and Enter opens it at
    // once.
    Reload();
    View->setFocus();
}

namespace {
// What the clerk calls each document; a template without a name here shows
// its file name.
QString documentName(const QString &templateName)
{
    // Keys are lower case and the lookup lowers the template name, so "Dovidka" matches too. Both
    // the ordinary and the "_mobilochka" variants map to one name.
    static const QHash<QString, QString> names = {
        {u"gartalon"_s, u"Квитанція про прийом"_s},
        {u"gartalon_mobilochka"_s, u"Квитанція про прийом"_s},
        {u"dovidka"_s, u"Довідка про видачу"_s},
        {u"dovidka_mobilochka"_s, u"Довідка про видачу"_s},
        {u"akt_priyom_pered"_s, u"Акт прийому-передачі"_s},
        {u"akt_fin_pered"_s, u"Акт фінансової передачі"_s},
        {u"zvit"_s, u"Звіт по виконаній роботі"_s},
    };
    return names.value(templateName.toLower(), templateName);
}
} // namespace

void TArchiveForm::Reload()
{
    // documents() waits for pending writes, so a document printed just before the window opens is
    // listed.
    m_documents = DocumentArchive::documents(m_place);
    View->clear();
    for (const ArchivedDocument &d : m_documents) {
        auto *item = new QTreeWidgetItem(View);
        item->setText(0, Formats::dateTimeToText(d.time));
        item->setText(1, documentName(d.templateName));
        item->setText(2, QFileInfo(d.pdf).fileName());
    }
    // Row 0 is the newest document because documents() sorts newest first.
    if (View->topLevelItemCount() > 0)
        View->setCurrentItem(View->topLevelItem(0));
    updateButtons();
}

void TArchiveForm::updateButtons()
{
    // Opening needs a current row. The folder button needs at least one document, since an empty
    // place may have no folder.
    b_open->setEnabled(View->currentItem() != nullptr);
    b_folder->setEnabled(!m_documents.isEmpty());
}

void TArchiveForm::OpenSelected()
{
    // indexOfTopLevelItem gives -1 when nothing is current; the upper bound guards a tree out of
    // step with m_documents.
    const int row = View->indexOfTopLevelItem(View->currentItem());
    if (row < 0 || row >= m_documents.size())
        return;
    report::PreparedReport prepared;
    QString error;
    // Only the .rpr is loaded; the PDF is not read for reopening.
    if (!prepared.load(m_documents[row].prepared, &error)) {
        showMessage(error, u"Помилка"_s, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    showPreparedReport(prepared, this);
}

void TArchiveForm::OpenFolder()
{
    const QString folder = DocumentArchive::folder(m_place);
    // Nothing is opened for a place without documents, matching the disabled button when this is
    // called directly.
    if (folder.isEmpty() || m_documents.isEmpty())
        return;
    if (!openWithDesktop(folder))
        showMessage(u"Не вдалося відкрити папку "_s + QDir::toNativeSeparators(folder), u"Помилка"_s, MsgIcon::Error,
                    MsgButtons::Ok, this);
}

void TArchiveForm::keyPressEvent(QKeyEvent *event)
{
    // Enter opens only while the list has focus. Other keys, and Enter elsewhere, go to QDialog,
    // which e.g. closes on Escape.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && View->hasFocus()) {
        guarded([this] { OpenSelected(); }, this);
        return;
    }
    QDialog::keyPressEvent(event);
}

void showArchive(QWidget *parent, const ArchivePlace &place, const QString &caption)
{
    // Modal and on the stack: exec returns when the dialog closes, and its result is not used.
    TArchiveForm form(parent, place, caption);
    form.exec();
}

} // namespace rp
