#pragma once

#include <QDialog>

namespace rp::grid {
class TMGView;
}

// "Історія входу у систему": the user's logins of the last 30 days, newest
// first, in a read-only grid. Loaded when the window is shown.
class THistoryForm : public QDialog
{
    Q_OBJECT

public:
    explicit THistoryForm(QWidget *parent = nullptr);

    rp::grid::TMGView *View;

    // Fills the grid from the server; throws DbError when the query fails.
    void LoadHistory();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_loaded = false;
};
