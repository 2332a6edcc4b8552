/*
 * Checks PageBreaker, which places bands of given heights down pages of a fixed body height. It
 * keeps room for a page header and footer, and for a repeated header set through
 * setRepeatedHeader. Each place() call returns the page, the y of the band's top and whether the
 * band opened that page; these are collected as Slots triples and compared with the expected ones.
 * needsNewPageFor answers, for bands already placed, whether a group that must stay together
 * should start a fresh page.
 */
#include "reports/engine/pagebreaker.h"

#include <QTest>

using rp::report::PageBreaker;

// One placed band: page, y, and whether it opened the page.
using Slots = QList<QList<double>>;

class TstPageBreaker : public QObject
{
    Q_OBJECT

private slots:
    void place_data()
    {
        QTest::addColumn<double>("body");
        QTest::addColumn<double>("header");
        QTest::addColumn<double>("footer");
        QTest::addColumn<double>("repeated");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<Slots>("expected");

        // Pages count from 0, and y is measured from the body top, so a page header of 10 puts the
        // first band at 10.
        QTest::newRow("all on one page") << 100.0 << 0.0 << 0.0 << 0.0 << QList<double>{30, 30, 30}
                                         << Slots{{0, 0, 0}, {0, 30, 0}, {0, 60, 0}};
        // 0.1 + 0.2 style sums must not push an exactly fitting band away.
        QTest::newRow("exact fit stays") << 0.3 << 0.0 << 0.0 << 0.0 << QList<double>{0.1, 0.2}
                                         << Slots{{0, 0, 0}, {0, 0.1, 0}};
        // The third band would span 80 to 120 in a body of 100, so it opens page 1 at y 0 with the
        // flag set.
        QTest::newRow("overflow opens page 2") << 100.0 << 0.0 << 0.0 << 0.0 << QList<double>{40, 40, 40}
                                               << Slots{{0, 0, 0}, {0, 40, 0}, {1, 0, 1}};
        // Room is 100-10-10 = 80: two bands of 40 fill it, and the third starts page 1 under the
        // header at 10.
        QTest::newRow("header and footer take room") << 100.0 << 10.0 << 10.0 << 0.0 << QList<double>{40, 40, 40}
                                                     << Slots{{0, 10, 0}, {0, 50, 0}, {1, 10, 1}};
        // On page 0 the band starts at 10, so the repeated header counts only on pages opened by
        // an overflow, where the band starts at 10+8 = 18.
        QTest::newRow("repeated header below page header") << 100.0 << 10.0 << 0.0 << 8.0 << QList<double>{45, 45, 45}
                                                           << Slots{{0, 10, 0}, {0, 55, 0}, {1, 18, 1}};
        // The 150 band gets page 1 to itself and overflows it, so the next 20 opens page 2 rather
        // than following it.
        QTest::newRow("band taller than a page gets one") << 100.0 << 0.0 << 0.0 << 0.0 << QList<double>{20, 150, 20}
                                                          << Slots{{0, 0, 0}, {1, 0, 1}, {2, 0, 1}};
        // The first band on an empty page is never moved, even when it is taller than the body,
        // and its flag stays 0.
        QTest::newRow("tall first band stays on page 1") << 100.0 << 0.0 << 0.0 << 0.0 << QList<double>{150, 10}
                                                         << Slots{{0, 0, 0}, {1, 0, 1}};
        // Once the page is exactly full, bands of height 0 stay on it at y 10.
        QTest::newRow("zero-height bands never turn pages") << 10.0 << 0.0 << 0.0 << 0.0 << QList<double>{10, 0, 0}
                                                            << Slots{{0, 0, 0}, {0, 10, 0}, {0, 10, 0}};
    }

    void place()
    {
        QFETCH(double, body);
        QFETCH(double, header);
        QFETCH(double, footer);
        QFETCH(double, repeated);
        QFETCH(QList<double>, heights);
        QFETCH(Slots, expected);

        // Body, header and footer heights are passed in that order.
        PageBreaker b({body, header, footer});
        b.setRepeatedHeader(repeated);
        Slots got;
        for (double h : heights) {
            const auto s = b.place(h);
            // Each slot is stored as three doubles so that one Slots column can hold every case.
            got.append({double(s.page), s.y, s.newPage ? 1.0 : 0.0});
        }
        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i][0], expected[i][0]);
            // y is compared within a tolerance because of the 0.1+0.2 case; page and flag must
            // match exactly.
            QVERIFY2(qAbs(got[i][1] - expected[i][1]) < 1e-9, qPrintable(QString::number(got[i][1])));
            QCOMPARE(got[i][2], expected[i][2]);
        }
    }

    // Bands that stay together: a new page only when it helps.
    void needsNewPageFor_data()
    {
        QTest::addColumn<QList<double>>("placed"); // bands already on the page
        QTest::addColumn<double>("repeated");
        QTest::addColumn<double>("group");
        QTest::addColumn<bool>("newPage");

        // Body 100, page header 10, footer 10: 80 for bands.
        QTest::newRow("fits in the room left") << QList<double>{20} << 0.0 << 50.0 << false;
        // 40 placed leaves 40, too little for 50, while a fresh page's 80 holds it.
        QTest::newRow("does not fit, a fresh page holds it") << QList<double>{40} << 0.0 << 50.0 << true;
        // 30 placed leaves exactly 50, which is enough.
        QTest::newRow("exactly the room left") << QList<double>{30} << 0.0 << 50.0 << false;
        // On an empty page a new page gains nothing, even though 90 exceeds the 80 available.
        QTest::newRow("nothing on the page yet") << QList<double>{} << 0.0 << 90.0 << false;
        // 85 exceeds even a fresh page, so the group flows on from where it is.
        QTest::newRow("taller than a fresh page: flows on") << QList<double>{10} << 0.0 << 85.0 << false;
        // A fresh page would hold 80-35 = 45, still less than 50, so turning does not help.
        QTest::newRow("the repeated header leaves too little") << QList<double>{40} << 35.0 << 50.0 << false;
        // A fresh page holds 80-20 = 60, enough for 50, while the current page has only 40.
        QTest::newRow("the repeated header leaves enough") << QList<double>{40} << 20.0 << 50.0 << true;
    }

    void needsNewPageFor()
    {
        QFETCH(QList<double>, placed);
        QFETCH(double, repeated);
        QFETCH(double, group);
        QFETCH(bool, newPage);
        PageBreaker b({100, 10, 10});
        for (double h : placed)
            b.place(h);
        // Set after placing, so it affects only the page the group would start.
        b.setRepeatedHeader(repeated);
        QCOMPARE(b.needsNewPageFor(group), newPage);
    }

    void footerSitsAboveBottomMargin()
    {
        PageBreaker b({277, 12, 6});
        // footerY is body minus footer: 277-6 = 271. room also subtracts the header: 277-12-6 =
        // 259.
        QCOMPARE(b.footerY(), 271.0);
        QCOMPARE(b.room(), 277.0 - 12 - 6);
    }
};

QTEST_APPLESS_MAIN(TstPageBreaker)
#include "tst_pagebreaker.moc"
