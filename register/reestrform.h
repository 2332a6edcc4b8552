#pragma once

#include "register/registersearch.h"
#include "reports/archive.h"
#include "session/windowlinks.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QToolButton;

namespace rp::grid {
class TMGView;
class TVAEdit;
}
namespace rp::reestr {
struct RegisterColumnIndex;
}

// The register of operations: the point's intakes found by period and kind,
// number, IMEI, serial or customer, each row showing the operation's stage,
// repair state and amounts, with the row's actions in its context menu. A
// child window of the main window; other windows reach it only through
// session::RegisterLink.
class TReestrForm : public QWidget, public rp::session::RegisterLink
{
    Q_OBJECT

public:
    explicit TReestrForm(QWidget *parent = nullptr);
    ~TReestrForm() override;

    // Search controls, in their three bars.
    QDateEdit *dp_data1;
    QDateEdit *dp_data2;
    QComboBox *cb_period;
    QToolButton *sb_search;
    rp::grid::TVAEdit *VAEdit1;
    rp::grid::TVAEdit *e_client;
    QCheckBox *CheckBox1;
    QToolButton *SpeedButton1;
    QCheckBox *chb_stuck;
    QToolButton *sb_norms;
    QLineEdit *e_n_nakl;
    QLineEdit *e_ime;
    QLineEdit *e_serial;

    rp::grid::TMGView *View;
    QMenu *PopupMenu1;
    QAction *mi_priyom;
    QAction *mi_remont;
    QAction *mi_vydacha;
    QAction *IMEI1;
    QAction *N1;
    QAction *mi_documents;
    QStatusBar *StatusBar1;
    QLabel *Panel(int index) const { return m_panels[index]; }

    // The searches, as their controls run them.
    void SearchFilter();
    void SearchField(rp::reestr::SearchKind kind);
    bool Filling() const { return m_fill != nullptr; }
    // Stops a running fill after its current chunk.
    void CancelFill();
    // The fill's chunks in milliseconds (the first and the others) and at
    // most rows; tests use small ones.
    int FillFirstChunkMs = 30;
    int FillChunkMs = 100;
    int FillChunkRows = 5000;
    // After each chunk of a fill has been shown (tests).
    std::function<void(int rowsSoFar)> OnFillChunk;

    // The row actions.
    void OpenIntakeEdit();
    void OpenRepair();
    void OpenIssue();
    void ImeiMovement();
    void ApprovePrice();
    void OpenDocuments(); // "Документи замовлення": the order's kept documents
    void AddIntake();
    void EditNorms();
    // Updates the context menu's items for the current row (on its opening).
    void UpdateMenu();
    // Opens the context menu at the current cell (Shift+F10).
    void ShowRowMenu();

    // rp::session::RegisterLink
    rp::grid::TValue *ValueByName(const QString &column) override;
    bool HasSelection() const override;
    void SearchByNumber(const QString &number) override;
    void RepaintRows() override;
    void EnableAdd() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct FillGuard;

    void buildControls();
    void buildGrid();
    void buildMenu();
    void runSearch(const rp::reestr::SearchRequest &request, QWidget *field);
    void finishField(QWidget *field, bool found);
    void updateEnabling();
    void setStuckOnly(bool on);
    void updateStuckCaption();
    int dataRow() const;
    void notReady(const QString &what);
    rp::ArchivePlace orderDocuments();
    // A window of the counter through its opener, or the word that it is
    // not there yet.
    void openCounterWindow(const std::function<void(QWidget *)> &opener, const QString &caption);

    QLabel *m_panels[5];
    std::unique_ptr<rp::reestr::RegisterColumnIndex> m_columns;
    FillGuard *m_fill = nullptr;
    bool m_remontEnabled = false;
    bool m_adding = false; // the intake window is open
    bool m_stuckOnly = false;
    bool m_clientChanged = false;
    bool m_focused = false;
    // The hovered cell of column "o" and the region of the mouse in it.
    int m_hoverRow = -1;
    int m_hoverRegion = 0;
};
