#pragma once

#include "grid/value.h"

#include <QString>

#include <functional>

class QWidget;

namespace rp::session {

// What the register of operations offers the windows it opens (intake, intake
// edit, issue, cost approval): they reach the register only through here,
// never through its widgets or its folder.
class RegisterLink
{
public:
    virtual ~RegisterLink() = default;

    // The selected operation: the cell of the register's row under the grid
    // cursor, by the register's column name ("id", "n_nakl", "imei" …); the
    // dummy value when the register has no row or no such column.
    virtual grid::TValue *ValueByName(const QString &column) = 0;
    // Whether the register has a row under its cursor.
    virtual bool HasSelection() const = 0;
    // Runs the register's search by order number, as if it was typed there.
    virtual void SearchByNumber(const QString &number) = 0;
    // Repaints the register's grid (after a change the windows made to its rows).
    virtual void RepaintRows() = 0;
    // Makes "Добавити" usable again (the intake window disables it while open).
    virtual void EnableAdd() = 0;
};

// The links between windows of different folders. The main window fills
// them at start, like the grid view's tool registry; a window uses what is
// set and tells the user when something is not there.
struct WindowLinks
{
    // The open register window, or nullptr (set and cleared by the register).
    RegisterLink *Register = nullptr;
    // The counter's windows, opened modally by the register: the intake
    // ("Добавити"), the intake edit ("Відкрити прийом") and the issue
    // ("Відкрити видачу"); the last two read the selected operation.
    std::function<void(QWidget *parent)> ShowIntake;
    std::function<void(QWidget *parent)> ShowIntakeEdit;
    std::function<void(QWidget *parent)> ShowIssue;
    // Opens the documents window for an order number (the issue window's
    // "Документ").
    std::function<void(QWidget *parent, const QString &orderNumber)> ShowDocuments;
};

WindowLinks &windowLinks();

// The selected operation's cell, or the dummy value when no register is open.
grid::TValue *selectedOperation(const QString &column);

} // namespace rp::session
