#pragma once

#include <QHash>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace rp::grid {
class TMGView;
class TVAEdit;
}

// "Портал запчастин": the spare-parts catalogue searched by name or part
// number (V1), and the order gathered from it (V2) with notes (Memo1). The
// order stays on this workstation until it can be sent. A child window of
// the main window ("zapchform"), destroyed when closed.
class Tzapchform : public QWidget
{
    Q_OBJECT

public:
    explicit Tzapchform(QWidget *parent = nullptr);
    ~Tzapchform() override;

    rp::grid::TVAEdit *VAEdit1;
    QToolButton *sb_search;
    rp::grid::TMGView *V1;
    rp::grid::TMGView *V2;
    QPlainTextEdit *Memo1;
    QLabel *Label5;
    QLabel *Label6;
    QPushButton *b_zamovyty;
    QPushButton *b_zberegty;
    QPushButton *b_vidmova;

    // The order list's row count.
    int OrderCount() const;

    void Search();
    // Appends V1's data row to the order with the quantity 1.
    void AddToOrder(int dataRow);
    // "Тимчасово зберегти", "Замовити", "Відмова, закрити".
    void SaveOrder();
    void PlaceOrder();
    void Refuse();

private:
    void appendLine(const QString &id, const QString &part, const QString &name, int kilkist);
    void quantityEdited(int dataRow);
    void restoreOrder();
    void keepOrder();

    // The last quantity accepted in each order row (by the row's id in the
    // table), so a refused entry puts it back.
    QHash<qint32, int> m_accepted;
};
