// The road of one device through the program, as a point and the service
// centre walk it on one day: the real main window and its child windows,
// offscreen, against the test run's servers. The clerk logs in, takes the
// phone in by keyboard, prints the receipt, sends the phone on a shipment
// list; the centre takes it into repair and proposes a cost, which the point
// approves; the centre finishes the repair and sends the phone back on an
// invoice, whose receipt the point confirms; the phone is handed out against
// its receipt, paid, and put on a financial report that the centre pays; the
// statistics show the point's fee. Each step is held to exactly the rows it
// should change: every table the program and the centre write is read as the
// owner before and after it.

#include "app/loginform.h"
#include "app/mainform.h"
#include "counter/priyomf.h"
#include "counter/updateprf.h"
#include "counter/vydachaf.h"
#include "db/connection.h"
#include "grid/addfields.h"
#include "grid/memorygrid.h"
#include "grid/view/mgtools.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "lists/newspisokform.h"
#include "lists/spisokform.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "register/pogodform.h"
#include "register/reestrform.h"
#include "register/registerdraw.h"
#include "register/repairwindows.h"
#include "reports/archive.h"
#include "reports/engine/pagepainter.h"
#include "reports/windows/statf.h"
#include "session/usercontext.h"
#include "tests/counter/counterfixture.h"
#include "tests/reportengine/enginetest.h"
#include "tests/road/dbsnapshot.h"
#include "tests/support/testsupport.h"
#include "tools/rportal-centre/centre.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace rp;
using rp::counter::test::pressKey;
using rp::counter::test::typeInto;
using rp::counter::test::typeText;
using rp::test::Changes;
using rp::test::DbSnapshot;
using rp::test::RowChange;

namespace {

const QString kCustomer = u"Дем'янчук Ігор Петрович"_s;
const QString kPhone = u"067 123-45-67"_s;
const QString kPhone2 = u"050 765-43-21"_s;
const QString kComplaint = u"Не вмикається після падіння"_s;
const QString kWork = u"Заміна дисплейного модуля"_s;
constexpr qint64 kPriceKopecks = 40000; // 400 грн. of work, as the centre asks it
// The point's mark-up is 15 % (tests/support's accounts): the customer pays 460.
constexpr qint64 kToPayKopecks = 46000;

// Acts on a modal window once it is up, and closes it if the action left it
// open (a failed check must not leave the test waiting in its loop).
template <class Window>
void inModal(bool &ran, std::function<void(Window *)> action)
{
    ran = false;
    rp::test::whenModal<Window>([&ran, action](Window *w) {
        ran = true;
        const auto close = qScopeGuard([w] {
            if (w->isVisible())
                w->reject();
        });
        // Keys go to the active window: wait until the modal one is it.
        if (!QTest::qWaitForWindowActive(w))
            qWarning("The modal window did not become active");
        action(w);
    });
}

// The widget's window made active and the focus put in the widget, so that
// typed keys reach it as the clerk's would.
void focusOn(QWidget *widget)
{
    QWidget *window = widget->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("The window did not become active");
    widget->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
}

// The data row of a grid whose column holds a text; -1 when none.
int rowOf(grid::TMGView *view, const QString &column, const QString &text)
{
    for (int r = 0; r < view->Data().RowCount(); ++r)
        if (view->Data().ValueByName(column, r)->AsString() == text)
            return r;
    return -1;
}

QString pdfOf(const report::PreparedReport &shown, const QString &path)
{
    QString error;
    if (!report::PagePainter::exportPdf(shown, path, &error))
        qWarning("%s", qPrintable(error));
    return path;
}

} // namespace

class TstRoad : public QObject
{
    Q_OBJECT

    std::optional<rp::test::NewOperations> m_newRows;
    rp::test::Account m_account;
    qint64 m_pointId = 0;
    QString m_point;
    std::unique_ptr<TMainForm> m_main;
    db::Connection m_centreConnection{u"road-centre"_s};
    std::unique_ptr<centre::Centre> m_centre;
    rp::counter::test::Previews m_previews;
    QTemporaryDir m_dir;
    DbSnapshot m_before;

    // Starts a step: what the database holds now.
    void begin()
    {
        m_before = DbSnapshot::take();
        m_previews.reset();
    }
    // Ends a step: what it changed.
    Changes changes() const { return rp::test::changesBetween(m_before, DbSnapshot::take()); }

    TReestrForm *registerWindow() const { return m_main->findChild<TReestrForm *>(); }
    TSpisokForm *listsWindow() const { return m_main->findChild<TSpisokForm *>(); }

    // Types an order number into the register's number field and presses
    // Enter, as a scanner does; the operation is then the selected one.
    void findInRegister(qint64 number)
    {
        TReestrForm *reg = registerWindow();
        focusOn(reg->e_n_nakl);
        reg->e_n_nakl->selectAll();
        typeText(QString::number(number));
        pressKey(Qt::Key_Return);
        QTRY_VERIFY(!reg->Filling());
        QVERIFY(reg->HasSelection());
        QCOMPARE(reg->ValueByName(u"n_nakl"_s)->AsInt64(), number);
        reg->UpdateMenu();
    }

    // "Додати" of the lists window: the type choice, then the new list, to
    // which an order is added by scanning its number. The list's number.
    qint64 makeList(bool financial, qint64 order)
    {
        TSpisokForm *lists = listsWindow();
        bool chose = false;
        bool filled = false;
        qint64 number = 0;
        inModal<TSpisokTypeForm>(chose, [financial](TSpisokTypeForm *choice) {
            QTest::mouseClick(financial ? choice->Button2 : choice->Button1, Qt::LeftButton);
        });
        inModal<TNewSpisokForm>(filled, [&](TNewSpisokForm *f) {
            number = f->Number();
            QVERIFY(f->VAEdit1->LineEditor()->hasFocus());
            typeText(QString::number(order));
            pressKey(Qt::Key_Return);
            QCOMPARE(f->View->Data().RowCount(), 1);
            QCOMPARE(f->View->Data().ValueByName(u"n_nakl"_s, 0)->AsInt64(), order);
            rp::test::keepPicture(f, financial ? u"road_financial_report"_s : u"road_shipment_list"_s);
            QTest::mouseClick(f->Button1, Qt::LeftButton);
        });
        QTest::mouseClick(lists->Button2, Qt::LeftButton);
        if (!chose || !filled)
            qWarning("The new list window was not shown");
        return number;
    }

    // A list the point saved: its row with its one line, its number taken,
    // nothing else.
    void checkListSaved(const Changes &c, qint64 number, int optype, qint64 order, double total)
    {
        QCOMPARE(c.summary(), (QStringList{u"operate +"_s, u"rahunok_detal +"_s, u"rahunok_nakl_gen +1"_s}));
        const RowChange added = c.of(u"operate"_s, RowChange::Added).first();
        const QVariantMap &list = added.after;
        QCOMPARE(list[u"N_NAKL"_s].toLongLong(), number);
        QCOMPARE(list[u"OPERCODE"_s].toInt(), 6);
        QCOMPARE(list[u"OPTYPE"_s].toInt(), optype);
        QCOMPARE(list[u"IS_EXECR"_s].toInt(), 1);
        QCOMPARE(list[u"IS_EXECV"_s].toInt(), 0);
        QCOMPARE(list[u"REGION_USER_IN"_s].toLongLong(), m_account.id);
        QCOMPARE(list[u"CLIENT_NAME"_s].toString(), m_point);
        QCOMPARE(list[u"SUMA"_s].toDouble(), total);
        const QVariantMap line = c.of(u"rahunok_detal"_s, RowChange::Added).first().after;
        QCOMPARE(line[u"RELCOD"_s].toLongLong(), added.id);
        QCOMPARE(line[u"N_NAKL"_s].toLongLong(), order);
        QCOMPARE(line[u"TOVAR_NAME"_s].toString(), u"Nokia 6300"_s);
        if (total > 0)
            QCOMPARE(line[u"CINA"_s].toDouble(), total);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
        setPauseScale(0);
        m_newRows.emplace();
        m_account = rp::test::makeAccount(u"Пароль-1"_s);
        const QVariantList point = rp::test::adminRows(
                                       u"select c.id, c.name from client c join region_user u on u.client_cod = c.id "
                                       "where u.id = :id"_s,
                                       {{u"id"_s, m_account.id}})
                                       .value(0);
        m_pointId = point.value(0).toLongLong();
        m_point = point.value(1).toString();
        m_centreConnection.open(rp::test::serverHost(), centre::defaultUser(), centre::defaultPassword());
        m_centre = std::make_unique<centre::Centre>(m_centreConnection);
        grid::installGridTools();
    }

    void cleanupTestCase()
    {
        if (m_main)
            m_main->close();
        m_main.reset();
        m_centre.reset();
        m_centreConnection.close();
        m_newRows->drop();
    }

    // The start as the program makes it: the main window, the hidden
    // repair windows, and the login typed into the login window.
    void login()
    {
        rp::test::MessageRecorder messages;
        begin();
        m_main = std::make_unique<TMainForm>();
        reestr::createRepairWindows(m_main.get());
        bool ran = false;
        inModal<TLoginForm>(ran, [this](TLoginForm *login) {
            QVERIFY(login->Edit1->hasFocus());
            typeText(m_account.login);
            pressKey(Qt::Key_Tab);
            typeText(m_account.password);
            pressKey(Qt::Key_Return);
        });
        m_main->resize(1280, 860);
        m_main->show();
        QTRY_VERIFY(m_main->watchdog()->isActive());
        QVERIFY(ran);
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(userContext().NAME, m_point);

        // The login is recorded, nothing else.
        const Changes c = changes();
        QCOMPARE(c.summary(), QStringList{u"mhistory +"_s});
        const QVariantMap history = c.of(u"mhistory"_s, RowChange::Added).first().after;
        QCOMPARE(history[u"LOGIN"_s].toString(), m_account.login);
        QCOMPARE(history[u"IS_OK"_s].toInt(), 1);
        QCOMPARE(history[u"USER_COD"_s].toLongLong(), m_account.id);
    }

    void road()
    {
        QVERIFY(m_main);
        rp::test::MessageRecorder messages;
        auto noMessages = [&messages](const char *step) {
            QVERIFY2(messages.texts().isEmpty(), qPrintable(QString::fromLatin1(step) + u": "_s + messages.texts().join(u'\n')));
        };

        // --- 1. The register's "Добавити": an intake, by keyboard --------------------------
        m_main->findChild<QAction *>(u"mi_reestr"_s)->trigger();
        TReestrForm *reg = registerWindow();
        QVERIFY(reg);
        const QString imei = rp::counter::test::freshImei(u"356789"_s); // Nokia 6300 by its prefix
        begin();
        qint64 order = 0;
        bool ran = false;
        inModal<counter::TPriyomF>(ran, [&](counter::TPriyomF *w) {
            order = w->e_n_nakl->text().toLongLong();
            QVERIFY(order > 0);
            QVERIFY(!reg->SpeedButton1->isEnabled());
            // The IMEI scanned: digits and Enter identify the model.
            QVERIFY(w->e_ime->hasFocus());
            typeText(imei);
            pressKey(Qt::Key_Return);
            QCOMPARE(w->cb_tovar->currentText(), u"Nokia 6300"_s);
            QCOMPARE(w->cb_model->currentText(), u"Nokia"_s);
            QCOMPARE(w->cb_type->currentText(), u"Мобільний телефон"_s);
            QCOMPARE(w->Mark(), counter::ImeiMark::Found);
            // The customer's data and the complaint typed.
            typeInto(w->e_client, kCustomer);
            typeInto(w->e_telefon, kPhone);
            typeInto(w->m_adres, u"м. Київ"_s);
            pressKey(Qt::Key_Return);
            typeText(u"вул. Хрещатик, 1"_s);
            typeInto(w->m_nespravnist, kComplaint);
            // The completeness ticked with the keys: Термінал, then SIM.
            w->clb_complect->setFocus();
            pressKey(Qt::Key_Home);
            pressKey(Qt::Key_Space);
            for (int i = 0; i < 4; ++i)
                pressKey(Qt::Key_Down);
            pressKey(Qt::Key_Space);
            QCOMPARE(w->clb_complect->item(0)->checkState(), Qt::Checked);
            QCOMPARE(w->clb_complect->item(4)->checkState(), Qt::Checked);
            rp::test::keepPicture(w, u"road_intake"_s);
            QTest::mouseClick(w->b_ok, Qt::LeftButton);
            QVERIFY(!w->isVisible());
            QCOMPARE(w->result(), int(QDialog::Accepted));
        });
        QTest::mouseClick(reg->SpeedButton1, Qt::LeftButton);
        QVERIFY(ran);
        noMessages("intake");
        QVERIFY(reg->SpeedButton1->isEnabled());
        {
            const Changes c = changes();
            QCOMPARE(c.summary(), (QStringList{u"operate +"_s, u"priyom_gen +1"_s}));
            const QVariantMap row = c.of(u"operate"_s, RowChange::Added).first().after;
            QCOMPARE(row[u"N_NAKL"_s].toLongLong(), order);
            QCOMPARE(row[u"OPERCODE"_s].toInt(), 1);
            QCOMPARE(row[u"STATE"_s].toInt(), 0);
            QCOMPARE(row[u"IS_EXECR"_s].toInt(), 0);
            QCOMPARE(row[u"IS_GAR"_s].toInt(), 0);
            QCOMPARE(row[u"IME"_s].toString(), imei);
            QCOMPARE(row[u"TOVAR_COD"_s].toInt(), 1);
            QCOMPARE(row[u"CLIENT_NAME"_s].toString(), m_point);
            QCOMPARE(row[u"REGION_USER_IN"_s].toLongLong(), m_account.id);
            QCOMPARE(row[u"REGION_USER_OUT"_s].toInt(), 0);
            QCOMPARE(row[u"COMMENT3"_s].toString(), u"Термінал\r\nSIM"_s);
            QCOMPARE(row[u"COMMENT"_s].toString(), u"RPortal.v3.8"_s);
            grid::TAddFields fields;
            fields.SetText(row[u"COMMENT4"_s].toString());
            QCOMPARE(fields.Values(u"client"_s), kCustomer);
            QCOMPARE(fields.Values(u"telefon"_s), kPhone);
            QCOMPARE(fields.Values(u"adres"_s), u"м. Київ\r\nвул. Хрещатик, 1"_s);
            QCOMPARE(fields.Values(u"nespravnist"_s), kComplaint);
        }

        // --- 2. The receipt: its barcode read back from the printed page -------------------
        QCOMPARE(m_previews.count, 1);
        const QString receipt = pdfOf(m_previews.shown, m_dir.filePath(u"receipt.pdf"_s));
        const QString barcode = report::test::decodeBarcodes(receipt, m_dir.filePath(u"receipt"_s));
        QCOMPARE(barcode, u"CODE-128:"_s + QString::number(order));
        const QString receiptText = report::test::pdfText(receipt).simplified();
        for (const QString &v : {kCustomer, imei, kComplaint, u"Nokia 6300"_s})
            QVERIFY2(receiptText.contains(v), qPrintable(v));
        const ArchivePlace orderPlace{ArchiveKind::Order, userContext().DB_COD, QString::number(order)};
        QCOMPARE(DocumentArchive::documents(orderPlace).size(), 1); // the receipt kept with its order

        // --- 2a. The intake corrected from the register: another phone number ------------
        begin();
        findInRegister(order);
        QVERIFY(reg->mi_priyom->isEnabled());
        inModal<counter::Tupdate_pr_f>(ran, [&](counter::Tupdate_pr_f *w) {
            QCOMPARE(w->e_n_nakl->text(), QString::number(order));
            QCOMPARE(w->e_client->text(), kCustomer);
            QCOMPARE(w->e_telefon->text(), kPhone);
            focusOn(w->e_telefon);
            w->e_telefon->selectAll();
            typeText(kPhone2);
            QTest::mouseClick(w->b_ok, Qt::LeftButton);
            QVERIFY(!w->isVisible());
        });
        reg->mi_priyom->trigger();
        QVERIFY(ran);
        noMessages("intake edit");
        QCOMPARE(m_previews.count, 0);
        {
            const Changes c = changes();
            // The edit writes the sale date as a date: the intake's time of day goes.
            QVERIFY2(c.summary() == QStringList{u"operate: COMMENT4, DATAPRODAG"_s}, qPrintable(c.details()));
            const RowChange &r = c.rows.first();
            QCOMPARE(r.after[u"DATAPRODAG"_s].toDateTime(),
                     QDateTime(r.before[u"DATAPRODAG"_s].toDateTime().date(), QTime(0, 0)));
            grid::TAddFields was, now;
            was.SetText(r.before[u"COMMENT4"_s].toString());
            now.SetText(r.after[u"COMMENT4"_s].toString());
            QCOMPARE(now.Values(u"telefon"_s), kPhone2);
            // Only the phone changed, every other key kept in its place.
            was.SetValues(u"telefon"_s, kPhone2);
            QCOMPARE(now.Text(), was.Text());
        }

        // --- 3. A shipment list: the order scanned, the act printed ------------------------
        m_main->findChild<QAction *>(u"mi_spysky"_s)->trigger();
        QVERIFY(listsWindow());
        begin();
        const qint64 shipment = makeList(false, order);
        noMessages("shipment list");
        checkListSaved(changes(), shipment, 1, order, 0);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_previews.count, 1);
        const QString act = report::test::pdfText(pdfOf(m_previews.shown, m_dir.filePath(u"act.pdf"_s))).simplified();
        for (const QString &v : {QString::number(shipment), QString::number(order), imei, u"Nokia 6300"_s})
            QVERIFY2(act.contains(v), qPrintable(v));
        QVERIFY(DocumentArchive::hasDocuments({ArchiveKind::List, userContext().DB_COD, QString::number(shipment)}));

        // --- 4. The centre takes the phone into repair and proposes a cost ------------------
        begin();
        m_centre->takeIntoRepair(order, false);
        {
            const Changes c = changes();
            QCOMPARE(c.summary(), QStringList{u"operate: DATAR, IS_EXECR, STATE"_s});
            const QVariantMap now = c.rows.first().after;
            QCOMPARE(now[u"STATE"_s].toInt(), 1);
            QCOMPARE(now[u"IS_EXECR"_s].toInt(), 5);
        }
        begin();
        m_centre->proposeCost(order, kWork, kPriceKopecks);
        {
            const Changes c = changes();
            QCOMPARE(c.summary(), QStringList{u"operate: COMMENT4, IS_EXECR"_s});
            const RowChange &r = c.rows.first();
            QCOMPARE(r.after[u"IS_EXECR"_s].toInt(), 2);
            grid::TAddFields was, now;
            was.SetText(r.before[u"COMMENT4"_s].toString());
            now.SetText(r.after[u"COMMENT4"_s].toString());
            QCOMPARE(now.Values(u"worksize"_s), kWork);
            QCOMPARE(now.Values(u"worksize_cina"_s), u"400"_s);
            // The intake's fields are kept, in their places.
            QCOMPARE(now.Text().left(was.Text().size()), was.Text());
        }

        // --- 5. The register shows the amount; the point approves it -----------------------
        begin();
        findInRegister(order);
        {
            grid::TMGView *v = reg->View;
            const int col = v->Columns().IndexOfName(u"status"_s) + 1;
            QList<reestr::Piece> pieces;
            v->OnDrawHighlightText(v, col, v->Row(),
                                   [&](const QString &t, const QColor &c) { pieces << reestr::Piece{t, c}; }, Qt::black, {},
                                   false);
            QCOMPARE(pieces, (QList<reestr::Piece>{{u"На погоджені ціни "_s, reestr::colors::Black},
                                                     {u"(460 грн.) "_s, reestr::colors::Red}}));
        }
        rp::test::keepPicture(reg, u"road_register_cost"_s);
        QVERIFY(reg->N1->isEnabled());
        inModal<TPogodForm>(ran, [&](TPogodForm *w) {
            QCOMPARE(w->Label6->text(), QString::number(order));
            QCOMPARE(w->Label7->text(), u"Nokia 6300"_s);
            QCOMPARE(w->Label8->text(), kCustomer);
            QCOMPARE(w->Memo1->toPlainText(), kWork);
            QCOMPARE(w->Label9->text(), u"460 грн."_s);
            rp::test::keepPicture(w, u"road_approval"_s);
            QTest::mouseClick(w->b_pogodyty, Qt::LeftButton);
            QVERIFY(!w->isVisible());
        });
        reg->N1->trigger();
        QVERIFY(ran);
        noMessages("approval");
        {
            const Changes c = changes();
            QCOMPARE(c.summary(), QStringList{u"operate: COMMENTR, IS_EXECR"_s});
            const QVariantMap now = c.rows.first().after;
            QCOMPARE(now[u"IS_EXECR"_s].toInt(), 3);
            QVERIFY2(now[u"COMMENTR"_s].toString().startsWith(m_account.fio + u": ПОГОДЖЕНО 460 грн. /"_s),
                     qPrintable(now[u"COMMENTR"_s].toString()));
        }

        // --- 6. The centre finishes the repair and sends the phone back -------------------
        begin();
        centre::FinishRequest finish;
        finish.order = order;
        finish.reasons = {1}; // "Заміна дисплея", a reason of execution
        finish.amount = kPriceKopecks;
        finish.toPay = kToPayKopecks;
        m_centre->finishRepair(finish);
        {
            const Changes c = changes();
            QCOMPARE(c.summary(), QStringList{u"operate: DATAR2, DATAV, IS_EXECR, PRYCHYNA, STATE, SUMA, SUMAV"_s});
            const QVariantMap now = c.rows.first().after;
            QCOMPARE(now[u"STATE"_s].toInt(), 2);
            QCOMPARE(now[u"IS_EXECR"_s].toInt(), 1);
            QCOMPARE(now[u"SUMAV"_s].toDouble(), 460.0);
        }
        begin();
        const centre::Invoice invoice = m_centre->sendInvoice(m_pointId, {order});
        {
            const Changes c = changes();
            QCOMPARE(c.summary(), (QStringList{u"operate +"_s, u"operate: DATA2V, IS_EXECV"_s, u"rahunok_detal +"_s,
                                               u"rahunok_nakl_gen +1"_s}));
            const QVariantMap row = c.of(u"operate"_s, RowChange::Added).first().after;
            QCOMPARE(row[u"N_NAKL"_s].toLongLong(), invoice.number);
            QCOMPARE(row[u"REGION_USER_IN"_s].toInt(), 0);
            QCOMPARE(row[u"IS_EXECV"_s].toInt(), 0);
            QCOMPARE(row[u"SUMA"_s].toDouble(), 460.0);
            QCOMPARE(c.of(u"rahunok_detal"_s, RowChange::Added).first().after[u"CINA"_s].toDouble(), 460.0);
        }

        // --- 7. The lists window confirms the invoice's receipt --------------------------
        begin();
        TSpisokForm *lists = listsWindow();
        QTest::mouseClick(lists->sb_search, Qt::LeftButton);
        QTRY_VERIFY(rowOf(lists->View, u"n_nakl"_s, QString::number(invoice.number)) >= 0);
        QVERIFY(rowOf(lists->View, u"n_nakl"_s, QString::number(shipment)) >= 0);
        lists->View->SetRow(rowOf(lists->View, u"n_nakl"_s, QString::number(invoice.number)) + 1);
        rp::test::keepPicture(lists, u"road_lists"_s);
        lists->mi_confirm->trigger();
        QCOMPARE(messages.texts(),
                 QStringList{u"Ви дійсно підтверджуєте отримання телефонів по рахунку №%1 ?"_s.arg(invoice.number)});
        messages.clear();
        QTRY_COMPARE(lists->View->Data().ValueByName(u"is_execv"_s, rowOf(lists->View, u"n_nakl"_s,
                                                                          QString::number(invoice.number)))
                         ->AsInteger(),
                     1);
        {
            const Changes c = changes();
            QCOMPARE(c.summary(), QStringList{u"operate: IS_EXECV"_s});
            QCOMPARE(c.rows.first().id, invoice.id);
        }

        // --- 8. The issue: the receipt scanned, paid, handed out, the document -------------
        begin();
        findInRegister(order);
        QVERIFY(reg->mi_vydacha->isEnabled());
        inModal<counter::Tvydachaf>(ran, [&](counter::Tvydachaf *w) {
            QCOMPARE(w->e_n_nakl->text(), QString::number(order));
            QCOMPARE(w->e_suma_all->text(), u"460.00"_s);
            QVERIFY(w->chb_exec->isChecked());
            // The customer's receipt under the scanner.
            QVERIFY(w->e_scan->hasFocus());
            typeText(barcode.section(u':', 1));
            pressKey(Qt::Key_Return);
            QCOMPARE(w->l_scan->text(), u"Квитанція відповідає замовленню №%1"_s.arg(order));
            QTest::mouseClick(w->chb_proplat, Qt::LeftButton);
            QTest::mouseClick(w->CheckBox1, Qt::LeftButton);
            typeInto(w->m_comment1, u"Видано власнику, квитанцію забрано"_s);
            typeInto(w->m_comment2, kWork);
            rp::test::keepPicture(w, u"road_issue"_s);
            QTest::mouseClick(w->b_ok, Qt::LeftButton);
            QVERIFY(!w->isVisible());
        });
        reg->mi_vydacha->trigger();
        QVERIFY(ran);
        noMessages("issue");
        {
            const Changes c = changes();
            QCOMPARE(c.summary(),
                     QStringList{u"operate: COMMENT2V, COMMENTV, DATA2V_REGION, IS_PROPLAT, REGION_USER_OUT"_s});
            const QVariantMap now = c.rows.first().after;
            QCOMPARE(now[u"IS_PROPLAT"_s].toInt(), 1);
            QCOMPARE(now[u"REGION_USER_OUT"_s].toLongLong(), m_account.id);
            QCOMPARE(now[u"COMMENTV"_s].toString(), u"Видано власнику, квитанцію забрано"_s);
            QCOMPARE(now[u"COMMENT2V"_s].toString(), kWork);
        }
        QCOMPARE(m_previews.count, 1);
        const QString document =
            report::test::pdfText(pdfOf(m_previews.shown, m_dir.filePath(u"issue.pdf"_s))).simplified();
        const QString toPay = u"До сплати 460"_s + Formats::decimalSeparator() + u"00 грн."_s;
        for (const QString &v : {QString::number(order), imei, toPay, kCustomer})
            QVERIFY2(document.contains(v), qPrintable(v));
        QCOMPARE(DocumentArchive::documents(orderPlace).size(), 2); // and the document beside it

        // --- 9. The financial report; the centre pays it ------------------------------------
        begin();
        const qint64 financial = makeList(true, order);
        noMessages("financial report");
        checkListSaved(changes(), financial, 3, order, 460.0);
        if (QTest::currentTestFailed())
            return;
        begin();
        m_centre->markPaid(financial);
        QCOMPARE(changes().summary(), QStringList{u"operate: DATA_PROPLAT, IS_EXECV"_s});

        // --- 10. The statistics of the period show the fee ---------------------------------
        begin();
        m_main->findChild<QAction *>(u"mi_statystyka"_s)->trigger();
        auto *stat = m_main->findChild<Tstatf *>();
        QVERIFY(stat);
        QTest::mouseClick(stat->sb_search, Qt::LeftButton);
        noMessages("statistics");
        grid::TMemoryGrid &rows = stat->View->Data();
        QCOMPARE(rows.RowCount(), 1);
        QCOMPARE(rows.ValueByName(u"n_nakl"_s, 0)->AsInt64(), order);
        QCOMPARE(rows.ValueByName(u"model"_s, 0)->AsString(), u"Nokia 6300"_s);
        QCOMPARE(rows.ValueByName(u"vyrobnyk"_s, 0)->AsString(), u"Nokia"_s);
        QCOMPARE(rows.ValueByName(u"sumav"_s, 0)->AsFloat(), 460.0);
        QCOMPARE(rows.ValueByName(u"narah"_s, 0)->AsFloat(), 46.0);
        QCOMPARE(stat->Label9->text(), u"46.00"_s);
        rp::test::keepPicture(m_main.get(), u"road_statistics"_s);
        QCOMPARE(changes().summary(), QStringList());
    }
};

QTEST_MAIN(TstRoad)
#include "tst_road.moc"
