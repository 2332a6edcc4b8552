/*
 * Builds a fixed list of template documents once and turns it into menu entries. fixedDocuments
 * holds four general documents, then two samples for each manufacturer. fillDocumentsMenu walks
 * that list in order. Entries without a maker go straight into the menu; the rest go under one
 * samples submenu, with one submenu per manufacturer. Each action keeps its own copy of the
 * template path but holds the report by reference, so the report must stay alive while the actions
 * can fire.
 */
#include "reports/windows/fixeddocuments.h"

#include "platform/messages.h"
#include "reports/report.h"

#include <QMenu>

using namespace Qt::StringLiterals;

namespace rp::reports {

const QList<FixedDocument> &fixedDocuments()
{
    // The lambda runs once, on the first call, under the static-local initialisation rule. The
    // returned reference then stays valid for the rest of the program.
    static const QList<FixedDocument> documents = [] {
        QList<FixedDocument> d{
            {u"mi_pogodzhennya"_s, u"На погодження вартості робіт"_s, {}, u"\\source\\z_pogod.frf"_s},
            {u"mi_pamyatka"_s, u"Пам'ятка прийомки"_s, {}, u"\\source\\z_pam_pr.frf"_s},
            {u"mi_preyskurant"_s, u"Прейскурант"_s, {}, u"\\source\\z_prejsk.frf"_s},
            {u"mi_pravyla"_s, u"Правила ремонту"_s, {}, u"\\source\\z_pravila.frf"_s},
        };
        const struct
        {
            QString maker;
            QString file;
        } makers[] = {{u"Nokia"_s, u"nokia"_s},
                      {u"Samsung"_s, u"samsung"_s},
                      {u"LG"_s, u"lg"_s},
                      {u"SonyEricsson"_s, u"se"_s},
                      {u"Motorola"_s, u"moto"_s}};
        // Each maker appends its two entries one after the other, so one maker's entries are
        // always adjacent. Example: Nokia gives mi_nokia_zrazok with \source\nokia_zrazok.frf,
        // then mi_nokia_foto with \source\nokia_foto.frf.
        for (const auto &m : makers) {
            d.append({u"mi_%1_zrazok"_s.arg(m.file), u"Правила заповнення"_s, m.maker,
                      u"\\source\\%1_zrazok.frf"_s.arg(m.file)});
            d.append({u"mi_%1_foto"_s.arg(m.file), u"Фото"_s, m.maker, u"\\source\\%1_foto.frf"_s.arg(m.file)});
        }
        return d;
    }();
    return documents;
}

void showFixedDocument(Report &report, const QString &relative)
{
    runTemplate(report, relative);
}

void fillDocumentsMenu(QMenu *menu, Report &report, QWidget *parent)
{
    QMenu *samples = nullptr;
    QMenu *maker = nullptr;
    for (const FixedDocument &doc : fixedDocuments()) {
        QMenu *target = menu;
        if (!doc.maker.isEmpty()) {
            if (!samples) {
                samples = menu->addMenu(u"Зразки заповнення гар.талонів"_s);
                samples->setObjectName(u"mi_zrazky"_s);
            }
            // A new maker submenu starts whenever the maker differs from the previous entry's
            // maker. Because the list keeps each maker's entries together, each maker gets exactly
            // one submenu. Its object name lower-cases the maker, e.g. mi_zrazky_sonyericsson.
            if (!maker || maker->title() != doc.maker) {
                maker = samples->addMenu(doc.maker);
                maker->setObjectName(u"mi_zrazky_"_s + doc.maker.toLower());
            }
            target = maker;
        }
        QAction *a = target->addAction(doc.text);
        a->setObjectName(doc.action);
        const QString relative = doc.relative;
        // Passing parent as the context ends the connection when parent is destroyed. The report,
        // captured by reference, must outlive it.
        QObject::connect(a, &QAction::triggered, parent, [&report, relative, parent] {
            guarded([&] { showFixedDocument(report, relative); }, parent);
        });
    }
}

} // namespace rp::reports
