#pragma once

// What the tests of the grid tools share: the fixture view, the readers of
// the files they write (Debian's Python modules) and answering a modal window.

#include "grid/view/mgview.h"
#include "platform/dayserial.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace rp::test {

using namespace rp::grid;

// A list window's view with every kind of column: text (with an apostrophe,
// Cyrillic, XML's own characters, two lines), a right-aligned text, an
// integer, a float shown through a mask, a boolean, dates with and without a
// time and the zero date, a 19-digit Int64, a "*"-masked text and a hidden
// key; the fifth row is filtered out.
inline std::unique_ptr<TMGView> makeFixtureView()
{
    using namespace Qt::StringLiterals;
    auto view = std::make_unique<TMGView>();
    view->setObjectName(u"View"_s);
    view->Columns().Add(u"name"_s, u"Назва"_s, vtString, 140);
    view->Columns().Add(u"code"_s, u"Шифр"_s, vtString, 56)->SetAlignment(taRightJustify);
    view->Columns().Add(u"qty"_s, u"Кількість"_s, vtInteger, 70);
    view->Columns().Add(u"price"_s, u"Ціна"_s, vtFloat, 84)->SetMask(u"%10.2n"_s);
    view->Columns().Add(u"paid"_s, u"Оплачено"_s, vtBoolean, 49);
    view->Columns().Add(u"when"_s, u"Дата"_s, vtDate, 120);
    view->Columns().Add(u"imei"_s, u"Код"_s, vtInt64, 140);
    view->Columns().Add(u"pin"_s, u"PIN"_s, vtString, 42)->SetMask(u"*"_s);
    view->Columns().Add(u"id"_s, u"id"_s, vtInteger)->SetVisible(false);
    view->SetAutoFilter(true);
    view->Loaded();
    struct Row
    {
        QString name, code;
        int qty;
        double price;
        bool paid;
        QDateTime when;
        qint64 imei;
        QString pin;
    };
    const QList<Row> rows = {
        {u"O'Neil"_s, u"A1"_s, 3, 1234.5, true, QDateTime(QDate(2024, 3, 5), QTime(14, 20, 7)), 1234567890123456789LL,
         u"1234"_s},
        {u"Дем'янчук Ґїє"_s, u"Б-2"_s, 0, 0.1234567, false, QDateTime(QDate(2024, 3, 6), QTime(0, 0)), 42, u"77"_s},
        {u"<&>"_s, QString(), -5, 0, false, QDateTime(), 0, QString()},
        {u"Рядок 1\nРядок 2"_s, u"C"_s, 10, 2.5, true, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), -9, u"x"_s},
        {u"Відфільтрований"_s, u"F"_s, 1, 1, true, QDateTime(QDate(2024, 1, 1), QTime(0, 0)), 1, u"f"_s},
    };
    TMemoryGrid &d = view->Data();
    d.SetRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const Row &x = rows[r];
        d.ValueByName(u"name"_s, r)->SetAsString(x.name);
        d.ValueByName(u"code"_s, r)->SetAsString(x.code);
        d.ValueByName(u"qty"_s, r)->SetAsInteger(x.qty);
        d.ValueByName(u"price"_s, r)->SetAsFloat(x.price);
        d.ValueByName(u"paid"_s, r)->SetAsBoolean(x.paid);
        d.ValueByName(u"when"_s, r)->SetAsDate(x.when.isValid() ? toDaySerial(x.when) : 0.0);
        d.ValueByName(u"imei"_s, r)->SetAsInt64(x.imei);
        d.ValueByName(u"pin"_s, r)->SetAsString(x.pin);
        d.ValueByName(u"id"_s, r)->SetAsInteger(r + 1);
    }
    view->RefreshData();
    view->Columns().ColumnByName(u"id"_s)->SetFilter({u"<>5"_s});
    view->Refilter();
    view->resize(760, 200);
    return view;
}

// Runs a Python script with Debian's modules; what it prints is JSON.
inline QJsonValue runPython(const QString &script, const QStringList &args = {})
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning().noquote() << QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("{\"v\":") + p.readAllStandardOutput() + "}", &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << error.errorString();
    return doc.object().value(QStringLiteral("v"));
}

// Runs `act` on the modal window of type W once it is shown (while the code
// under test waits in its exec()).
template<typename W>
void onModal(std::function<void(W *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        if (auto *w = qobject_cast<W *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(w);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Types text one character at a time (Cyrillic included) into the widget
// that has the focus, as a keyboard would.
inline void typeText(QWidget *w, const QString &text)
{
    for (QChar ch : text) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

} // namespace rp::test
