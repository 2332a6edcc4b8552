#pragma once

// What the register's tests share: the fixture's point (OPERATE 7001-7020 of
// tests/fixtures/data.sql) played as the logged-in user, a scratch place for
// the user's settings, and reading a result as its order numbers.

#include "db/connection.h"
#include "grid/memorygrid.h"
#include "register/registersearch.h"
#include "session/windowlinks.h"
#include "session/dictionaries.h"
#include "session/usercontext.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDate>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace rp::test {

// The point "Сервіс-Тест Поділ" (CLIENT 31, NACINKA 20) and its user REESTR,
// whose name holds an apostrophe.
inline void playRegisterPoint(const QString &accessLevel = QStringLiteral("2"))
{
    UserContext &uc = userContext();
    uc = UserContext();
    uc.LOGIN = QStringLiteral("REESTR");
    uc.ID = QStringLiteral("6");
    uc.ACCESS_LEVEL = accessLevel;
    uc.FIO = QStringLiteral("Дем'янчук Ольга Петрівна");
    uc.CLIENT_COD = QStringLiteral("31");
    uc.NAME = QStringLiteral("Сервіс-Тест Поділ");
    uc.DB_NAME = QStringLiteral("Київ");
    uc.NACINKA = 20;
}

// The user's settings in a folder of the test's own.
class ScratchSettings
{
public:
    ScratchSettings()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// The order numbers of the table's rows, in order.
inline QList<int> orderNumbers(grid::TMemoryGrid &table)
{
    QList<int> out;
    for (int r = 0; r < table.RowCount(); ++r)
        out << table.ValueByName(QStringLiteral("n_nakl"), r)->AsInteger();
    return out;
}

// The fixture's period 01.03.2026 - 10.03.2026.
inline const QDate kFirstDay(2026, 3, 1);
inline const QDate kLastDay(2026, 3, 10);

// The point's handed-out intakes and the invoice of the centre they came
// back on, there while a suite runs: a list in the data script would upset
// the suites that count lists and their lines.
//   7012  112  handed out, manufacturer's warranty, paid 200
//   7014  114  handed out, not under warranty, nothing to pay
//   7017  116  the device of 7001 taken in again and handed out, paid 150
class HandedOutRows
{
public:
    HandedOutRows()
    {
        remove();
        const QString intake = QStringLiteral(
            "insert into operate (id, data, opercode, n_nakl, tovar_cod, ime, serial, client_name, is_gar, out_gar, state, "
            "is_execr, is_execv, is_proplat, region_user_out, sumav, prychyna, priyom_codr, datar, datar2, datav, data2v, "
            "data2v_region, comment4, region_user_in) values (:id, :data, 1, :n, :model, :ime, :serial, "
            "'Сервіс-Тест Поділ', :gar, 0, 2, 1, 1, 1, 6, :sumav, :pr, 3, :datar, :datar2, :datav, :data2v, :data2v, "
            ":comment4, 6)");
        const QDateTime at(QDate(2026, 3, 3), QTime(9, 0));
        auto add = [&](int id, const QDateTime &data, int n, int model, const QString &ime, int gar, double sumav,
                       int pr, const QString &client) {
            QVariantMap v;
            v[QStringLiteral("id")] = id;
            v[QStringLiteral("data")] = data;
            v[QStringLiteral("n")] = n;
            v[QStringLiteral("model")] = model;
            v[QStringLiteral("ime")] = ime;
            v[QStringLiteral("serial")] = QStringLiteral("SN-%1").arg(n);
            v[QStringLiteral("gar")] = gar;
            v[QStringLiteral("sumav")] = sumav;
            v[QStringLiteral("pr")] = pr;
            v[QStringLiteral("datar")] = data.addDays(1);
            v[QStringLiteral("datar2")] = data.addDays(2);
            v[QStringLiteral("datav")] = data.addDays(3);
            v[QStringLiteral("data2v")] = data.addDays(4);
            v[QStringLiteral("comment4")] = QString(QStringLiteral("client=") + client);
            adminExec(intake, v);
        };
        add(7012, at, 112, 3, QStringLiteral("490154203237625"), 2, 200, 1, QStringLiteral("Гнатюк Роман"));
        add(7014, at.addSecs(7200), 114, 5, QStringLiteral("490154203237641"), 0, 0, 0, QStringLiteral("Марченко Юрій"));
        add(7017, QDateTime(QDate(2026, 3, 20), QTime(9, 0)), 116, 1, QStringLiteral("490154203237518"), 0, 150, 2,
            QStringLiteral("Дем'янчук Остап Іванович"));
        adminExec(QStringLiteral("insert into operate (id, relcod, data, opercode, n_nakl, client_name, state, is_execr, "
                                 "is_execv, suma, optype, region_user_in, owner_list, edit_owner) values (7030, 0, "
                                 "'2026-03-06 08:00:00', 6, 901, 'Сервіс-Тест Поділ', 0, 1, 1, 350, 0, 0, '1', 1)"));
        const QString line = QStringLiteral("insert into rahunok_detal (id, tovar_name, od_vym, kilkist, cina, n_nakl, "
                                            "relcod, data) values (:id, '', 'шт.', 1, :cina, :n, 7030, "
                                            "'2026-03-06 08:00:00')");
        const int lines[3][3] = {{7001, 200, 112}, {7002, 0, 114}, {7003, 150, 116}};
        for (const auto &l : lines)
            adminExec(line, {{QStringLiteral("id"), l[0]}, {QStringLiteral("cina"), l[1]}, {QStringLiteral("n"), l[2]}});
    }
    ~HandedOutRows() { remove(); }
    HandedOutRows(const HandedOutRows &) = delete;
    HandedOutRows &operator=(const HandedOutRows &) = delete;

private:
    static void remove()
    {
        adminExec(QStringLiteral("delete from rahunok_detal where id in (7001, 7002, 7003)"));
        adminExec(QStringLiteral("delete from operate where id in (7012, 7014, 7017, 7030)"));
    }
};

// The fixture's rows the tests change, as the data script leaves them.
inline void restoreApprovalRows()
{
    adminExec(QStringLiteral("update operate set is_execr = 2, commentr = 'Розбитий дисплей, корпус ''як новий''' where id = 7005"));
    adminExec(QStringLiteral("update operate set is_execr = 2, commentr = null where id = 7018"));
    adminExec(QStringLiteral("update operate set is_execr = 2, commentr = 'Перша лінія' where id = 7019"));
}

// A register's result without its window: the rows of a search and the
// selected one, offered as the register offers them.
class SearchedRows : public session::RegisterLink
{
public:
    explicit SearchedRows(const reestr::SearchRequest &request)
    {
        for (const reestr::RegisterColumn &c : reestr::registerColumns())
            table.Columns().Add(c.name, c.type);
        reestr::RegisterFill fill(table);
        fill.Nacinka = userContext().NACINKA;
        fill.Run(request, userContext().CLIENT_COD);
    }
    static reestr::SearchRequest number(int n)
    {
        reestr::SearchRequest r;
        r.kind = reestr::SearchKind::Number;
        r.text = QString::number(n);
        return r;
    }
    bool select(int number)
    {
        row = table.Columns().ColumnByName(QStringLiteral("n_nakl"))->Locate(number);
        return row >= 0;
    }

    grid::TValue *ValueByName(const QString &column) override { return table.ValueByName(column, row); }
    bool HasSelection() const override { return row >= 0 && row < table.RowCount(); }
    void SearchByNumber(const QString &) override {}
    void RepaintRows() override {}
    void EnableAdd() override {}

    grid::TMemoryGrid table;
    int row = 0;
};

} // namespace rp::test
