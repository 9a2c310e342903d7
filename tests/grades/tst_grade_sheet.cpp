// The grade sheet and grade entry: the two lists, opening grade entry in new or change
// mode, the grade check, storing, the hand-back on every close, and the report card.
#include "data_access/database.h"
#include "data_access/statement.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "reports/report_cards.h"
#include "screens/grades/grade_entry.h"
#include "data_access/store_messages.h"
#include "screens/grades/grade_sheet.h"
#include "screens/grades/register.h"
#include "screens/grades/student_picker.h"
#include "tests/grades/grades_fixture.h"
#include "tests/support/activation.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

using namespace grades_testing;
using testing_support::processEvents;

namespace {

// Opens grade entry from the sheet's chosen course with that code.
Frm_regNO* pickCourse(Form3* sheet, const QString& cid)
{
    // The grid's rows are read once, before the pick. A pick can close the sheet, so the function
    // returns right after it and does not go back to the grid.
    const QStringList rows = gridRows(sheet->DataGrid1);
    // The separator belongs to the prefix: "10|" matches the row of course 10 but would not match
    // one of course 101.
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].startsWith(cid + '|')) {
            // Pending events are handled between the pick and the lookup, so windows that open or
            // close through the event queue have settled by then.
            sheet->DataGrid1->pickRow(r);
            processEvents();
            // Null when grade entry did not open, for example after a No to the question about an
            // existing grade. Tests that expect the refusal check for exactly that.
            return forms::findForm<Frm_regNO>("Frm_regNO");
        }
    // Ends the whole test program instead of failing one check: a course that is not listed means
    // the seed or the lists are not what the test was built on, and there is no window to hand
    // back.
    qFatal("course %s is not among the chosen courses", qPrintable(cid));
}

// Puts the whole grade table into one line, such as "1001/10=12 1001/11=0 1002/20=18.5". One
// comparison then notices a wrong value, a missing row, an extra row and a change to another
// student's grade. The db parameter is not read; it makes the caller show that a test database
// exists.
QString storedGrades(testing_support::TestDatabase& db)
{
    // The sort makes the text independent of the order in which the rows were stored, so expected
    // texts list student first, then course.
    data::Statement q("SELECT Sid, Cid, No FROM Tbl_no ORDER BY Sid, Cid");
    QStringList rows;
    while (q.next())
        rows << QString("%1/%2=%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    Q_UNUSED(db);
    return rows.join(' ');
}

}  // namespace

// Drives the real windows by their registered names and reads the results from three places: the
// tables, the boxes the program tried to show, and the enabled state of the main window. Tests
// build their own database and share only the window registry and the main window. The usual path
// is sheetFor for a sheet with student 1001, pickCourse for grade entry, a text in txtno, a click
// on Command1, then the checks.
class TestGradeSheet : public QObject {
    Q_OBJECT

private:
    // Plays the main window. A window opened from the menu disables it, so its enabled state tells
    // how the sheet was opened and whether it has been given up again.
    QWidget m_main;

    // The common starting point. Many expected texts and counts below rest on it: three grades in
    // Tbl_no, two of them of student 1001, so a change here has to be carried into those tests.
    void seedChoices(testing_support::TestDatabase& db)
    {
        // The school comes first, because the choices and grades that follow refer to its
        // students, courses and teachers by code.
        seedSchool(db);
        // 1001 takes 10 with teacher 2 (of two), 11 with teacher 3; 12 with teacher 3, who does
        // not teach 12. Grades: 10 -> 12, 11 -> 0; 1002 has a grade in 20.
        testing_support::addSelection(db, 1001, 10, 2);
        testing_support::addSelection(db, 1001, 11, 3);
        testing_support::addSelection(db, 1001, 12, 3);
        testing_support::addSelection(db, 1002, 20, 4);
        testing_support::addGrade(db, 1001, 10, 12);
        testing_support::addGrade(db, 1001, 11, 0);
        // The other student's grade is the control: storedGrades must still show "1002/20=18.5"
        // after whatever is saved for student 1001.
        testing_support::addGrade(db, 1002, 20, 18.5);
    }

private slots:
    // Runs once, before the first test. Opening a window by name, as with "Form3", depends on the
    // registration done here.
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        registerGradeWindows();
        forms::setMainWindow(&m_main);
    }
    // QtTest calls this before each test function and each data row. The main window outlives
    // them, and a test that ends with a menu window still open leaves it disabled, which would
    // spoil the next test's checks.
    void init() { m_main.setEnabled(true); }

    void listsKeepOnlyTaughtCoursesAndGradesAboveZero()
    {
        testing_support::TestDatabase db;
        seedChoices(db);
        // A grade well above zero, so only the missing teacher can be the reason for leaving it
        // out of the second list.
        testing_support::addGrade(db, 1001, 12, 19.75);  // 12 has no teacher
        Form3* sheet = sheetFor();
        // The caption is compared with its 40 leading blanks and its one trailing blank; trimming
        // either end would fail here.
        QCOMPARE(sheet->caption(), QString(40, ' ') + "ويرايش و ثبت نمرات ");
        QVERIFY(!m_main.isEnabled());
        QStringList chosen = gridRows(sheet->DataGrid1);
        // Sorted first, so the check does not depend on the order of the list. The columns are
        // course code, course name, teacher and units.
        chosen.sort();
        QCOMPARE(chosen, QStringList({"10|رياضي|محمدي|3", "11|علوم|صادقي|2"}));
        // Course 10 has two teachers and shows once; the grade of 0 and the grade of the
        // teacher-less course are left out.
        QCOMPARE(gridRows(sheet->DataGrid2), QStringList({"10|رياضي|3|12"}));
        QCOMPARE(sheet->DataGrid2->model()->headerData(2, Qt::Horizontal).toString(), QString("تعداد واحد "));
        QCOMPARE(sheet->DataGrid2->model()->headerData(3, Qt::Horizontal).toString(), QString("نمره"));

        // Removing the choice leaves the grade listed.
        db.exec("DELETE FROM Tbl_select WHERE Sid = 1001 AND Cid = 10");
        // The choice was deleted directly in the table, so the sheet has to be told to read again.
        // The first list follows the choices and loses course 10; the second follows the grades
        // and keeps it.
        sheet->reloadLists();
        QCOMPARE(gridRows(sheet->DataGrid1), QStringList({"11|علوم|صادقي|2"}));
        QCOMPARE(gridRows(sheet->DataGrid2), QStringList({"10|رياضي|3|12"}));
    }

    void beforeAStudentAPickDoesNothing()
    {
        testing_support::TestDatabase db;
        seedChoices(db);
        ObservedBoxes boxes;
        // Opened from the menu instead of through sheetFor, so no student has been chosen yet.
        auto* sheet = qobject_cast<Form3*>(forms::openFromMenu("Form3"));
        sheet->DataGrid1->pickRow(0);
        processEvents();
        // Doing nothing means three things here: no message, no grade entry, and a sheet that is
        // still loaded.
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(!forms::findForm("Frm_regNO"));
        QVERIFY(forms::findForm("Form3"));
    }

    void aFirstGradeOpensNewModeAndTheSheetCloses()
    {
        testing_support::TestDatabase db;
        seedChoices(db);
        ObservedBoxes boxes;
        // The seed gives course 10 a grade of 12. Without this delete the pick would ask about
        // changing it instead of going straight to new mode.
        db.exec("DELETE FROM Tbl_no WHERE Sid = 1001 AND Cid = 10");
        Form3* sheet = sheetFor();
        Frm_regNO* entry = pickCourse(sheet, "10");
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(entry && entry->isVisible());
        QVERIFY(!forms::findForm("Form3"));
        // Closing the sheet also gives the main window back, although grade entry is now open.
        QVERIFY(m_main.isEnabled());
        QVERIFY(!entry->isChangeMode());
        QCOMPARE(entry->txtcid->text(), QString("10"));
        QCOMPARE(entry->txtbooknam->text(), QString("رياضي"));
        QCOMPARE(entry->txttecher->text(), QString("محمدي"));
        // A null QString equals an empty one, so this checks that the box is blank: a course
        // without a grade must not show up as 0.
        QCOMPARE(entry->txtno->text(), QString());
        QStringList student;
        // The eight boxes are compared as one list, in this order. The last value keeps its
        // leading zeros, which shows that it travels as text; passed through a number it would
        // come out as 12345678.
        for (QLineEdit* b :
             {entry->student.txtid, entry->student.txtlnam, entry->student.txtfnam, entry->student.txtdate,
              entry->student.txtfader, entry->student.txtbase, entry->student.txtvdate, entry->student.txtcod})
            student << b->text();
        QCOMPARE(student, QStringList({"1001", "علي", "رضايي", "1390/02/03", "حسن", "7", "1402", "0012345678"}));

        // Each activation sets the caption and puts the focus in the grade.
        QCOMPARE(entry->caption(), QString(40, ' ') + "ثبت نمره دانش آموز علي رضايي");
        QCOMPARE(QApplication::focusWidget(), entry->txtno);
        // Caption, name and focus are all disturbed before the window is activated again.
        // Otherwise the two checks after it would pass on what the first activation had left
        // behind.
        entry->setCaption(QString());
        entry->student.txtlnam->setText("علي اکبر");
        entry->Command1->setFocus();
        QVERIFY(testing_support::comeBackTo(entry));
        QCOMPARE(entry->caption(), QString(40, ' ') + "ثبت نمره دانش آموز علي اکبر رضايي");
        QCOMPARE(QApplication::focusWidget(), entry->txtno);
        // Back to the seeded name, so the save and the return to the sheet run with the student's
        // own data.
        entry->student.txtlnam->setText("علي");

        // A grade of 15: one new row, the message, and the sheet again with the grade listed.
        entry->txtno->setText(" 15 ");
        // The blanks around the 15 must not matter: the row is stored as 15.
        entry->Command1->click();
        processEvents();
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, QString("نمره ثبت گرديد"));
        QCOMPARE(boxes.shown[0].buttons, int(forms::vbOKOnly));
        QCOMPARE(boxes.shown[0].icon, int(forms::vbInformation));
        QCOMPARE(boxes.shown[0].title, QString("Vorlan1"));
        // Only 1001/10 is new; the grade of 0 and the other student's grade stand as seeded.
        QCOMPARE(storedGrades(db), QString("1001/10=15 1001/11=0 1002/20=18.5"));
        QVERIFY(!forms::findForm("Frm_regNO"));
        // Looked up anew, because the sheet held in the older pointer closed when the course was
        // picked and must not be used any more.
        auto* again = forms::findForm<Form3>("Form3");
        QVERIFY(again && again->isVisible());
        // This time grade entry showed the sheet, not the menu, so the main window stays enabled
        // while the sheet is visible.
        QVERIFY(m_main.isEnabled());
        QCOMPARE(again->student.txtid->text(), QString("1001"));
        QCOMPARE(again->student.txtfader->text(), QString("حسن"));
        QCOMPARE(gridRows(again->DataGrid2), QStringList({"10|رياضي|3|15"}));
    }

    void anExistingGradeAsksFirst()
    {
        testing_support::TestDatabase db;
        seedChoices(db);
        ObservedBoxes boxes;
        Form3* sheet = sheetFor();

        // The answer is set before the pick, because the question comes up while the pick is being
        // handled.
        boxes.answer(forms::vbNo);
        QVERIFY(!pickCourse(sheet, "10"));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, QString("نمره اين درس ثبت شده است. ايا ميخواهيد نمره را ويرايش کنيد؟"));
        QCOMPARE(boxes.shown[0].buttons, int(forms::vbYesNo));
        QCOMPARE(boxes.shown[0].icon, int(forms::vbCritical));
        QCOMPARE(boxes.shown[0].title, QString("Vorlan1"));
        // After No the same sheet stays visible, so the second half of the test can go on picking
        // from it.
        QVERIFY(sheet->isVisible());
        QVERIFY(!forms::findForm("Frm_regNO"));

        // A grade of 0 is not listed but still counts as entered.
        boxes.clear();
        boxes.answer(forms::vbYes);
        // Whether the question is asked depends on a grade row being there, not on its value.
        // Course 11 has a row with 0, so it asks, and grade entry then shows "0" and not a blank
        // box.
        Frm_regNO* entry = pickCourse(sheet, "11");
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY(entry);
        QCOMPARE(entry->txtno->text(), QString("0"));
        QCOMPARE(entry->txttecher->text(), QString("صادقي"));
        QCOMPARE(entry->student.txtfader->text(), QString("حسن"));
        QCOMPARE(entry->student.txtdate->text(), QString("1390/02/03"));
        QVERIFY(entry->isChangeMode());
    }

    void changeModeChangesOnlyItsRow()
    {
        testing_support::TestDatabase db;
        seedChoices(db);
        ObservedBoxes boxes;
        boxes.answer(forms::vbYes);
        Frm_regNO* entry = pickCourse(sheetFor(), "10");
        QCOMPARE(entry->txtno->text(), QString("12"));
        entry->txtno->setText("17");
        entry->Command1->click();
        processEvents();
        // Box 0 is the question whether to change the grade, box 1 the confirmation. value()
        // yields an empty text when there is no second box, so the test then fails on the
        // comparison instead of reading past the end.
        QCOMPARE(boxes.texts().value(1), QString("تغيرات ثبت گرديد"));
        QCOMPARE(boxes.shown.value(1).icon, int(forms::vbInformation));
        // Three rows before and three after: the 12 became 17 in place, and neither the student's
        // other grade nor the other student's was touched.
        QCOMPARE(storedGrades(db), QString("1001/10=17 1001/11=0 1002/20=18.5"));
        QCOMPARE(gridRows(forms::findForm<Form3>("Form3")->DataGrid2), QStringList({"10|رياضي|3|17"}));
        QVERIFY(!forms::findForm("Frm_regNO"));
    }

    // Another clerk (or a restore) deleted the grade being changed: the clerk hears so, it is
    // not entered again behind his back; the box is empty and the next save enters a new grade.
    void changeModeOfAGradeGoneMeanwhileStoresNothing()
    {
        testing_support::TestDatabase db;
        seedChoices(db);
        ObservedBoxes boxes;
        boxes.answer(forms::vbYes);
        Frm_regNO* entry = pickCourse(sheetFor(), "10");
        // Deleted after grade entry has opened in change mode and loaded the 12, so the save finds
        // no row left to change.
        db.exec("DELETE FROM Tbl_no WHERE Sid = 1001 AND Cid = 10");
        entry->txtno->setText("16");
        entry->Command1->click();
        processEvents();
        QCOMPARE(boxes.texts().value(1), data::messages::rowDeletedMeanwhile());
        // The 16 must not be in the table yet: a change that meets no row may not turn into an
        // insert by itself.
        QCOMPARE(storedGrades(db), QString("1001/11=0 1002/20=18.5"));
        QVERIFY(forms::findForm("Frm_regNO"));
        // The typed 16 has been dropped along with the old grade, which is why it is typed once
        // more below.
        QCOMPARE(entry->txtno->text(), QString());
        entry->txtno->setText("16");
        entry->Command1->click();
        processEvents();
        // The boxes are not cleared in this test, so they count on: 0 the question, 1 the notice
        // about the deleted row, 2 the confirmation. The wording is that of a new grade, so the
        // window has left change mode.
        QCOMPARE(boxes.texts().value(2), QString("نمره ثبت گرديد"));
        QCOMPARE(storedGrades(db), QString("1001/10=16 1001/11=0 1002/20=18.5"));
    }

    // The picker of course selection sets the shared flag to 0 and clears it on closing, the
    // grade sheet's picker sets it to -1: an open grade entry keeps the mode it was opened in.
    void gradeEntryKeepsItsModeWhilePickersUseTheFlag_data()
    {
        // The one flag chooses both the mode of grade entry and the picker that is opened
        // meanwhile.
        QTest::addColumn<bool>("change");
        QTest::newRow("change mode, course selection's picker") << true;
        QTest::newRow("new mode, grade sheet's picker") << false;
    }
    void gradeEntryKeepsItsModeWhilePickersUseTheFlag()
    {
        QFETCH(bool, change);
        testing_support::TestDatabase db;
        seedChoices(db);
        ObservedBoxes boxes;
        if (!change) db.exec("DELETE FROM Tbl_no WHERE Sid = 1001 AND Cid = 10");
        // Needed in change mode only. In new mode no question comes up and the answer is not used.
        boxes.answer(forms::vbYes);
        Frm_regNO* entry = pickCourse(sheetFor(), "10");
        QVERIFY(entry);
        // Drops the question of the change mode, so that both rows later expect exactly one text,
        // the confirmation.
        boxes.clear();

        if (change) {
            // Course selection and its picker are opened and closed again while grade entry stays
            // open; the picker goes first, then the window that opened it.
            auto* selection = forms::openFromMenu("Frm_Select");
            selection->findChild<QPushButton*>("Command1")->click();
            processEvents();
            QVERIFY(forms::findForm("Form2"));
            QVERIFY(forms::unload("Form2"));
            QVERIFY(forms::unload("Frm_Select"));
        } else {
            forms::openFromMenu("Form3")->findChild<QPushButton*>("Command1")->click();
            processEvents();
            QVERIFY(forms::findForm("Form2"));
            // The picker has to belong to the newly opened sheet, otherwise this row would not
            // exercise the grade sheet's use of the flag.
            QCOMPARE(forms::findForm<Form2>("Form2")->reportsTo(), forms::findForm("Form3"));
        }
        entry->txtno->setText("17");
        entry->Command1->click();
        processEvents();
        // The table ends up the same in both modes, a 12 changed to 17 or a new 17, so the message
        // is what shows which mode the save ran in.
        QCOMPARE(boxes.texts(), QStringList({change ? "تغيرات ثبت گرديد" : "نمره ثبت گرديد"}));
        QCOMPARE(storedGrades(db), QString("1001/10=17 1001/11=0 1002/20=18.5"));
        QVERIFY(!forms::findForm("Frm_regNO"));
        // Closes what is still open, in new mode the sheet and its picker, so the next data row
        // starts without windows.
        forms::unloadAll();
    }

    void closingWithoutSavingKeepsTheSheetHiddenWithTheStudent()
    {
        testing_support::TestDatabase db;
        seedChoices(db);
        ObservedBoxes boxes;
        boxes.answer(forms::vbYes);
        Frm_regNO* entry = pickCourse(sheetFor(), "10");
        entry->txtno->setText("19");
        // Closes the window itself instead of pressing its button, so the typed 19 is given up.
        QVERIFY(entry->close());
        processEvents();
        QCOMPARE(storedGrades(db), QString("1001/10=12 1001/11=0 1002/20=18.5"));
        QVERIFY(!forms::findForm("Frm_regNO"));
        QVERIFY(m_main.isEnabled());
        auto* hidden = forms::findForm<Form3>("Form3");
        // The sheet is loaded with the student but not shown. That differs from a save, which
        // brings the sheet back visible.
        QVERIFY(hidden && !hidden->isVisible());
        QCOMPARE(hidden->student.txtid->text(), QString("1001"));
        QCOMPARE(hidden->student.txtcod->text(), QString("0012345678"));
        QCOMPARE(gridRows(hidden->DataGrid2), QStringList({"10|رياضي|3|12"}));

        // The main menu shows the same student, and disables the main window again.
        QCOMPARE(forms::openFromMenu("Form3"), hidden);
        QVERIFY(hidden->isVisible());
        // The main window was enabled while the sheet was hidden; opening from the menu disables
        // it, even though the sheet was already loaded.
        QVERIFY(!m_main.isEnabled());
        QCOMPARE(hidden->student.txtlnam->text(), QString("علي"));

        // A new grade after that closed edit is added; no other grade changes.
        testing_support::addSelection(db, 1001, 20, 4);
        // The new choice went straight into the table. Without reading the lists again, course 20
        // would be missing from the grid and pickCourse would end the program.
        hidden->reloadLists();
        Frm_regNO* fresh = pickCourse(hidden, "20");
        // The edit closed before was in change mode; that mode must not carry over to the next
        // grade entry.
        QVERIFY(!fresh->isChangeMode());
        fresh->txtno->setText("11");
        fresh->Command1->click();
        processEvents();
        // Both students now have a grade in course 20, 11 and 18.5, so a save that went by course
        // alone would show up here.
        QCOMPARE(storedGrades(db), QString("1001/10=12 1001/11=0 1001/20=11 1002/20=18.5"));
    }

    void gradeCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Read for valid texts only; the rows with false carry 0.0 as a filler.
        QTest::addColumn<double>("stored");
        // Both ends of the range belong to it: 0 and 20 are accepted.
        QTest::newRow("0") << "0" << true << 0.0;
        QTest::newRow("20") << "20" << true << 20.0;
        QTest::newRow("18.5") << "18.5" << true << 18.5;
        QTest::newRow("19.75") << "19.75" << true << 19.75;
        QTest::newRow("blanks around") << "  7 " << true << 7.0;
        // Persian digits and the Persian decimal separator are accepted, also mixed with Latin
        // ones, and reach the table as the plain number: ۱۸٫۵ is stored as 18.5.
        QTest::newRow("Persian digits") << "۱۸.۵" << true << 18.5;
        QTest::newRow("Persian decimal separator") << "۱۸٫۵" << true << 18.5;
        QTest::newRow("Latin digits, Persian separator") << "19٫75" << true << 19.75;
        QTest::newRow("two separators") << "۱۸٫۵٫۱" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blanks only") << "   " << false << 0.0;
        QTest::newRow("-1") << "-1" << false << 0.0;
        QTest::newRow("21") << "21" << false << 0.0;
        // The limit applies to the exact value, before any rounding: 20.01 is refused just as 21
        // is.
        QTest::newRow("20.5") << "20.5" << false << 0.0;
        QTest::newRow("20.01") << "20.01" << false << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        // A comma is no decimal separator here, and text after a number is not cut off: "15a" is
        // refused and does not count as 15.
        QTest::newRow("comma") << "18,5" << false << 0.0;
        QTest::newRow("number then letters") << "15a" << false << 0.0;
    }
    void gradeCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, stored);
        // Each text runs through both modes, because a save in new mode adds a row while one in
        // change mode alters the existing 12.
        for (const bool change : {false, true}) {
            // Built inside the loop, so the second pass starts from the seed again and not from
            // what the first pass stored.
            testing_support::TestDatabase db;
            seedChoices(db);
            ObservedBoxes boxes;
            if (!change) db.exec("DELETE FROM Tbl_no WHERE Sid = 1001 AND Cid = 10");
            if (change) boxes.answer(forms::vbYes);
            Frm_regNO* entry = pickCourse(sheetFor(), "10");
            QVERIFY(entry);
            boxes.clear();
            entry->txtno->setText(text);
            entry->Command1->click();
            processEvents();
            // The result is an invalid QVariant when there is no such row, which the branch for
            // refused texts relies on.
            const QVariant no = db.scalar("SELECT No FROM Tbl_no WHERE Sid = 1001 AND Cid = 10");
            if (valid) {
                QCOMPARE(no.toDouble(), stored);
                QCOMPARE(boxes.texts(), QStringList({change ? "تغيرات ثبت گرديد" : "نمره ثبت گرديد"}));
                QVERIFY(!forms::findForm("Frm_regNO"));
            } else {
                QCOMPARE(boxes.shown.size(), 1);
                QCOMPARE(boxes.shown[0].text, QString("لطفا نمره را بين 0 تا 20 وارد کنيد."));
                QCOMPARE(boxes.shown[0].buttons, int(forms::vbOKOnly));
                QCOMPARE(boxes.shown[0].icon, int(forms::vbCritical));
                QCOMPARE(boxes.shown[0].title, QString("Vorlan1"));
                // After a refusal the row exists exactly when it existed before: in change mode it
                // still holds 12, in new mode there is none.
                QCOMPARE(no.isValid(), change);
                if (change) QCOMPARE(no.toDouble(), 12.0);
                // The seed has three grades. New mode deleted one of them beforehand, so two are
                // expected there.
                QCOMPARE(db.count("Tbl_no"), change ? 3 : 2);
                QCOMPARE(forms::findForm("Frm_regNO"), entry);
                // The refused text stays as typed, blanks included, so the clerk can correct it.
                QCOMPARE(entry->txtno->text(), text);
                // Asks the window for its own focus child, which holds even when the window is not
                // the active one on the test machine.
                QCOMPARE(entry->focusWidget(), entry->txtno);
                QCOMPARE(entry->isChangeMode(), change);
            }
        }
    }

    void aStudentCodeOfLettersIsAStoreError()
    {
        testing_support::TestDatabase db;
        seedChoices(db);
        ObservedBoxes boxes;
        Form3* sheet = sheetFor();
        // The third character is the letter O, not a zero. The lists still show the courses loaded
        // for 1001, so there is a row to pick.
        sheet->student.txtid->setText("10O1");
        sheet->DataGrid1->pickRow(0);
        processEvents();
        QCOMPARE(boxes.shown.size(), 1);
        // The message names the field and the rule it breaks, and the pick ends there with the
        // sheet still open.
        QCOMPARE(boxes.shown[0].text,
                 QString("مقدار «کد دانش‌آموز» باید یک عدد صحیح باشد."));
        QCOMPARE(boxes.shown[0].icon, int(forms::vbCritical));
        QVERIFY(!forms::findForm("Frm_regNO"));
        QVERIFY(sheet->isVisible());

        // The same in grade entry: nothing half stored, the window stays open.
        db.exec("DELETE FROM Tbl_no WHERE Sid = 1001 AND Cid = 10");
        // The same sheet works again once the code is right; the error has left nothing behind.
        sheet->student.txtid->setText("1001");
        Frm_regNO* entry = pickCourse(sheet, "10");
        entry->student.txtid->setText("x1001");  // locked for the clerk, but a stray write must not store
        entry->txtno->setText("15");
        // Cleared only now, so that the box from the sheet is not counted with the one from the
        // save.
        boxes.clear();
        entry->Command1->click();
        processEvents();
        QCOMPARE(boxes.texts(),
                 QStringList({"مقدار «کد دانش‌آموز» باید یک عدد صحیح باشد."}));
        // Three seeded grades less the one deleted above makes two: the refused save added no row.
        QCOMPARE(db.count("Tbl_no"), 2);
        QCOMPARE(forms::findForm("Frm_regNO"), entry);
    }

    void gradeEntryLayout()
    {
        testing_support::TestDatabase db;
        auto* entry = qobject_cast<Frm_regNO*>(forms::form("Frm_regNO"));
        // A twip is 1/1440 inch, so at 96 dots per inch the window is 654 by 264 pixels.
        QCOMPARE(entry->twipsWidth(), 9810);
        QCOMPARE(entry->twipsHeight(), 3960);
        QCOMPARE(entry->Frame2->title(), QString("ثبت نمره"));
        QCOMPARE(entry->Command1->text(), QString("ثبت و بازگشت"));
        const QColor yellow(255, 255, 192);
        int locked = 0;
        for (QLineEdit* b : entry->findChildren<QLineEdit*>()) {
            // The grade is the one box the clerk may type in; all the others must be read-only and
            // yellow.
            if (b == entry->txtno) continue;
            QVERIFY2(b->isReadOnly(), qPrintable(b->objectName()));
            QCOMPARE(b->palette().color(QPalette::Base), yellow);
            ++locked;
        }
        // Eight student boxes plus course code, course name and teacher. The loop alone would not
        // notice a box that has gone missing, but the count does.
        QCOMPARE(locked, 11);
        QVERIFY(!entry->txtno->isReadOnly());
        QCOMPARE(entry->txtno->palette().color(QPalette::Base), QColor(Qt::white));
        QVERIFY(entry->txtno->alignment() & Qt::AlignHCenter);
        QCOMPARE(entry->txtno->accessibleName(), QString("نمره درس"));
        QCOMPARE(entry->student.txtfader->accessibleName(), QString("نام پدر"));
        // The form reads from right to left, so the field that comes first has the larger x.
        QVERIFY(entry->student.txtfader->x() > entry->student.txtdate->x());  // row 3: father's name first
        QVERIFY(entry->Frame2->x() > entry->Command1->x());
    }

    void printingFillsTheReportCard()
    {
        testing_support::TestDatabase db;
        seedChoices(db);
        testing_support::addGrade(db, 1001, 12, 19);  // no teacher: not printed
        ObservedBoxes boxes;
        Form3* sheet = sheetFor();
        sheet->Command2->click();
        processEvents();
        QVERIFY(boxes.shown.isEmpty());
        auto* card = forms::findForm<reports::DataReport3>("DataReport3");
        QVERIFY(card && card->isVisible());
        QVERIFY(sheet->isVisible());
        QCOMPARE(card->labelCaption("Section2", "lblid"), QString("1001"));
        QCOMPARE(card->labelCaption("Section2", "lbllnam"), QString("علي"));
        QCOMPARE(card->labelCaption("Section2", "lblfnam"), QString("رضايي"));
        QCOMPARE(card->labelCaption("Section2", "lblcod"), QString("0012345678"));
        QCOMPARE(card->labelCaption("Section2", "lblbid"), QString("7"));
        QCOMPARE(card->labelCaption("Section2", "lblfader"), QString("حسن"));
        // One line per grade: 10 with the student's teacher of its two, 11 with its grade of
        // 0, 12 (no teacher teaches it) with an empty teacher.
        QStringList lines;
        // The model's items are collected by name and then sorted, so the check does not depend on
        // the order in which they are printed.
        for (const auto* item : card->pageModel().itemsNamed("txttecher")) lines << item->text;
        lines.sort();
        QCOMPARE(lines, QStringList({"", "صادقي", "محمدي"}));
        QStringList grades;
        for (const auto* item : card->pageModel().itemsNamed("txtno")) grades << item->text;
        grades.sort();
        // The card lists more than the second list of the sheet: the 0 of course 11 and the 19 of
        // course 12 are both printed.
        QCOMPARE(grades, QStringList({"0", "12", "19"}));
        QVERIFY(!m_main.isEnabled());  // the card disables nothing; the sheet came from the menu

        // A second student prints his own captions and lines.
        sheet->student.txtid->setText("1002");
        sheet->student.txtlnam->setText("مريم");
        sheet->Command2->click();
        processEvents();
        // The card is not looked up again: the second print fills the window that is already open.
        QCOMPARE(card->labelCaption("Section2", "lblid"), QString("1002"));
        QCOMPARE(card->labelCaption("Section2", "lbllnam"), QString("مريم"));
        // Without this the three grades of the first student would still be in the list.
        grades.clear();
        for (const auto* item : card->pageModel().itemsNamed("txtno")) grades << item->text;
        QCOMPARE(grades, QStringList({"18.5"}));
    }

    // The card's lines and totals as the sheet's own statement gives them: each grade once,
    // with the teacher the student chose for it.
    void reportCardCountsEachGradeOnce_data()
    {
        QTest::addColumn<QString>("change");  // run on the school before printing
        QTest::addColumn<QStringList>("lines");  // "course|teacher|grade", in course order
        // For the first row: 15 + 17 = 32, 3 + 2 = 5 units, and 32 / 2 = 16. The last figure is
        // the plain average of the grades; weighted by units it would be 79 / 5 = 15.8.
        QTest::addColumn<QStringList>("totals");  // Function1, Function2, Function3
        // 1001 takes 10 (3 units) with محمدي of its two teachers and 11 (2 units) with صادقي.
        QTest::newRow("a course of two teachers prints once")
            << QString() << QStringList({"10|محمدي|15", "11|صادقي|17"}) << QStringList({"32", "5", "16"});
        // Teacher 3 is the one chosen for course 11. With him gone the line stays and only the
        // teacher is blank, so the totals do not move.
        QTest::newRow("the teacher was deleted")
            << "DELETE FROM Tbl_techer WHERE Tid = 3" << QStringList({"10|محمدي|15", "11||17"})
            << QStringList({"32", "5", "16"});
        // The chosen teacher still exists but no longer teaches course 11. His name is printed
        // only while choice and teaching agree.
        QTest::newRow("the teacher now teaches another course")
            << "UPDATE Tbl_techer SET cid = 20 WHERE Tid = 3" << QStringList({"10|محمدي|15", "11||17"})
            << QStringList({"32", "5", "16"});
        // Course 10 has two teachers, and without the choice nothing says which one is meant, so
        // the name stays blank rather than showing either.
        QTest::newRow("the choice was removed")
            << "DELETE FROM Tbl_select WHERE Cid = 10" << QStringList({"10||15", "11|صادقي|17"})
            << QStringList({"32", "5", "16"});
        // A third grade: 15 + 17 + 4 = 36 and 36 / 3 = 12. The units rise from 5 to 7, so course
        // 12 counts 2.
        QTest::newRow("a course nobody teaches")
            << "INSERT INTO Tbl_no (Sid, Cid, No) VALUES (1001, 12, 4)"
            << QStringList({"10|محمدي|15", "11|صادقي|17", "12||4"}) << QStringList({"36", "7", "12"});
        // The 0 is part of the divisor: 15 / 2 = 7.5. Leaving it out would give an average of 15.
        QTest::newRow("a grade of 0 counts")
            << "UPDATE Tbl_no SET No = 0 WHERE Cid = 11" << QStringList({"10|محمدي|15", "11|صادقي|0"})
            << QStringList({"15", "5", "7.5"});
    }
    void reportCardCountsEachGradeOnce()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, totals);
        testing_support::TestDatabase db;
        seedSchool(db);
        testing_support::addSelection(db, 1001, 10, 2);
        testing_support::addSelection(db, 1001, 11, 3);
        // The other student chose the same course with the other teacher. Going by the course
        // alone would print that teacher as well, or print the line twice; the 9 added below must
        // stay out of the totals.
        testing_support::addSelection(db, 1002, 10, 1);
        testing_support::addGrade(db, 1001, 10, 15);
        testing_support::addGrade(db, 1001, 11, 17);
        testing_support::addGrade(db, 1002, 10, 9);
        // Applied before the sheet is opened, so both the sheet and the card see the changed
        // school from the start.
        if (!change.isEmpty()) db.exec(change);
        ObservedBoxes boxes;
        Form3* sheet = sheetFor();
        sheet->Command2->click();
        processEvents();
        QVERIFY(boxes.shown.isEmpty());
        auto* card = forms::findForm<reports::DataReport3>("DataReport3");
        QVERIFY(card);
        const auto& model = card->pageModel();
        const auto cids = model.itemsNamed("txtcid");
        const auto teachers = model.itemsNamed("txttecher");
        const auto grades = model.itemsNamed("txtno");
        // The three lists are read in parallel below, so they must be equally long before one
        // index serves them all.
        QCOMPARE(teachers.size(), cids.size());
        QCOMPARE(grades.size(), cids.size());
        QStringList printed;
        for (int i = 0; i < cids.size(); ++i)
            printed << cids[i]->text + '|' + teachers[i]->text + '|' + grades[i]->text;
        // The course codes here all have two digits, so sorting the texts gives course order.
        printed.sort();
        QCOMPARE(printed, lines);
        QStringList sums;
        for (const char* f : {"Function1", "Function2", "Function3"}) sums << model.itemsNamed(f).value(0)->text;
        QCOMPARE(sums, totals);
        // Sheet and card are closed before the next data row builds its own database.
        forms::unloadAll();
    }

    void printingWithoutAStudentIsRefused()
    {
        testing_support::TestDatabase db;
        seedChoices(db);
        ObservedBoxes boxes;
        // Opened from the menu, so the student's boxes are still blank when the print button is
        // pressed.
        auto* sheet = qobject_cast<Form3*>(forms::openFromMenu("Form3"));
        sheet->Command2->click();
        processEvents();
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, QString("ابتدا دانش آموز را انتخاب کنيد، سپس کارنامه را چاپ کنيد."));
        QCOMPARE(boxes.shown[0].icon, int(forms::vbCritical));
        // The refusal comes before the card is loaded, so there is not even a hidden one.
        QVERIFY(!forms::findForm("DataReport3"));
    }
};

// Supplies main() with a QApplication, which the widgets need and which exists before initTestCase
// uses qApp. The class has Q_OBJECT inside a .cpp file, so the moc output is included after it.
QTEST_MAIN(TestGradeSheet)
#include "tst_grade_sheet.moc"
