#pragma once

// What the counter's tests share: a user logged in as the login does it, the
// register as the counter windows see it (its number search on the real
// server), operations and invoices written as the owner, and keys typed the
// way a clerk and a scanner type them.

#include "grid/memorygrid.h"
#include "reports/engine/preparedreport.h"
#include "session/windowlinks.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>

class QWidget;

namespace rp::counter::test {

// The rows a suite writes (operations, invoice lines, prefixes, control
// rows) are removed when it ends, so the suites after it find the baseline.
class RowsOfThisRun
{
public:
    RowsOfThisRun();
    ~RowsOfThisRun();

private:
    QList<std::pair<QString, qint64>> m_before; // table, its largest id
};

// The user context and the dictionaries of an account, as after its login.
void loginAs(const QString &login, const QString &password);

// The register of operations as the counter windows reach it: the register
// table with its columns, filled by its number search (every value bound),
// the selected operation on row 0.
class TestRegister : public session::RegisterLink
{
public:
    TestRegister();
    ~TestRegister() override;

    grid::TValue *ValueByName(const QString &column) override;
    bool HasSelection() const override;
    void SearchByNumber(const QString &number) override;
    void RepaintRows() override { ++repaints; }
    void EnableAdd() override { ++enables; }

    grid::TMemoryGrid table;
    QStringList searches;
    int repaints = 0;
    int enables = 0;
};

// An intake operation written as the owner.
struct Operation
{
    qint64 number = 0; // 0: a fresh number
    QString imei{};
    QString serial{};
    QString point{};     // empty: the test user's point
    qint64 model = 1;
    int state = 0;
    int isExecr = 0;
    int isExecv = 0;
    int isGar = 0;
    int isProplat = 0;
    qint64 priyomCodr = 0;
    qint64 regionUserOut = 0;
    double sumav = 0;
    double suma2 = 0;
    QDateTime data{};     // invalid: now
    QVariant issueDate{}; // DATA2V_REGION; invalid: the column's default
    QString comment{};
    QString comment2{};
    QString comment3{};
    QString comment4{};
    QString commentR{};
    QString comment2R{};
    QString msn{};
};
struct Stored
{
    qint64 id;
    qint64 number;
};
Stored insertOperation(const Operation &op);

// An invoice (a list not made by a point user) with a line for each order.
qint64 insertInvoice(const QList<qint64> &orders, bool confirmed);

// A number from the intake sequence, taken by the owner.
qint64 freshNumber();
// A 15-digit IMEI that no test has used, beginning with prefix, with a
// right check digit.
QString freshImei(const QString &prefix);

// Every column of an OPERATE row, by upper-case name.
QVariantMap operationRow(qint64 id);
qint64 operationCount(const QString &countStatement, const QVariantMap &binds = {});

// The previews the windows show, recorded instead of opened.
class Previews
{
public:
    Previews();
    ~Previews();
    void reset();
    report::PreparedReport shown; // the last one
    int count = 0;
};

// Shows a window and makes it the active one, as the user sees it.
void showActive(QWidget *window);

// Opens a window (the edit or the issue) on the register's operation of a
// number, as the register's menu does; nullptr when the window refuses.
template <class Window>
std::unique_ptr<Window> openSelected(TestRegister &reg, qint64 number)
{
    reg.SearchByNumber(QString::number(number));
    auto w = std::make_unique<Window>();
    if (!w->Open())
        return nullptr;
    showActive(w.get());
    return w;
}

// Keys as a clerk types them: text character by character (Cyrillic too)
// into the focused widget, and single keys.
void typeText(const QString &text);
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Puts the focus into a widget and types text there.
void typeInto(QWidget *widget, const QString &text);

} // namespace rp::counter::test
