#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace rp::grid {
class TMemoryGrid;
}

// The parts portal's search and its order list, away from the window.
namespace rp::reports {

// The search: parts whose name or part number is like "%" + text + "%".
// The text is bound; "%" and "_" typed stay wildcards, a quote is text.
const QString &partsStatement();

// The bound pattern, or nothing when the text cannot match any part: a
// character the catalogue's code page lacks, or more characters than a name
// holds. Runs of "%" are one "%", as LIKE reads them.
std::optional<QString> partsPattern(const QString &text);

// Empties the table (texts "id", "part", "name") and fills it with the
// parts found.
void searchParts(const QString &text, grid::TMemoryGrid &table);

// A typed quantity: a whole number above 0, or nothing.
std::optional<int> parseQuantity(const QString &text);

// The order being gathered, kept on this workstation between sessions: the
// user's data folder, one file per login and database.
struct OrderLine
{
    QString id;
    QString part;
    QString name;
    int kilkist = 1;
    bool operator==(const OrderLine &) const = default;
};

struct PartsOrder
{
    QList<OrderLine> lines;
    QString notes;
};

QString partsOrderFile();
// Writes the order (replacing the file whole); throws rp::Error naming the
// file when it cannot be written.
void savePartsOrder(const PartsOrder &order);
// The kept order; empty when there is none or it cannot be read.
PartsOrder loadPartsOrder();

} // namespace rp::reports
