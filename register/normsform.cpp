/*
 * Builds the norms dialog with one line edit per stage, in kStages order, each seeded from the
 * given norms. On OK, every field is checked before the norms are replaced. Field() and accept()
 * both find a stage's edit by walking kStages in step with m_fields. Both therefore depend on the
 * edits being appended in that same order.
 */
#include "register/normsform.h"

#include "platform/messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace rp::reestr;

TNormsForm::TNormsForm(const StageNorms &norms, QWidget *parent)
    : QDialog(parent)
    , m_norms(norms)
{
    setObjectName(u"TNormsForm"_s);
    setWindowTitle(u"Норми днів"_s);
    setModal(true);

    auto *form = new QFormLayout;
    // Object names are taken one per stage, in kStages order.
    const QStringList names{u"e_norm_approval"_s, u"e_norm_intake"_s, u"e_norm_centre"_s, u"e_norm_ready"_s};
    int i = 0;
    for (Stage stage : kStages) {
        auto *e = new QLineEdit(QString::number(norms.of(stage)), this);
        e->setObjectName(names[i++]);
        e->setMaxLength(5);
        form->addRow(stageName(stage) + u", днів:"_s, e);
        m_fields << e;
    }
    auto *note = new QLabel(u"Операції, що пробули в етапі довше за норму, реєстр підсвічує; «Прострочені» показує лише їх."_s, this);
    note->setWordWrap(true);

    b_ok = new QPushButton(u"OK"_s, this);
    b_ok->setObjectName(u"b_ok"_s);
    b_ok->setDefault(true);
    b_cancel = new QPushButton(u"Відміна"_s, this);
    b_cancel->setObjectName(u"b_cancel"_s);
    connect(b_ok, &QPushButton::clicked, this, &TNormsForm::accept);
    connect(b_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_ok);
    buttons->addWidget(b_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addLayout(buttons);
}

QLineEdit *TNormsForm::Field(Stage stage) const
{
    int i = 0;
    for (Stage s : kStages) {
        if (s == stage)
            return m_fields[i];
        ++i;
    }
    // A stage that is not in kStages gives null.
    return nullptr;
}

void TNormsForm::accept()
{
    // The edits go into a copy, so a refused field leaves m_norms as it was.
    StageNorms norms = m_norms;
    int i = 0;
    for (Stage stage : kStages) {
        QLineEdit *e = m_fields[i++];
        bool ok = false;
        const int days = e->text().trimmed().toInt(&ok);
        // toInt fails on empty or non-numeric text. The bounds come from StageNorms, and the
        // message states them as 1 to 365.
        if (!ok || days < StageNorms::kMinDays || days > StageNorms::kMaxDays) {
            rp::showMessage(u"Норма — ціле число днів від 1 до 365."_s, u"Помилка"_s, rp::MsgIcon::Error,
                            rp::MsgButtons::Ok, this);
            e->setFocus();
            e->selectAll();
            // The dialog returns without accepting, so it stays open on the wrong field.
            return;
        }
        norms.set(stage, days);
    }
    m_norms = norms;
    QDialog::accept();
}
