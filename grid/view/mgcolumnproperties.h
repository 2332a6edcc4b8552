#pragma once

// "Редактор колонки": every display property of one column of a view; "OK"
// applies them all, "Cancel" none. Formula and converter fields are kept as
// text only: this program runs no scripts.

#include <QDialog>
#include <QHash>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;

namespace rp::grid {

class TMGColumn;
class TMGView;

// Renames a view column and the data column it shows (in every table of a
// tree). Refused (false, with "Така колонка вже є або таку назву дати
// неможливо") for a blank name or one another column of the view or its
// data already has; a change of letter case of the own name is allowed.
bool MGRenameColumn(TMGView &view, TMGColumn &column, const QString &name, QWidget *parent);

class TMGColumnPropertiesForm : public QDialog
{
    Q_OBJECT

public:
    TMGColumnPropertiesForm(TMGColumn *column, TMGView *view, bool admin, QWidget *parent = nullptr);

    // Applies every field to the column; false (with a message, nothing
    // applied) when a field cannot be taken.
    bool Apply();
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *colorEdit(const QString &name, const QColor &color);
    // The edit with a swatch of its colour beside it.
    QLayout *colorRow(QLineEdit *edit);
    void showColor(QLineEdit *edit, const QColor &color);
    void typeChanged();

    TMGColumn *m_column;
    TMGView *m_view;
    bool m_admin;
    QString m_formula; // as found, so that only a change is applied
    QHash<QLineEdit *, QLabel *> m_swatches;

    QLineEdit *e_name;
    QLineEdit *e_caption;
    QComboBox *cb_type;
    QLineEdit *e_mask;
    QComboBox *cb_align;
    QLineEdit *e_width;
    QLineEdit *e_color;
    QLineEdit *e_pos_color;
    QLineEdit *e_neg_color;
    QCheckBox *chb_readonly;
    QCheckBox *chb_button;
    QCheckBox *chb_checkbox;
    QCheckBox *chb_graf;
    QCheckBox *chb_system;
    QCheckBox *chb_keep;
    QCheckBox *chb_visible;
    QCheckBox *chb_datacol;
    QCheckBox *chb_image;
    QCheckBox *chb_tree;
    QCheckBox *chb_autofilter;
    QCheckBox *chb_zero;
    QCheckBox *chb_menu;
    QPlainTextEdit *m_menu;
    QCheckBox *chb_memo;
    QCheckBox *chb_as_text;
    QComboBox *cb_from_display;
    QComboBox *cb_to_display;
    QPlainTextEdit *m_strings;
    QPlainTextEdit *m_formula_edit;
    QGroupBox *gb_groups;
    QCheckBox *chb_grouped;
    QCheckBox *chb_grouped_tree;
    QCheckBox *chb_sumed;
    QComboBox *cb_sumed_mult;
    QCheckBox *chb_sumed_proc;
    QComboBox *cb_sumed_proc_col;
    QCheckBox *chb_sumed_avg;
};

// The tool of the column menu's "Властивості колонки" and the table
// window's "..." button: modal.
void ShowColumnProperties(TMGColumn *column, TMGView *view, bool admin);

} // namespace rp::grid
