#pragma once

#include <QDialog>
#include <QVariant>

#include <memory>

class QLabel;
class QToolButton;

namespace rp::grid {
class TMGView;
}
namespace rp::lists {
class ListAct;
}

// "Перегляд рахунку №…": the lines of one saved list with each device's
// intake date, IMEI and warranty marks, and its act printed again. Changes
// nothing on the server.
class TViewSpisokForm : public QDialog
{
    Q_OBJECT

public:
    // The list's number and its type as the lists window shows them ("1",
    // "3", "0").
    TViewSpisokForm(QWidget *parent, const QString &number, const QString &type);
    ~TViewSpisokForm() override;

    QLabel *Label1; // the number, hidden
    QLabel *Label2; // the type, hidden
    QToolButton *sb_print;
    QLabel *lb_count;
    rp::grid::TMGView *View;

    // Reads the list's lines (done once, when the window is first shown).
    void LoadList();
    // sb_print: the act of the list's type.
    void Print();
    // The value of a template variable (the report's value callback).
    QVariant ReportValue(const QString &name) const;
    // The list's total over the rows shown, in kopecks.
    qint64 Total() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showCount();

    std::unique_ptr<rp::lists::ListAct> m_act;
    bool m_loaded = false;
};
