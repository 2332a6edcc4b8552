#pragma once

// How a register row shows an operation's progress: the stage icons of
// column "o" and their hover images, the font styles and the coloured text
// pieces of the number, period, issue amount, status and reasons.

#include "register/registersearch.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>

namespace rp::reestr {

// The register's image list, 16 by 16 with a transparent background,
// indexed as the rules name them (0 is empty).
enum RegisterImage {
    imgTick = 1,        // blue tick: that stage is finished
    imgIntakeHover = 2, // green rounded square
    imgRepairHover = 3, // teal rounded square
    imgIssueHover = 4,  // yellow rounded square
    imgIntake = 5,      // green ball
    imgRepair = 6,      // teal ball
    imgIssue = 7,       // yellow ball
};
const QList<QPixmap> &registerImages();

// An image in one of the three stage slots of an "o" cell (slot 1 at the
// left edge, slot 2 at 10 pixels, slot 3 at 20), in drawing order.
struct SlotImage
{
    int image;
    int slot;
    bool operator==(const SlotImage &) const = default;
};
inline int slotOffset(int slot)
{
    return (slot - 1) * 10;
}

// S = state, R = is_execr, V = is_execv.
QList<SlotImage> stageImages(int state, int isExecr, int isExecv);
// Hover regions of the mouse's x from the cell's left edge: A (1) is
// 0 < dx < 10, B (2) 10 < dx < 26, C (3) dx > 26; 0, 10 and 26 lie in none.
int hoverRegion(int dx);
QList<SlotImage> hoverImages(int state, int isExecr, int isExecv, int region);

// The colours of the pieces.
namespace colors {
inline const QColor Black(0, 0, 0);
inline const QColor Maroon(128, 0, 0);
inline const QColor Blue(0, 0, 255);
inline const QColor Navy(0, 0, 128);
inline const QColor Green(0, 128, 0);
inline const QColor Red(255, 0, 0);
inline const QColor DarkGreen(0, 79, 39);
// The background of a row past its stage's norm.
inline const QColor Overdue(255, 232, 214);
}

// A piece of a cell's text in its colour.
struct Piece
{
    QString text;
    QColor color;
    bool operator==(const Piece &) const = default;
};

// The rules read a register row through this.
class RegisterRowReader
{
public:
    RegisterRowReader(grid::TMemoryGrid &table, const RegisterColumnIndex &columns, int row)
        : m_table(table), m_columns(columns), m_row(row)
    {
    }
    // A row of the table: the empty line of an empty register shows nothing.
    bool valid() const;
    const RegisterColumnIndex &columns() const { return m_columns; }
    int integer(int column) const;
    double date(int serialColumn) const; // 0 when empty
    QString text(int column) const;
    bool tableHasRows() const;

private:
    grid::TMemoryGrid &m_table;
    const RegisterColumnIndex &m_columns;
    int m_row;
};

// The rules below do nothing for a row that is not valid.

// The font style of a cell of `column` (bold, underline, italic, strike-out).
void applyStyle(const QString &column, const RegisterRowReader &row, QFont &font);

// The pieces of a cell; empty when the cell shows its own text.
// `showAmount` is CheckBox1 ("Вартість на погодження").
QList<Piece> cellPieces(const QString &column, const RegisterRowReader &row, bool showAmount);

// Whole days from one date-time to another, truncated toward zero.
int wholeDays(double from, double to);

} // namespace rp::reestr
