#pragma once

// "Редактор таблички": the columns of a view (name, caption, field name,
// visibility, the column window) and, in administrator mode, the view's
// options and column groups. Every change applies to the view at once.

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace rp::grid {

class TMGColumn;
class TMGView;

// Shows the columns of a column group and hides the others.
void MGApplyColumnGroup(TMGView &view, int group);

class TMGViewPropertiesForm : public QDialog
{
    Q_OBJECT

public:
    TMGViewPropertiesForm(TMGView *view, bool admin, QWidget *parent = nullptr);

    // The list of columns (a grid view of its own).
    TMGView *List() const { return g_columns; }
    // The view column of a list row (grid row, from 1).
    TMGColumn *ColumnOfRow(int row) const { return m_rows.value(row - 1); }
    // Fills the list from the view again.
    void Reload();

    // "Нова колонка" (Ctrl+N) and "Видалити колонку" (Ctrl+Delete).
    void NewColumn();
    void DeleteColumn();
    QPushButton *NewColumnButton() const { return b_new_column; }
    QPushButton *DeleteColumnButton() const { return b_delete_column; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void edited(int dataCol, int dataRow);
    void updateButtons();
    void loadOptions();
    void loadGroups();
    void newGroup();
    void deleteGroup();
    void groupChosen(int row);

    TMGView *m_view;
    bool m_admin;
    QList<TMGColumn *> m_rows;
    bool m_loading = false;
    TMGView *g_columns;
    QPushButton *b_new_column;
    QPushButton *b_delete_column;
    QLabel *l_count;
    QCheckBox *chb_sort;
    QCheckBox *chb_filter;
    QCheckBox *chb_add_rows;
    QCheckBox *chb_add_cols;
    QCheckBox *chb_delete_rows;
    QCheckBox *chb_edit;
    QCheckBox *chb_groups;
    QComboBox *cb_tree_main;
    QCheckBox *chb_make_tree;
    QListWidget *lb_groups;
    QPushButton *b_new_group;
    QPushButton *b_delete_group;
};

// The tool of the "property" command and Ctrl+E: modal, in administrator
// mode when "admin.true" is there now.
void ShowViewProperties(TMGView *view);

} // namespace rp::grid
