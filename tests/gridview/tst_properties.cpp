// "Редактор таблички" and "Редактор колонки": what they change in the view,
// for ordinary users and in administrator mode ("admin.true").

#include "grid/view/mgcolumnproperties.h"
#include "grid/view/mgtools.h"
#include "grid/view/mgviewproperties.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/wincolor.h"
#include "tests/gridview/gridtoolstest.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;
using rp::test::onModal;

namespace {

// name and amount shown, a hidden key "id" the window's code reads, and an
// administrator's column "cost".
std::unique_ptr<TMGView> makeView()
{
    // Rows hold the names "Рядок 1" to "Рядок 3", amounts 10, 20 and 30, and ids 7, 8 and 9; so
    // data row 2 has id 9 and data row 1 has amount 20.
    auto view = std::make_unique<TMGView>();
    view->Columns().Add(u"name"_s, u"Назва"_s, vtString, 120);
    view->Columns().Add(u"amount"_s, u"Сума"_s, vtInteger, 70);
    // This column is seen only in administrator mode; the ordinary list leaves it out.
    view->Columns().Add(u"cost"_s, u"Собівартість"_s, vtFloat, 70)->SetAdminVisible(false);
    view->Columns().Add(u"id"_s, u"id"_s, vtInteger)->SetVisible(false);
    view->Loaded();
    view->Data().SetRowCount(3);
    for (int r = 0; r < 3; ++r) {
        view->Data().ValueByName(u"name"_s, r)->SetAsString(u"Рядок %1"_s.arg(r + 1));
        view->Data().ValueByName(u"amount"_s, r)->SetAsInteger(10 * (r + 1));
        view->Data().ValueByName(u"id"_s, r)->SetAsInteger(r + 7);
    }
    view->RefreshData();
    view->resize(400, 200);
    return view;
}

int rowOf(TMGViewPropertiesForm &form, const QString &name)
{
    // Finds the form's list row for a view column by name through ColumnOfRow, scanning from row
    // 1. It returns -1 when the column is not listed, as happens for "cost" outside administrator
    // mode.
    for (int r = 1; r < form.List()->RowCount(); ++r)
        if (TMGColumn *c = form.ColumnOfRow(r); c && c->Name() == name)
            return r;
    return -1;
}

// Types into a cell of the list the way Ctrl+V does.
void enter(TMGViewPropertiesForm &form, int col, const QString &name, const QString &text)
{
    // In the list, column 1 holds the column name, column 2 the caption and column 4 "Видима", as
    // the tests use them.
    form.List()->MoveTo(col, rowOf(form, name));
    form.List()->PasteText(text);
}

QStringList visibleNames(TMGView &view)
{
    QStringList out;
    // Names of the view's grid columns from 1 onwards, in the order shown; hidden columns such as
    // "id" are not among them.
    for (int c = 1; c < view.ColCount(); ++c)
        out << view.GridColumn(c)->Name();
    return out;
}

} // namespace

class TstProperties : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        installGridTools();
        // The administrator marker file lives in this temporary program directory, so the
        // directory has to exist before setProgramDir.
        QVERIFY(m_programDir.isValid());
        setProgramDir(m_programDir.path());
    }

    void cleanup()
    {
        // Each test leaves ordinary mode and no text handler behind, even a test that turned
        // administrator mode on.
        setAdmin(false);
        setTextHandler({});
    }

    // --- The table window --------------------------------------------------------------------------

    void renaming_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("another column") << u"amount"_s << false;
        // "ID" differs from the hidden "id" only in case and is still refused.
        QTest::newRow("a data column of the window") << u"ID"_s << false;
        // A name made only of spaces is refused.
        QTest::newRow("blank") << u"   "_s << false;
        // The column's own name in a different case is accepted.
        QTest::newRow("own name in capitals") << u"NAME"_s << true;
        QTest::newRow("new name") << u"title"_s << true;
    }
    void renaming()
    {
        QFETCH(QString, newName);
        QFETCH(bool, accepted);
        // Renaming needs administrator mode; for ordinary users the name column of the list is
        // read-only.
        setAdmin(true);
        test::MessageRecorder messages;
        auto view = makeView();
        // MGAdminMode reads the marker created just above.
        TMGViewPropertiesForm form(view.get(), MGAdminMode());
        enter(form, 1, u"name"_s, newName);
        TMGColumn *column = view->Columns().Items(0);
        if (accepted) {
            QVERIFY(messages.messages().isEmpty());
            QCOMPARE(column->Name(), newName);
            // The cells go with their column.
            QCOMPARE(view->ValueByName(newName, 1)->AsString(), u"Рядок 1"_s);
            QCOMPARE(view->CellText(1, 1), u"Рядок 1"_s);
        } else {
            QCOMPARE(messages.texts(), QStringList{u"Така колонка вже є або таку назву дати неможливо"_s});
            QCOMPARE(column->Name(), u"name"_s);
            // When a name is refused, the list cell goes back to the old name.
            QCOMPARE(form.List()->ValueByName(u"name"_s, rowOf(form, u"name"_s))->AsString(), u"name"_s);
            QCOMPARE(view->CellText(1, 1), u"Рядок 1"_s);
        }
    }

    void captionAndVisibilityApplyAtOnce()
    {
        auto view = makeView();
        // In ordinary mode, caption and visibility edits reach the view without any accept.
        TMGViewPropertiesForm form(view.get(), false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        enter(form, 2, u"amount"_s, u"Разом"_s);
        QCOMPARE(view->Columns().ColumnByName(u"amount"_s)->Caption(), u"Разом"_s);
        // A click on the tick of "Видима".
        const int row = rowOf(form, u"amount"_s);
        int visibleCol = 0;
        // The "Видима" column of the list is found by its name, not by its position.
        for (int c = 1; c < form.List()->ColCount(); ++c)
            if (form.List()->GridColumn(c)->Name() == u"visible"_s)
                visibleCol = c;
        QTest::mouseClick(form.List()->viewport(), Qt::LeftButton, {}, form.List()->CellRect(visibleCol, row).center());
        // Hiding amount leaves name as the only visible column.
        QCOMPARE(visibleNames(*view), QStringList{u"name"_s});
        // The last visible column stays, and the list says so.
        QTest::mouseClick(form.List()->viewport(), Qt::LeftButton, {},
                          form.List()->CellRect(visibleCol, rowOf(form, u"name"_s)).center());
        QCOMPARE(visibleNames(*view), QStringList{u"name"_s});
        QVERIFY(form.List()->ValueByName(u"visible"_s, rowOf(form, u"name"_s))->AsBoolean());
        test::keepPicture(&form, u"properties_table"_s);
    }

    void ordinaryUsersSeeTheirColumnsOnly()
    {
        auto view = makeView();
        TMGViewPropertiesForm form(view.get(), false);
        // "cost" is hidden from ordinary users, while the invisible "id" is still listed.
        QCOMPARE(rowOf(form, u"cost"_s), -1);
        QVERIFY(rowOf(form, u"id"_s) > 0);
        QVERIFY(form.List()->Columns().ColumnByName(u"name"_s)->ReadOnly());
        // The list's own fieldname column is hidden in ordinary mode.
        QVERIFY(!form.List()->Columns().ColumnByName(u"fieldname"_s)->Visible());
        QVERIFY(!form.findChild<QGroupBox *>(u"gb_options"_s)->isEnabled());
        QVERIFY(!form.findChild<QGroupBox *>(u"gb_groups"_s)->isEnabled());
        // The count label shows the three data rows.
        QCOMPARE(form.findChild<QLabel *>(u"l_count"_s)->text(), u"Кількість записів: 3"_s);
        // The same view in administrator mode lists "cost" and lets names be edited.
        TMGViewPropertiesForm admin(view.get(), true);
        QVERIFY(rowOf(admin, u"cost"_s) > 0);
        QVERIFY(!admin.List()->Columns().ColumnByName(u"name"_s)->ReadOnly());
    }

    void newColumn_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("acceptAddCol");
        QTest::addColumn<bool>("enabled");
        // For ordinary users, the new-column command is enabled only when the view accepts added
        // columns; in administrator mode it is enabled even without that.
        QTest::newRow("ordinary") << false << false << false;
        QTest::newRow("view accepts columns") << false << true << true;
        QTest::newRow("admin.true") << true << false << true;
    }
    void newColumn()
    {
        QFETCH(bool, admin);
        QFETCH(bool, acceptAddCol);
        QFETCH(bool, enabled);
        setAdmin(admin);
        auto view = makeView();
        view->SetAcceptAddCol(acceptAddCol);
        // The window looks for the marker as it opens.
        TMGViewPropertiesForm form(view.get(), MGAdminMode());
        QCOMPARE(form.NewColumnButton()->isEnabled(), enabled);
        form.List()->setFocus();
        // Ctrl+N on the list adds a user column, named "User1" first; when the command is
        // disabled, nothing is added.
        QTest::keyClick(form.List(), Qt::Key_N, Qt::ControlModifier);
        TMGColumn *added = view->Columns().ColumnByName(u"User1"_s);
        QCOMPARE(added != nullptr, enabled);
        if (!added)
            return;
        QVERIFY(added->UserColumn());
        QVERIFY(rowOf(form, u"User1"_s) > 0);
        // A second added column takes the next number, "User2".
        form.NewColumn();
        QVERIFY(view->Columns().ColumnByName(u"User2"_s));
    }

    void deletingColumns()
    {
        auto view = makeView();
        TMGViewPropertiesForm form(view.get(), false);
        form.List()->MoveTo(1, rowOf(form, u"amount"_s));
        // With the cursor on "amount", a system column, delete stays disabled for an ordinary
        // user.
        QVERIFY(!form.DeleteColumnButton()->isEnabled()); // a system column
        // Accepting added columns lets NewColumn add "User1".
        view->SetAcceptAddCol(true);
        form.NewColumn();
        form.List()->MoveTo(1, rowOf(form, u"User1"_s));
        // Events are processed so the delete button follows the cursor move before it is checked.
        QApplication::processEvents();
        QVERIFY(form.DeleteColumnButton()->isEnabled());
        form.List()->setFocus();
        // Ctrl+Delete removes the user column from both the view's columns and the data's columns.
        QTest::keyClick(form.List(), Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(!view->Columns().ColumnByName(u"User1"_s));
        QCOMPARE(view->Data().Columns().IndexOfName(u"User1"_s), -1);
        // The administrator deletes a system column; its data stays for the window's code.
        TMGViewPropertiesForm admin(view.get(), true);
        admin.List()->MoveTo(1, rowOf(admin, u"id"_s));
        QApplication::processEvents();
        QVERIFY(admin.DeleteColumnButton()->isEnabled());
        // Deleting the system column "id" in administrator mode removes it from the view only.
        admin.DeleteColumn();
        QVERIFY(!view->Columns().ColumnByName(u"id"_s));
        // Data row 2 still holds id 9.
        QCOMPARE(view->Data().ValueByName(u"id"_s, 2)->AsInteger(), 9);
        // Amount stays at grid column 2, because the deleted "id" was never shown; view row 2
        // shows the 20 of data row 1.
        QCOMPARE(view->CellText(2, 2), u"20"_s);
    }

    void optionsToggleTheViewAtOnce()
    {
        auto view = makeView();
        // Each option click changes the view at once, with no accept.
        TMGViewPropertiesForm form(view.get(), true);
        form.findChild<QCheckBox *>(u"chb_sort"_s)->click();
        QVERIFY(view->AutoSort());
        form.findChild<QCheckBox *>(u"chb_filter"_s)->click();
        QVERIFY(view->AutoFilter());
        QVERIFY(view->CommandAction(u"filter"_s)->isVisible());
        form.findChild<QCheckBox *>(u"chb_delete_rows"_s)->click();
        QVERIFY(view->AcceptDeleteRow());
        form.findChild<QCheckBox *>(u"chb_edit"_s)->click();
        QVERIFY(view->ReadOnly());
        // Choosing "name" as the main tree column sets it on the view.
        form.findChild<QComboBox *>(u"cb_tree_main"_s)->setCurrentText(u"name"_s);
        QCOMPARE(view->TreeMainColName(), u"name"_s);
    }

    void columnGroups()
    {
        auto view = makeView();
        TMGViewPropertiesForm form(view.get(), true);
        // Groups are switched on; from then on the text handler answers each new-group request
        // from the queue of answers.
        form.findChild<QCheckBox *>(u"chb_groups"_s)->click();
        QStringList answers{u"Усі"_s, u"  "_s, u"Коротко"_s};
        QString asked;
        // Records the label and default text of the request, answers with the next queued name and
        // returns true as if the user confirmed.
        setTextHandler([&](const TextRequest &r, QString &text) {
            asked = r.label + u'|' + r.text;
            text = answers.takeFirst();
            return true;
        });
        auto *add = form.findChild<QPushButton *>(u"b_new_group"_s);
        add->click();
        QCOMPARE(asked, u"Введіть назву групи|Нова група"_s);
        add->click(); // a blank name adds no group
        QCOMPARE(view->ColumnGroups().size(), 1);
        // The third answer adds "Коротко" as group 1, which becomes the group the next edit
        // applies to.
        add->click();
        // In the current group, unticking "Видима" takes the column out of it.
        enter(form, 4, u"amount"_s, u"false"_s);
        QCOMPARE(visibleNames(*view), QStringList{u"name"_s});
        // Group 1 now lists only name.
        QCOMPARE(view->ColumnGroups().at(1).Columns, QStringList{u"name"_s});
        auto *groups = form.findChild<QListWidget *>(u"lb_groups"_s);
        // Selecting group 0 shows its columns again, amount among them; going back to group 1
        // hides amount.
        groups->setCurrentRow(0);
        QCOMPARE(visibleNames(*view), (QStringList{u"name"_s, u"amount"_s}));
        groups->setCurrentRow(1);
        QCOMPARE(visibleNames(*view), QStringList{u"name"_s});
        test::keepPicture(&form, u"properties_table_admin"_s);
    }

    // --- The column window ---------------------------------------------------------------------------

    void okAppliesEverythingCancelNothing()
    {
        auto view = makeView();
        TMGColumn *c = view->Columns().ColumnByName(u"amount"_s);
        // Fills every field of the column window, so that cancel and OK receive the same input.
        auto fill = [](TMGColumnPropertiesForm &f) {
            f.findChild<QLineEdit *>(u"e_caption"_s)->setText(u"Разом"_s);
            f.findChild<QLineEdit *>(u"e_width"_s)->setText(u"90"_s);
            f.findChild<QLineEdit *>(u"e_mask"_s)->setText(u"%10.2n"_s);
            f.findChild<QComboBox *>(u"cb_align"_s)->setCurrentIndex(2);
            f.findChild<QLineEdit *>(u"e_color"_s)->setText(u"255"_s); // Windows colour: red
            f.findChild<QCheckBox *>(u"chb_zero"_s)->setChecked(true);
            f.findChild<QCheckBox *>(u"chb_graf"_s)->setChecked(true);
        };
        {
            TMGColumnPropertiesForm form(c, view.get(), false);
            fill(form);
            form.reject();
        }
        QCOMPARE(c->Caption(), u"Сума"_s);
        QCOMPARE(c->Width(), 70);
        QVERIFY(!c->ShowZero());
        TMGColumnPropertiesForm form(c, view.get(), false);
        fill(form);
        test::keepPicture(&form, u"properties_column"_s);
        // accept applies all fields at once.
        form.accept();
        QCOMPARE(c->Caption(), u"Разом"_s);
        QCOMPARE(c->Width(), 90);
        QCOMPARE(c->Mask(), u"%10.2n"_s);
        // Combo index 2 gives right justification.
        QCOMPARE(c->Alignment(), taRightJustify);
        QCOMPARE(c->Color(), QColor(255, 0, 0));
        QVERIFY(c->ShowZero());
        QVERIFY(c->ShowGraf());
        // With the Ukrainian locale, mask "%10.2n" shows amount 10 as "10,00" in view row 1.
        QCOMPARE(view->CellText(2, 1), u"10,00"_s);
    }

    void badWidthAndColourKeepTheOldValues()
    {
        test::MessageRecorder messages;
        auto view = makeView();
        TMGColumn *c = view->Columns().ColumnByName(u"amount"_s);
        const QColor old = c->Color();
        TMGColumnPropertiesForm form(c, view.get(), false);
        form.show();
        form.findChild<QLineEdit *>(u"e_caption"_s)->setText(u"Разом"_s);
        // A zero, a text and a negative width are each refused: the form stays open and shows the
        // message.
        for (const QString &bad : {u"0"_s, u"abc"_s, u"-5"_s}) {
            form.findChild<QLineEdit *>(u"e_width"_s)->setText(bad);
            form.accept();
            QVERIFY(form.isVisible());
        }
        QCOMPARE(messages.texts(), QStringList(3, u"Ширина повинна бути цілим числом більше 0"_s));
        QCOMPARE(c->Width(), 70);
        QCOMPARE(c->Caption(), u"Сума"_s); // nothing applied
        // A colour that is no number keeps the old one; Enter shows what stays.
        auto *color = form.findChild<QLineEdit *>(u"e_color"_s);
        color->setText(u"червоний"_s);
        // Enter on a colour that is not a number puts back the old colour, written as its Windows
        // number.
        QTest::keyClick(color, Qt::Key_Return);
        QCOMPARE(color->text(), QString::number(toWinColor(old)));
        form.findChild<QLineEdit *>(u"e_width"_s)->setText(u"75"_s);
        color->setText(u"жовтий"_s);
        // A valid width with a non-number colour is accepted: width 75 is applied and the colour
        // is kept.
        form.accept();
        QVERIFY(!form.isVisible());
        QCOMPARE(c->Width(), 75);
        QCOMPARE(c->Color(), old);
    }

    void ordinaryUsersChangeLooksNotKinds()
    {
        auto view = makeView();
        view->SetAcceptAddCol(true);
        // AddUserColumn needs the view to accept added columns, which is set just above; the new
        // column is named "User1".
        TMGColumn *user = view->AddUserColumn();
        TMGColumnPropertiesForm system(view->Columns().ColumnByName(u"amount"_s), view.get(), false);
        TMGColumnPropertiesForm own(user, view.get(), false);
        TMGColumnPropertiesForm admin(view->Columns().ColumnByName(u"amount"_s), view.get(), true);
        // These controls are disabled on a system column for an ordinary user and enabled on the
        // user's own column.
        for (const QString &name : {u"cb_type"_s, u"chb_readonly"_s, u"chb_button"_s, u"chb_checkbox"_s, u"chb_keep"_s}) {
            QVERIFY2(!system.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
            QVERIFY2(own.findChild<QWidget *>(name)->isEnabled(), qPrintable(name));
        }
        // These controls are enabled only in administrator mode, even on the user's own column.
        for (const QString &name : {u"chb_system"_s, u"chb_datacol"_s, u"chb_image"_s}) {
            QVERIFY(!own.findChild<QWidget *>(name)->isEnabled());
            QVERIFY(admin.findChild<QWidget *>(name)->isEnabled());
        }
        // The groups box is hidden for an ordinary user and shown in administrator mode.
        QVERIFY(system.findChild<QGroupBox *>(u"gb_groups"_s)->isHidden());
        QVERIFY(!admin.findChild<QGroupBox *>(u"gb_groups"_s)->isHidden());
        QVERIFY(system.findChild<QLineEdit *>(u"e_name"_s)->isReadOnly());
        // The user's own column may change its type: the cells follow.
        own.findChild<QComboBox *>(u"cb_type"_s)->setCurrentIndex(1);
        own.accept();
        QCOMPARE(user->ValueType(), vtInteger);
        QCOMPARE(view->Data().Columns().ColumnByName(u"User1"_s)->ValueType(), vtInteger);
    }

    // The column menu passes the administrator mode as it is at that moment.
    void columnMenuAsksForTheMarkerEachTime()
    {
        auto view = makeView();
        // The installed tools are saved so that the replaced handler can be put back after the
        // loop; otherwise later tests would get the recording handler.
        const TMGViewTools installed = MGViewTools();
        QList<bool> admins;
        // The handler only records the administrator flag it receives.
        MGViewTools().ShowColumnProperties = [&](TMGColumn *, TMGView *, bool admin) { admins << admin; };
        for (bool admin : {false, true, false}) {
            setAdmin(admin);
            // A new column menu is built for each mode, and its "Property" action passes the mode
            // as read when it is triggered.
            std::unique_ptr<QMenu> menu(view->CreateColumnMenu(view->Columns().Items(0)));
            for (QAction *a : menu->actions())
                if (a->objectName() == u"Property"_s)
                    a->trigger();
        }
        MGViewTools() = installed;
        QCOMPARE(admins, (QList<bool>{false, true, false}));
    }

private:
    void setAdmin(bool on)
    {
        // The marker's presence alone turns administrator mode on, so an empty file is enough.
        const QString marker = m_programDir.filePath(u"admin.true"_s);
        if (on) {
            QFile f(marker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QFile::remove(marker);
        }
        // MGAdminMode must reflect the change at once.
        QCOMPARE(MGAdminMode(), on);
    }

    // The temporary program directory that holds the marker; it is removed together with the test
    // object.
    QTemporaryDir m_programDir;
};

QTEST_MAIN(TstProperties)
#include "tst_properties.moc"
