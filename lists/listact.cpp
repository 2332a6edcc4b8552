#include "lists/listact.h"

#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "lists/listdata.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "session/usercontext.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace rp::lists {

ListAct::ListAct(QWidget *window, grid::TMGView *view, const QString &datasetName, const QString &dateColumn,
                 const QString &amountColumn)
    : m_view(view)
    , m_report(window)
    , m_rows(datasetName, view)
    , m_dateColumn(dateColumn)
    , m_amountColumn(amountColumn)
{
    m_report.AddDataset(&m_rows);
    m_report.OnGetValue = [this](Report *, const QString &name, QVariant &value) { value = Value(name); };
}

const QStringList &ListAct::VariableNames()
{
    static const QStringList names{u"all_sumav"_s, u"sumav"_s,  u"kilkist"_s,    u"data"_s,
                                   u"znakl"_s,     u"zklient"_s, u"zuser"_s,     u"zadres"_s,
                                   u"ext_datain"_s, u"ext_n_nakl"_s, u"ext_tovar"_s, u"ext_imei"_s};
    return names;
}

QVariant ListAct::Value(const QString &name) const
{
    grid::TMemoryGrid &table = m_view->Data();
    const auto row = [&](const QString &column) -> QVariant {
        return m_rows.DataRow() < 0 ? QString() : m_rows.ValueByName(column)->AsString();
    };
    if (name == u"all_sumav")
        return kopecksText(columnKopecks(table, m_amountColumn)); // the printed lines, exactly
    if (name == u"sumav")
        return row(m_amountColumn);
    if (name == u"kilkist")
        return table.RowCount();
    if (name == u"data")
        return Formats::dateToText(Clock::now().date());
    if (name == u"znakl")
        return Number;
    if (name == u"zklient")
        return Point;
    if (name == u"zuser")
        return userContext().FIO;
    if (name == u"zadres")
        return userContext().ADRES;
    if (name == u"ext_datain")
        return row(m_dateColumn);
    if (name == u"ext_n_nakl")
        return row(u"n_nakl"_s);
    if (name == u"ext_tovar")
        return row(u"model"_s);
    if (name == u"ext_imei")
        return row(u"imei"_s);
    return {};
}

void addLineColumns(grid::TMGView *view, const QString &dateColumn)
{
    view->Columns().Add(dateColumn, u"Дата прийому"_s, grid::vtString, 145);
    view->Columns().Add(u"n_nakl"_s, u"№ накл."_s, grid::vtString, 69);
    view->Columns().Add(u"model"_s, u"Модель"_s, grid::vtString, 158);
    view->Columns().Add(u"imei"_s, u"IMEI"_s, grid::vtString, 149);
}

bool ListAct::Print(int optype)
{
    m_report.SetArchive({ArchiveKind::List, userContext().DB_COD, Number});
    return runTemplate(m_report, actTemplate(optype));
}

// The edit control takes Enter in its application-wide watch of the open
// editor, which it installs each time the editor opens, so this one has
// to come in front of it again each time: the last one installed sees the
// events first.
class EnterWatch::KeyFilter : public QObject
{
public:
    KeyFilter(QObject *parent, QObject *line) : QObject(parent), m_line(line) {}
    bool pressed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_line && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            pressed = key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        return false;
    }

private:
    QObject *m_line;
};

EnterWatch::EnterWatch(grid::TVAEdit *edit)
    : QObject(edit)
{
    // The editor is made on its first opening.
    edit->OpenEditor();
    edit->CancelEditor();
    m_line = edit->LineEditor();
    m_keys = new KeyFilter(this, m_line);
    if (m_line)
        m_line->installEventFilter(this);
    ToFront();
}

bool EnterWatch::Take()
{
    const bool pressed = m_keys->pressed;
    m_keys->pressed = false;
    return pressed;
}

void EnterWatch::ToFront()
{
    m_frontPending = false;
    qApp->removeEventFilter(m_keys);
    qApp->installEventFilter(m_keys);
}

bool EnterWatch::eventFilter(QObject *watched, QEvent *event)
{
    // Here the editor's own watchers are walked, not the application's, so
    // moving the key filter to the front is safe.
    if (watched == m_line) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            ToFront();
            break;
        case QEvent::Show:
            // The control installs its watch right after showing the editor.
            if (!m_frontPending) {
                m_frontPending = true;
                QMetaObject::invokeMethod(this, &EnterWatch::ToFront, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace rp::lists
