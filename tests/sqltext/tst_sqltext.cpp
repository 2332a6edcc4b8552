// No statement text is ever built from a value: every value goes to the
// server bound as a parameter. The scanner's rules on small sources first,
// then the whole tree (or the one RP_SQLTEXT_ROOT names).

#include "tests/sqltext/sqltextscan.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Constants as a header of the program declares them: a constant, a table
// of fixed condition lines and a function that returns one of fixed texts.
const QString kHeader = uR"(
#pragma once
inline const QString kWhereId = QStringLiteral("where id = :id");
struct Filter { QString item; QString condition; };
inline const QList<Filter> &filters()
{
    static const QList<Filter> f{
        {QStringLiteral("ремонт"), QStringLiteral("and o.state = 1")},
        {QStringLiteral("Видані"), QStringLiteral("and o.region_user_out>0")},
    };
    return f;
}
inline QString orderOf(int column)
{
    switch (column) {
    case 1: return QStringLiteral("order by o.n_nakl");
    default: return {};
    }
}
)"_s;

// Reduces hits to their joined tokens, in the order scan() returned them, so a row's expected list
// compares without file or line.
QStringList values(const QList<sqltext::Hit> &hits)
{
    QStringList v;
    for (const sqltext::Hit &h : hits)
        v << h.value;
    return v;
}

} // namespace

class TstSqlText : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a snippet and the exact list of values the scanner must report for it, in order;
    // an empty list means the snippet joins only literals and constants.
    void rules_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("joined"); // the values the scanner must name

        // Values joined to a statement text.
        QTest::newRow("+ a variable") << u"q.setSql(u\"select * from operate where id = \"_s + id);"_s << QStringList{u"id"_s};
        // The statement begins in capitals and sits between two literals, so only name is
        // reported, not the closing literal.
        QTest::newRow("% between literals")
            << u"const QString s = QStringLiteral(\"DELETE FROM t WHERE n = '\") % name % QStringLiteral(\"'\");"_s
            << QStringList{u"name"_s};
        QTest::newRow(".arg()") << u"Query q(u\"select first %1 ime from imetable\"_s.arg(n));"_s << QStringList{u"n"_s};
        // kWhereId is a constant from kHeader, so the first .arg() passes and only the second is
        // named, with its subscript as written.
        QTest::newRow(".arg() after a constant one")
            << u"x(u\"delete from %1 where id in (%2)\"_s.arg(kWhereId).arg(ids[0]));"_s << QStringList{u"ids[0]"_s};
        // sql starts as a statement, so what += adds to it is checked; the literal passes and only
        // the number made from id is named.
        QTest::newRow("+= on a statement")
            << u"QString sql = u\"update operate set\"_s;\nsql += u\" is_execv = 1 where id = \"_s + QString::number(id);"_s
            << QStringList{u"QString::number(id)"_s};
        // lines starts as a list holding a statement, so each item streamed into it counts as
        // joined; kWhereId passes, number does not.
        QTest::newRow("a line streamed into a list of lines")
            << u"QStringList lines{u\"select * from operate o\"_s};\nlines << kWhereId << u\"and o.n_nakl = \"_s + number;"_s
            << QStringList{u"number"_s};
        // The list is joined into sql, so each element is checked; value sits inside the second
        // one.
        QTest::newRow("an element of a joined list")
            << u"const QString sql = QStringList{u\"insert into t (a)\"_s, u\"values ('\"_s + value + u\"')\"_s}.join(u'\\n');"_s
            << QStringList{u"value"_s};
        QTest::newRow("append") << u"QString s(u\"Select x from y where a = \"_s);\ns.append(text);"_s << QStringList{u"text"_s};
        // The literal opens with a line break and spaces before select, and must still count as a
        // statement text.
        QTest::newRow("a statement after a line break")
            << u"auto s = u\"\\n  select id from client where name='\"_s + r.name;"_s << QStringList{u"r.name"_s};
        // Adjacent literals across a line break form one statement text.
        QTest::newRow("adjacent literals") << u"run(\"select a \"\n    \"from t where b = \" + v);"_s << QStringList{u"v"_s};
        // Because one branch is a value, the whole parenthesised expression is the reported token
        // run, not just cond.
        QTest::newRow("one branch a value")
            << u"run(u\"select * from t \"_s + (all ? kWhereId : cond));"_s << QStringList{u"(all ? kWhereId : cond)"_s};
        // kSelect is declared from a statement literal, so it is a statement text itself and
        // filter joined to it is reported.
        QTest::newRow("a named statement joined")
            << u"const QString kSelect = u\"select * from t \"_s;\nQuery q(kSelect + filter);"_s << QStringList{u"filter"_s};
        // A raw literal is read as a statement text too.
        QTest::newRow("a raw literal") << u"run(uR\"(update t set a = )\"_s + a);"_s << QStringList{u"a"_s};
        // where is declared from a literal but later takes id through +=, so it is no constant and
        // is named where it joins the statement; id is not, since the literal behind where is no
        // statement.
        QTest::newRow("a text that takes a value")
            << u"QString where = u\"where a = \"_s;\nwhere += id;\nrun(u\"select * from t \"_s + where);"_s
            << QStringList{u"where"_s};
        // The whole QString::number call is one value, because its argument n * 2 is not a
        // constant.
        QTest::newRow("a number made from a value")
            << u"run(u\"select first \"_s + QString::number(n * 2));"_s << QStringList{u"QString::number(n * 2)"_s};

        // Literals and named constants only.
        QTest::newRow("literal + literal") << u"run(u\"select * \"_s + u\"from client\"_s);"_s << QStringList{};
        // kWhereId comes from kHeader, which rules() adds before this snippet.
        QTest::newRow("a named constant") << u"run(u\"select * from t \"_s + kWhereId);"_s << QStringList{};
        // point is a local const declared from a literal, so it counts as a named constant.
        QTest::newRow("a local constant")
            << u"const QString point = u\"and a = 1\"_s;\nrun(u\"select * from t \"_s % point);"_s << QStringList{};
        // f is bound to filters(), whose table holds only literals, so members reached through
        // value(), first() or a subscript pass, as does orderOf, which returns only literals or an
        // empty value.
        QTest::newRow("a line of a constant table")
            << u"QStringList lines{u\"select * from operate o\"_s};\nconst auto &f = filters();\n"
               "lines << f.value(r.period, f.first()).condition;\nlines << filters()[k].condition << orderOf(c);"_s
            << QStringList{};
        // f ranges over the constant table, so each condition appended is a constant.
        QTest::newRow("each line of a constant table")
            << u"QString sql = u\"select * from operate o where 1=1 \"_s;\nfor (const auto &f : filters())\n    sql += f.condition;"_s
            << QStringList{};
        // Both branches are constants, unlike the row where one branch is a value.
        QTest::newRow("a branch of constants") << u"run(u\"select * from t \"_s + (imei ? u\"a\"_s : kWhereId));"_s << QStringList{};
        // The literal does not begin with a statement word, so joining text to it is not reported.
        QTest::newRow("a value in a bound parameter's text")
            << u"q.bind(u\"client\"_s, u\"%client=\"_s + text + u\"%\"_s);"_s << QStringList{};
        // A literal beginning with update followed by a slash must not be taken as a statement
        // text.
        QTest::newRow("a folder named update") << u"const QString path = u\"update/\"_s + file;"_s << QStringList{};
        // The statement is a whole argument; before + 60 is an addition outside it, so nothing is
        // joined to the statement.
        QTest::newRow("a statement as one argument")
            << u"QCOMPARE(count(u\"select count(*) from t\"_s), before + 60);"_s << QStringList{};
        // Line and block comments are skipped, whatever statements they hold.
        QTest::newRow("a comment") << u"// run(u\"select * from t where a=\"_s + a);\n/* \"delete from t\" + x */"_s
                                   << QStringList{};
        // marks holds only the literal "?", added in a loop, so joining it into the statement is
        // not reported.
        QTest::newRow("a list of marks made in a loop")
            << u"QStringList marks;\nfor (int i = 0; i < kIds; ++i)\n    marks << u\"?\"_s;\n"
               "run(u\"select id from operate where id in (\"_s + marks.join(u',') + u\")\"_s);"_s
            << QStringList{};
        // kAll is built from two constants and so is one itself, and orderOf(2) returns only
        // literals.
        QTest::newRow("a constant built of constants")
            << u"const QString kColumns = u\"select a, b \"_s;\nconst QString kAll = kColumns + kWhereId;\nrun(kAll + orderOf(2));"_s
            << QStringList{};
    }
    // The header goes in first so its constants are known when the snippet is checked.
    void rules()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, joined);
        sqltext::Scanner scanner;
        scanner.add(u"session/tables.h"_s, kHeader);
        scanner.add(u"x/snippet.cpp"_s, source);
        QCOMPARE(values(scanner.scan()), joined);
    }

    void hitNamesFileAndLine()
    {
        sqltext::Scanner scanner;
        scanner.add(u"register/search.cpp"_s, u"void f()\n{\n    Query q(u\"select *\"\n            \" from t where a = \"_s\n            + a);\n}\n"_s);
        const QList<sqltext::Hit> hits = scanner.scan();
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].text(), u"register/search.cpp:5: a"_s);
    }

    // The sources of the tree: outside server/ and tools/gendata, where
    // statements are built on purpose, no statement text takes a value.
    void tree()
    {
        // RP_SQLTEXT_ROOT, when set, takes the place of the source folder compiled in as
        // RP_SOURCE_DIR.
        const QString root = qEnvironmentVariable("RP_SQLTEXT_ROOT", QStringLiteral(RP_SOURCE_DIR));
        sqltext::Scanner scanner;
        const QStringList files = sqltext::Scanner::treeFiles(root);
        // Fewer than 51 files points to a wrong or unreadable root rather than a passing tree; the
        // message names the root.
        QVERIFY2(files.size() > 50, qPrintable(root));
        for (const QString &path : files) {
            QFile f(QDir(root).filePath(path));
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
            // Every file is added before scan(), so a constant declared in one file is known when
            // any other is checked.
            scanner.add(path, QString::fromUtf8(f.readAll()));
        }
        QStringList found;
        for (const sqltext::Hit &h : scanner.scan())
            found << h.text();
        // The failure message lists every hit as file:line: value, one per line.
        QVERIFY2(found.isEmpty(), qPrintable(u"statement texts joined with values:\n"_s + found.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TstSqlText)
#include "tst_sqltext.moc"
