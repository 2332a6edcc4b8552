#pragma once

// "Вибір варіанту друку таблиці": how a tree view goes to a spreadsheet.

#include "grid/view/mgexport.h"

#include <QDialog>

class QComboBox;
class QRadioButton;

namespace rp::grid {

class TMGTreePrintDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TMGTreePrintDialog(QWidget *parent = nullptr);

    // The choice as it stands; false (with the message shown) when the
    // level count is no number of at least 1.
    bool Choice(TMGTreePrint &choice);

    // Asks modally; false when cancelled.
    static bool Ask(QWidget *parent, TMGTreePrint &choice);

    void accept() override;

private:
    void updateLevels();

    QRadioButton *rb_all;
    QRadioButton *rb_level;
    QRadioButton *rb_branch;
    QComboBox *cb_levels;
};

} // namespace rp::grid
