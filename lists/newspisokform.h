#pragma once

#include "lists/listdata.h"

#include <QDialog>
#include <QVariant>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace rp::grid {
class TMGView;
class TVAEdit;
}

namespace rp::lists {

class EnterWatch;
class ListAct;

// What the new list window may do to the lists window that opened it.
struct ListsWindowLink
{
    std::function<void()> PeriodSearch;       // after a list was saved
    std::function<void(bool enable)> EnableAdd; // "Додати" while a number is taken
};

} // namespace rp::lists

// "Вибір типу звіту": a shipment list or a financial report.
class TSpisokTypeForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSpisokTypeForm(QWidget *parent = nullptr);

    QPushButton *Button1; // "Відправка телефонів"
    QPushButton *Button2; // "Фінансовий звіт"

    // The type chosen (1 or 3) once the dialog was accepted.
    int Type() const { return m_type; }

private:
    int m_type = 0;
};

// "Формування накладної для відправки": orders of the point gathered by
// their numbers into a new list, saved as one list row with its lines and
// printed. Typing or scanning numbers with Enter adds them one by one.
class TNewSpisokForm : public QDialog
{
    Q_OBJECT

public:
    // Takes the list's number at once ("Додати" of the lists window is
    // disabled meanwhile and usable again afterwards, also when the server
    // gives no number; then this throws and no window opens).
    explicit TNewSpisokForm(QWidget *parent = nullptr, rp::lists::ListsWindowLink link = {});
    ~TNewSpisokForm() override;

    rp::grid::TVAEdit *VAEdit1;
    QToolButton *sb_search;
    QToolButton *sb_print;
    QLabel *lb_count;
    QLabel *Label1; // the type, hidden
    QLabel *Label2;
    QLabel *Label3; // the number
    QLabel *Label4; // the running total
    QProgressBar *Gauge1;
    QPushButton *Button1; // "Зберегти"
    QPushButton *Button2; // "Закрити"
    QPushButton *Button3; // "Очистити"
    rp::grid::TMGView *View;

    // 1 (shipment list) or 3 (financial report), with the caption.
    void SetType(int type);
    int Type() const { return m_type; }
    qint64 Number() const { return m_number; }
    // The running total of the rows, in kopecks.
    qint64 Total() const { return m_total; }

    // The actions of the window (each inside the general error report when
    // the user starts it):
    // adds the order typed in VAEdit1 (Enter, "+")
    void AddOrder();
    void AddOrder(const QString &text);
    // "Очистити"
    void Clear();
    // The saving of "Зберегти": false when there was nothing to save (the
    // user has been told); throws when the server refused, nothing stored.
    bool SaveList();
    // "Зберегти": saves, refreshes the lists window, closes and prints.
    void Save();
    // The act of the list, from the type's template.
    void Print();
    // The value of a template variable (the report's value callback).
    QVariant ReportValue(const QString &name) const;
    qint64 ListId() const { return m_listId; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildGrid();
    void showTotals();
    void setSaving(bool saving);
    void readyForNextNumber();

    rp::lists::ListsWindowLink m_link;
    rp::lists::ListBuilder m_builder;
    std::unique_ptr<rp::lists::ListAct> m_act;
    rp::lists::EnterWatch *m_enter;
    qint64 m_number = 0;
    int m_type = 0;
    qint64 m_total = 0;
    qint64 m_listId = 0;
    QString m_point;
};
