// The courses window Form1 against a fresh copy of the database, driven as the clerk does.
#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/typed_value.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "forms/form.h"
#include "screens/reference/courses_window.h"
#include "screens/reference/pickers.h"
#include "screens/reference/register.h"
#include "tests/support/school.h"
#include "tests/support/test_database.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using forms::vbCritical;
using forms::vbNo;
using forms::vbOKOnly;
using forms::vbQuestion;
using forms::vbYes;
using forms::vbYesNo;

namespace {

// Runs the conversion and returns the text of the StoreError it throws, so expected messages come
// from the conversion code and its wording is not copied here. A conversion that throws nothing
// yields "(no error)", which then fails to match the box the window showed. Exceptions of other
// types pass through.
QString storeMessage(const std::function<void()>& conversion)
{
    try {
        conversion();
    } catch (const data::StoreError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

}  // namespace

// The tests work from outside the window: they put rows in the database, open Form1, set its
// boxes, click a button, and then read the recorded message boxes, the text boxes and the table.
// m_db and m_ui come from the base class. The counts expect Tbl_lessen to be empty and no box to
// be recorded when a test starts. The reply to a question has to be queued with answer() before
// the click, because the question comes up while the click is being handled.
class TestCourses : public testing_support::WindowTest {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test. The windows are looked up by name later, so
    // their registration has to come first.
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        registerReferenceWindows();
    }

    void activationSetsTheCaptionAndRunsTheList();
    void requiredBoxesInOrder_data();
    void requiredBoxesInOrder();
    void boxOfSpacesCountsAsFilled();
    void unitsTypedOnAPersianKeyboard();
    void addThenChangeWithYes();
    void changeAnsweredNoLeavesBoxesAndRow();
    void deleteAskedYesAndNo();
    void deleteWithEmptyOrUnknownCodeShowsNothing_data();
    void deleteWithEmptyOrUnknownCodeShowsNothing();
    void notANumberStoresNothing_data();
    void notANumberStoresNothing();
    void rowPickCopiesTheFourColumns();
    void deletingACourseLeavesWhatRefersToIt();
    void menuOpensItAndUnloadEnablesTheMainWindow();
    void missingDatabaseShowsItsMessageAndKeepsTheBoxes();

private:
    // Activates the window explicitly because that is what runs the list. A box raised by a
    // failing list is therefore already recorded when this returns.
    Form1* open()
    {
        auto* f = forms::form<Form1>(QStringLiteral("Form1"));
        Q_ASSERT(f);
        f->activate();
        return f;
    }
    // setText replaces the whole content and is not checked by a validator, so the tests can enter
    // text that is no number. lbl1 is left alone; tests that care about the level title set it
    // themselves.
    static void fill(Form1* f, const QString& id, const QString& nam, const QString& base, const QString& vahed)
    {
        f->txtid->setText(id);
        f->txtnam->setText(nam);
        f->txtbase->setText(base);
        f->txtvahed->setText(vahed);
    }
    // Returns the texts in the same order as the parameters of fill(), so a list that was typed
    // can be compared directly with what the boxes hold afterwards.
    static QStringList boxes(Form1* f)
    {
        return {f->txtid->text(), f->txtnam->text(), f->txtbase->text(), f->txtvahed->text()};
    }
    // Gives name, level and units of the stored course, or an empty list when no row has this
    // code. A missing course thus shows up as a failed comparison with the three expected values.
    QVariantList course(int cid)
    {
        data::Statement q(QStringLiteral("SELECT booknam, Bid, vahed FROM Tbl_lessen WHERE Cid = ?"), {cid});
        if (!q.next()) return {};
        return {q.value(0), q.value(1), q.value(2)};
    }
    // Writes straight to the database, bypassing the window, so an open grid does not show the row
    // until the next activation.
    void addCourse(int cid, const QString& name, int bid, double vahed)
    {
        testing_support::addCourse(*m_db, cid, name, bid, vahed);
    }
};

void TestCourses::activationSetsTheCaptionAndRunsTheList()
{
    addCourse(15, QStringLiteral("رياضي"), 7, 4);
    Form1* f = open();
    // The caption is compared exactly, including the 35 spaces in front of the title.
    QCOMPARE(f->caption(), QString(35, ' ') + QStringLiteral("ثبت دورس"));
    QCOMPARE(f->DataGrid1->rowCount(), 1);
    const QStringList headings = {QStringLiteral("کد درس "), QStringLiteral("نام درس"), QStringLiteral("پايه تحصيلي"),
                                  QStringLiteral("تعداد واحد")};
    // Headings are compared exactly as well; the first one ends in a space.
    for (int i = 0; i < headings.size(); ++i)
        QCOMPARE(f->DataGrid1->model()->headerData(i, Qt::Horizontal).toString(), headings[i]);
    QCOMPARE(f->DataGrid1->cellText(0, 1), QStringLiteral("رياضي"));

    // A course stored elsewhere (another connection's write) shows at the next activation.
    addCourse(16, QStringLiteral("علوم"), 7, 2.5);
    // Still one row here: the grid holds what the last activation read. Without this check, the
    // count of 2 below would not show that activation made the difference.
    QCOMPARE(f->DataGrid1->rowCount(), 1);
    f->activate();
    QCOMPARE(f->DataGrid1->rowCount(), 2);
    QCOMPARE(f->DataGrid1->cellText(1, 3), QStringLiteral("2.5"));
    QVERIFY(m_ui->boxes.shown.isEmpty());
}

// When several boxes are empty, only the first in the order code, name, level, units is reported.
// The row with level and units both empty expects the level message alone.
void TestCourses::requiredBoxesInOrder_data()
{
    QTest::addColumn<QStringList>("typed");  // txtid, txtnam, txtbase, txtvahed
    QTest::addColumn<QString>("message");
    const QString code = QStringLiteral("كد درس را وارد كنيد");
    const QString name = QStringLiteral("نام درس را وارد كنيد");
    // The two spaces before the last words belong to the expected text, since messages are
    // compared exactly.
    const QString level = QStringLiteral("پايه تحصيلي  را وارد كنيد");
    const QString units = QStringLiteral("تعداد واحد درس را وارد كنيد");
    QTest::newRow("all empty") << QStringList {"", "", "", ""} << code;
    QTest::newRow("only the code empty") << QStringList {"", "x", "1", "2"} << code;
    QTest::newRow("name empty") << QStringList {"15", "", "1", "2"} << name;
    QTest::newRow("level and units empty") << QStringList {"15", "x", "", ""} << level;
    QTest::newRow("units empty") << QStringList {"15", "x", "1", ""} << units;
}

void TestCourses::requiredBoxesInOrder()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, message);
    Form1* f = open();
    fill(f, typed[0], typed[1], typed[2], typed[3]);
    f->cmdnew->click();
    // Comparing the whole list also proves that no second box followed the first.
    QCOMPARE(m_ui->boxes.texts(), QStringList {message});
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(vbOKOnly));
    QCOMPARE(m_ui->boxes.shown[0].icon, int(vbCritical));
    QCOMPARE(m_ui->boxes.shown[0].title, QStringLiteral("Vorlan1"));
    // A refused save leaves the typed text in place, so the clerk only has to fill the gap, and
    // nothing reaches the table.
    QCOMPARE(boxes(f), typed);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_lessen")), 0);
}

// The required check looks for an empty text and does not trim. The name of three spaces passes it
// and is stored unchanged, still three spaces long.
void TestCourses::boxOfSpacesCountsAsFilled()
{
    Form1* f = open();
    fill(f, QStringLiteral("20"), QStringLiteral("   "), QStringLiteral("3"), QStringLiteral("1"));
    f->cmdnew->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {QStringLiteral(" درس با مشخصه 20ثبت شد.")});
    QCOMPARE(course(20), (QVariantList {QStringLiteral("   "), 3, 1.0}));
}

void TestCourses::unitsTypedOnAPersianKeyboard()
{
    // A Persian keyboard types its own digits and its own decimal separator (U+066B).
    Form1* f = open();
    fill(f, QStringLiteral("21"), QStringLiteral("هنر"), QStringLiteral("۳"), QStringLiteral("۱٫۵"));
    f->cmdnew->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {QStringLiteral(" درس با مشخصه 21ثبت شد.")});
    // The digits are converted on the way in: the level "۳" is stored as 3 and the units "۱٫۵" as
    // 1.5.
    QCOMPARE(course(21), (QVariantList {QStringLiteral("هنر"), 3, 1.5}));
}

void TestCourses::addThenChangeWithYes()
{
    Form1* f = open();
    // fill() does not touch the label, so it gets a text here to show below that a save clears the
    // four boxes but keeps the title.
    f->lbl1->setText(QStringLiteral("هفتم"));
    fill(f, QStringLiteral("15"), QStringLiteral("رياضي"), QStringLiteral("7"), QStringLiteral("4"));
    f->cmdnew->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {QStringLiteral(" درس با مشخصه 15ثبت شد.")});
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(vbOKOnly));
    // Icon 0 means the confirmation carries no icon, unlike the question and the error boxes.
    QCOMPARE(m_ui->boxes.shown[0].icon, 0);
    QCOMPARE(m_ui->boxes.shown[0].title, QStringLiteral("Vorlan1"));
    QCOMPARE(boxes(f), (QStringList {"", "", "", ""}));
    QCOMPARE(f->lbl1->text(), QStringLiteral("هفتم"));
    QCOMPARE(course(15), (QVariantList {QStringLiteral("رياضي"), 7, 4.0}));
    QCOMPARE(f->DataGrid1->rowCount(), 1);  // the list shows the new course at once

    // The same code again: the question names the stored course, not the one typed.
    m_ui->boxes.clear();
    // Queued before the click, which asks the question and needs the reply at once.
    m_ui->boxes.answer(vbYes);
    fill(f, QStringLiteral("15"), QStringLiteral("هندسه"), QStringLiteral("8"), QStringLiteral("2.5"));
    f->cmdnew->click();
    // The order matters: the question comes first, and the confirmation follows only after Yes.
    // The question shows the stored name although the name box already holds the new one.
    QCOMPARE(m_ui->boxes.texts(),
             (QStringList {QStringLiteral("آيا تغييرات مورد نظر بر روي    ( رياضي )  اعمال شود"),
                           QStringLiteral(" درس با مشخصه 15ثبت شد.")}));
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(vbYesNo));
    QCOMPARE(m_ui->boxes.shown[0].icon, int(vbQuestion));
    QCOMPARE(m_ui->boxes.shown[0].title, QStringLiteral("Vorlan1"));
    QCOMPARE(course(15), (QVariantList {QStringLiteral("هندسه"), 8, 2.5}));
    // Still one row, so the change replaced course 15 and did not add a second course with the
    // same code.
    QCOMPARE(m_db->count(QStringLiteral("Tbl_lessen")), 1);
    // There is no activate() between the save and this check: the save itself refreshes the list.
    QCOMPARE(f->DataGrid1->cellText(0, 1), QStringLiteral("هندسه"));
    QCOMPARE(f->DataGrid1->cellText(0, 3), QStringLiteral("2.5"));
}

// After No the question is the only box, the typed values stay for another try, and the stored
// course keeps its old name, level 7 and 4 units.
void TestCourses::changeAnsweredNoLeavesBoxesAndRow()
{
    addCourse(15, QStringLiteral("رياضي"), 7, 4);
    Form1* f = open();
    m_ui->boxes.answer(vbNo);
    const QStringList typed = {QStringLiteral("15"), QStringLiteral("هندسه"), QStringLiteral("8"), QStringLiteral("2")};
    fill(f, typed[0], typed[1], typed[2], typed[3]);
    f->cmdnew->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {QStringLiteral("آيا تغييرات مورد نظر بر روي    ( رياضي )  اعمال شود")});
    QCOMPARE(boxes(f), typed);
    QCOMPARE(course(15), (QVariantList {QStringLiteral("رياضي"), 7, 4.0}));
}

// Runs both answers on one window. Two courses are stored so that the delete can be seen to remove
// only the one asked about.
void TestCourses::deleteAskedYesAndNo()
{
    addCourse(15, QStringLiteral("رياضي"), 7, 4);
    addCourse(16, QStringLiteral("علوم"), 7, 2);
    Form1* f = open();
    f->lbl1->setText(QStringLiteral("هفتم"));

    // No: nothing changes.
    m_ui->boxes.answer(vbNo);
    fill(f, QStringLiteral("15"), QStringLiteral("رياضي"), QStringLiteral("7"), QStringLiteral("4"));
    f->cmddel->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {QStringLiteral("آيا درس با مشخصه (  15  ) حذف شود")});
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(vbYesNo));
    QCOMPARE(m_ui->boxes.shown[0].icon, int(vbQuestion));
    QCOMPARE(boxes(f), (QStringList {"15", QStringLiteral("رياضي"), "7", "4"}));
    QCOMPARE(m_db->count(QStringLiteral("Tbl_lessen")), 2);
    QCOMPARE(f->DataGrid1->rowCount(), 2);

    // Yes: the row goes, the boxes clear, the list shows the rest.
    m_ui->boxes.clear();
    m_ui->boxes.answer(vbYes);
    // The boxes are not filled again: the answer No above left them as typed, so this click
    // deletes course 15 from the same input.
    f->cmddel->click();
    QCOMPARE(
        m_ui->boxes.texts(),
        (QStringList {QStringLiteral("آيا درس با مشخصه (  15  ) حذف شود"), QStringLiteral(" درس با مشخصه 15حذف شد.")}));
    QCOMPARE(m_ui->boxes.shown[1].buttons, int(vbOKOnly));
    QCOMPARE(m_ui->boxes.shown[1].icon, 0);
    QCOMPARE(boxes(f), (QStringList {"", "", "", ""}));
    QCOMPARE(f->lbl1->text(), QStringLiteral("هفتم"));
    // Both counts are needed. The first shows that course 15 is gone, the second that course 16
    // survived.
    QCOMPARE(m_db->count(QStringLiteral("Tbl_lessen"), QStringLiteral("Cid = 15")), 0);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_lessen")), 1);
    QCOMPARE(f->DataGrid1->rowCount(), 1);
    QCOMPARE(f->DataGrid1->cellText(0, 0), QStringLiteral("16"));
}

// Both codes match no stored course: one is empty, the other is 99 while only course 15 exists.
void TestCourses::deleteWithEmptyOrUnknownCodeShowsNothing_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << QString();
    QTest::newRow("no such course") << QStringLiteral("99");
}

// With nothing to delete the window does not even ask. The other three boxes hold the values of
// the stored course, which shows that the code alone decides.
void TestCourses::deleteWithEmptyOrUnknownCodeShowsNothing()
{
    QFETCH(QString, code);
    addCourse(15, QStringLiteral("رياضي"), 7, 4);
    Form1* f = open();
    fill(f, code, QStringLiteral("رياضي"), QStringLiteral("7"), QStringLiteral("4"));
    f->cmddel->click();
    // On failure this prints the texts of the boxes that did appear, joined by a bar.
    QVERIFY2(m_ui->boxes.shown.isEmpty(), qPrintable(m_ui->boxes.texts().join('|')));
    // For the empty case the code is a null QString, which Qt compares as equal to the empty text
    // of the box.
    QCOMPARE(boxes(f), (QStringList {code, QStringLiteral("رياضي"), "7", "4"}));
    QCOMPARE(m_db->count(QStringLiteral("Tbl_lessen")), 1);
}

// The expected messages are produced by converting "x", while the rows type other bad texts. They
// can only match if the message does not quote what was typed.
void TestCourses::notANumberStoresNothing_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("existing");  // a course 15 is stored and the change is confirmed
    QTest::addColumn<QString>("message");
    const QString code = storeMessage([] { data::toKey(QStringLiteral("x"), QStringLiteral("Cid")); });
    const QString level = storeMessage([] { data::toKey(QStringLiteral("x"), QStringLiteral("Bid")); });
    const QString units = storeMessage([] { data::toDecimal(QStringLiteral("x"), QStringLiteral("vahed")); });
    // Both bad codes begin with digits. A conversion that stopped at the first other character
    // would read 15 or 1 and store a course, so these rows require the whole text to be a number.
    QTest::newRow("code") << QStringList {"15a", "x", "7", "4"} << false << code;
    QTest::newRow("injection as code") << QStringList {"1 or 1=1", "x", "7", "4"} << false << code;
    QTest::newRow("level") << QStringList {"15", "x", QStringLiteral("هفتم"), "4"} << false << level;
    // A comma is not taken as a decimal separator: "2,5" is refused, not read as 2.5 or 25.
    QTest::newRow("units with a comma") << QStringList {"15", "x", "7", "2,5"} << false << units;
    // Only the units are wrong here, and the course exists, so the error appears after the change
    // has been confirmed.
    QTest::newRow("units of a stored course") << QStringList {"15", "x", "7", "four"} << true << units;
}

void TestCourses::notANumberStoresNothing()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, existing);
    QFETCH(QString, message);
    if (existing) addCourse(15, QStringLiteral("رياضي"), 7, 4);
    Form1* f = open();
    // A reply is queued only for the stored course, the one case in which the first save asks a
    // question.
    if (existing) m_ui->boxes.answer(vbYes);
    fill(f, typed[0], typed[1], typed[2], typed[3]);
    f->cmdnew->click();
    QVERIFY(!message.isEmpty());
    QCOMPARE(m_ui->boxes.texts().last(), message);
    QCOMPARE(m_ui->boxes.shown.last().icon, int(vbCritical));
    // For a stored course there are two boxes, the question and then the error; otherwise the
    // error stands alone. That is why the checks above look at the last box.
    QCOMPARE(m_ui->boxes.shown.size(), existing ? 2 : 1);
    QCOMPARE(boxes(f), typed);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_lessen")), existing ? 1 : 0);
    // The typed name "x" was acceptable, yet the old name is still stored: one bad value keeps the
    // whole change from being written.
    if (existing) QCOMPARE(course(15), (QVariantList {QStringLiteral("رياضي"), 7, 4.0}));

    // The window keeps working: the next save with good values is stored.
    m_ui->boxes.clear();
    // This reply is used only when course 15 already exists. In the other rows the code is new,
    // the save asks nothing, and the last box is the confirmation either way.
    m_ui->boxes.answer(vbYes);
    fill(f, QStringLiteral("15"), QStringLiteral("هندسه"), QStringLiteral("8"), QStringLiteral("3"));
    f->cmdnew->click();
    QCOMPARE(m_ui->boxes.texts().last(), QStringLiteral(" درس با مشخصه 15ثبت شد."));
    QCOMPARE(course(15), (QVariantList {QStringLiteral("هندسه"), 8, 3.0}));
}

// A pick fills the code, name, level and units boxes from the chosen row and leaves the level
// title as it was.
void TestCourses::rowPickCopiesTheFourColumns()
{
    Form1* f = open();
    // With no rows a pick does nothing.
    fill(f, "1", "2", "3", "4");
    f->DataGrid1->pickRow(0);
    QCOMPARE(boxes(f), (QStringList {"1", "2", "3", "4"}));

    addCourse(15, QStringLiteral("رياضي"), 7, 4);
    addCourse(16, QStringLiteral("علوم"), 9, 2.5);
    f->activate();
    f->lbl1->setText(QStringLiteral("دهم"));
    // Rows count from 0, so row 1 is the second course: code 16, level 9, 2.5 units.
    f->DataGrid1->pickRow(1);
    QCOMPARE(boxes(f), (QStringList {"16", QStringLiteral("علوم"), "9", "2.5"}));
    QCOMPARE(f->lbl1->text(), QStringLiteral("دهم"));
    QVERIFY(m_ui->boxes.shown.isEmpty());
}

// Course 15 is referred to by a teacher, a selection and a grade. Deleting it succeeds, and the
// three rows keep their course code, so the delete neither cascades nor is refused.
void TestCourses::deletingACourseLeavesWhatRefersToIt()
{
    addCourse(15, QStringLiteral("رياضي"), 7, 4);
    testing_support::addTeacher(*m_db, 101, QStringLiteral("t"), 15);
    testing_support::addStudent(*m_db, {1});
    testing_support::addSelection(*m_db, 1, 15, 101);
    testing_support::addGrade(*m_db, 1, 15, 18.5);
    Form1* f = open();
    m_ui->boxes.answer(vbYes);
    // Only the code box is filled: a delete does not need the other three.
    f->txtid->setText(QStringLiteral("15"));
    f->cmddel->click();
    QCOMPARE(m_ui->boxes.texts().last(), QStringLiteral(" درس با مشخصه 15حذف شد."));
    QCOMPARE(m_db->count(QStringLiteral("Tbl_lessen")), 0);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_techer"), QStringLiteral("Tid = 101 AND cid = 15")), 1);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_select"), QStringLiteral("Sid = 1 AND Cid = 15 AND Tid = 101")), 1);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_no"), QStringLiteral("Sid = 1 AND Cid = 15 AND No = 18.5")), 1);
}

// Follows the window from the menu to its exit button. The main window is disabled while Form1 is
// open and enabled again once it has closed.
void TestCourses::menuOpensItAndUnloadEnablesTheMainWindow()
{
    QWidget mainWindow;
    forms::setMainWindow(&mainWindow);
    addCourse(15, QStringLiteral("رياضي"), 7, 4);
    auto* f = qobject_cast<Form1*>(forms::openFromMenu(QStringLiteral("Form1")));
    QVERIFY(f);
    QVERIFY(!mainWindow.isEnabled());
    QVERIFY(f->isEnabled());
    QVERIFY(f->parentWidget() == nullptr);
    // Sizes are in twips, 1440 to the inch. At 96 dots per inch a pixel is 15 twips, so 8850 by
    // 7095 is 590 by 473 pixels.
    QCOMPARE(f->twipsWidth(), 8850);
    QCOMPARE(f->twipsHeight(), 7095);
    f->activate();
    QCOMPARE(f->DataGrid1->rowCount(), 1);

    // The grade-level picker opens beside it and leaves it enabled.
    f->Command1->click();
    QVERIFY(forms::findForm(QStringLiteral("Frm_base")));
    QCOMPARE(forms::findForm<Frm_base>(QStringLiteral("Frm_base"))->reportsTo(), f);
    QVERIFY(f->isEnabled());

    f->cmdexit->click();
    // Pending events have to run before the window is looked up, so that closing it can finish.
    testing_support::processEvents();
    QVERIFY(!forms::findForm(QStringLiteral("Form1")));
    QVERIFY(mainWindow.isEnabled());
    // Closing the courses window does not close the picker.
    QVERIFY(forms::findForm(QStringLiteral("Frm_base")));
    // mainWindow is a local widget, so it is withdrawn before it is destroyed at the end of the
    // test.
    forms::setMainWindow(nullptr);
}

// Takes the database file away, learns the message for that from the data layer, and then expects
// the window to show exactly this message for the list, the save and the delete.
void TestCourses::missingDatabaseShowsItsMessageAndKeepsTheBoxes()
{
    // The connection is closed before the file is removed, so that the next use has to open the
    // database again and meets the missing file.
    data::Database::close();
    QVERIFY(QFile::remove(m_db->path()));
    QString missing;
    try {
        data::Database::shared();
    } catch (const data::StoreError& e) {
        missing = e.message();
    }
    QVERIFY(!missing.isEmpty());

    Form1* f = open();  // the list cannot run: one message, and the window opens all the same
    QCOMPARE(m_ui->boxes.texts(), QStringList {missing});
    QCOMPARE(m_ui->boxes.shown[0].icon, int(vbCritical));
    m_ui->boxes.clear();
    fill(f, QStringLiteral("15"), QStringLiteral("رياضي"), QStringLiteral("7"), QStringLiteral("4"));
    f->cmdnew->click();
    f->cmddel->click();
    // Two clicks give two boxes: each button reports the failure once, and the delete does not get
    // as far as its question.
    QCOMPARE(m_ui->boxes.texts(), (QStringList {missing, missing}));
    QCOMPARE(boxes(f), (QStringList {"15", QStringLiteral("رياضي"), "7", "4"}));
    QVERIFY(!QFile::exists(m_db->path()));  // nothing made a new, empty database
}

// Supplies main() and the application object that initTestCase reaches through qApp. The include
// after it is needed because a class with Q_OBJECT is defined in a .cpp file, so its generated
// code has to be compiled here.
QTEST_MAIN(TestCourses)
#include "tst_courses.moc"
