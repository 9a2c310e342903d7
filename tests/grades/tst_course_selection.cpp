// The student picker and course selection: which window a picked student lands in, the
// offered and chosen lists, adding after the question, the silent refusal of a course chosen
// already, and removal.
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "screens/grades/course_selection.h"
#include "screens/grades/grade_sheet.h"
#include "screens/grades/register.h"
#include "screens/grades/student_picker.h"
#include "tests/grades/grades_fixture.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace grades_testing;
using testing_support::processEvents;

// Drives the picker, course selection and grade sheet through their own buttons and grids, then
// compares grid rows, box texts, shown messages and table counts. Each test creates its
// TestDatabase before it opens a window, and scripts the message boxes before the click that shows
// them, because a box is answered inside the pick itself. Picks are followed by processEvents
// wherever the test goes on to ask whether the picker has closed. The tests share the main window,
// which course selection disables while it is open.
class TestCourseSelection : public QObject {
    Q_OBJECT

private:
    // Handed to forms as the main window, so the tests can see it disabled and enabled again. As a
    // member it is built after the QApplication that QTEST_MAIN creates, which a QWidget requires.
    QWidget m_main;

    // Opens course selection from the menu and picks the student of the given row.
    Frm_Select* selectionWithStudent(int pickerRow = 0)
    {
        auto* w = qobject_cast<Frm_Select*>(forms::openFromMenu("Frm_Select"));
        w->Command1->click();
        auto* picker = forms::findForm<Form2>("Form2");
        if (!picker) qFatal("the picker did not open");
        // With the seeded school row 0 is student 1001 of level 7 and row 1 is student 1002 of
        // level 8.
        picker->DataGrid1->pickRow(pickerRow);
        // Events queued by the pick run here, before the caller looks at the window.
        processEvents();
        return w;
    }

private slots:
    // Qt Test runs this once before the first test. The windows are opened by name everywhere
    // below, so they are registered here.
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        registerGradeWindows();
        forms::setMainWindow(&m_main);
    }
    // Runs before each test. Several tests end with course selection still open, which leaves the
    // main window disabled, so it is enabled again here.
    void init() { m_main.setEnabled(true); }

    // Follows one whole trip: open selection, open the picker, pick, check the boxes and both
    // lists, then go back to the main window.
    void pickerHandsAllEightFieldsAndBothListsToSelection()
    {
        testing_support::TestDatabase db;
        seedSchool(db);
        ObservedBoxes boxes;
        auto* w = qobject_cast<Frm_Select*>(forms::openFromMenu("Frm_Select"));
        QVERIFY(w);
        // The caption starts with 35 spaces, and they count in the comparison.
        QCOMPARE(w->caption(), QString(35, ' ') + "انتخاب دروس دانش آموز");
        QVERIFY(!m_main.isEnabled());
        QCOMPARE(w->DataGrid1->rowCount(), 0);

        w->Command1->click();
        auto* picker = forms::findForm<Form2>("Form2");
        QVERIFY(picker && picker->isVisible());
        QCOMPARE(picker->reportsTo(), w);
        QCOMPARE(picker->caption(), QString("ليست دانش آموزان"));
        QCOMPARE(picker->DataGrid1->gridColumns().size(), 10);
        QCOMPARE(picker->DataGrid1->model()->headerData(4, Qt::Horizontal).toString(), QString("تاريخ تولد"));
        // The ten shown values include neither the level nor vdate, yet both arrive in the boxes
        // below as 7 and 1402. The picker therefore passes on more than the row displays.
        QCOMPARE(gridRows(picker->DataGrid1).value(0),
                 QString("1001|علي|رضايي|حسن|1390/02/03|0012345678|معلم|0911|021|تهران"));

        picker->DataGrid1->pickRow(0);
        processEvents();
        QVERIFY(!forms::findForm("Form2"));
        // The order follows the box names in the loop below, where the birth date comes before the
        // father's name, the reverse of the picker's row.
        const QStringList expected = {"1001", "علي", "رضايي", "1390/02/03", "حسن", "7", "1402", "0012345678"};
        QStringList got;
        for (const char* f : {"txtid", "txtlnam", "txtfnam", "txtdate", "txtfader", "txtbase", "txtvdate", "txtcod"})
            got << box("Frm_Select", f)->text();
        QCOMPARE(got, expected);

        // One row per course-teacher pair of level 7: the two-teacher course twice, the
        // teacher-less course 12 and the level-8 course not at all.
        QStringList offered = gridRows(w->DataGrid1);
        // Sorted so that the check covers which rows are offered and not the order in which the
        // query returns them.
        offered.sort();
        QCOMPARE(offered, QStringList({"10|رياضي|1|3", "10|رياضي|2|3", "11|علوم|3|2"}));
        QCOMPARE(w->DataGrid2->rowCount(), 0);
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(!m_main.isEnabled());  // the picker never touches the main window

        // Going back closes the window, and that is what enables the main window again.
        w->Command4->click();
        processEvents();
        QVERIFY(!forms::findForm("Frm_Select"));
        QVERIFY(m_main.isEnabled());
    }

    // Both windows stay open and use a picker of the same name, so its target has to be set anew
    // at each opening. The test goes from the sheet to selection and back to the sheet to catch a
    // target left over from the time before.
    void pickerReportsToTheWindowThatOpenedItLast()
    {
        testing_support::TestDatabase db;
        seedSchool(db);
        ObservedBoxes boxes;
        auto* sheet = qobject_cast<Form3*>(forms::openFromMenu("Form3"));
        auto* selection = qobject_cast<Frm_Select*>(forms::openFromMenu("Frm_Select"));

        // From the grade sheet, closed by its close box without a pick.
        sheet->Command1->click();
        QCOMPARE(forms::findForm<Form2>("Form2")->reportsTo(), sheet);
        // Closed without a pick, so nothing may be written to the sheet, which is checked further
        // down.
        QVERIFY(forms::findForm("Form2")->close());
        processEvents();

        // Then from course selection: the pick goes there, the grade sheet stays empty.
        selection->Command1->click();
        QCOMPARE(forms::findForm<Form2>("Form2")->reportsTo(), selection);
        forms::findForm<Form2>("Form2")->DataGrid1->pickRow(1);
        processEvents();
        QCOMPARE(selection->student.txtid->text(), QString("1002"));
        QCOMPARE(selection->student.txtbase->text(), QString("8"));
        // Student 1002 is of level 8, and the only course of that level is 20 with teacher 4,
        // which gives a single row.
        QCOMPARE(gridRows(selection->DataGrid1), QStringList({"20|فيزيک|4|4"}));
        QCOMPARE(sheet->student.txtid->text(), QString());

        // And from the grade sheet again: its own two lists are run for the student.
        testing_support::addSelection(db, 1001, 10, 2);
        // The selection and the grade are stored before the pick, since the pick is what runs the
        // sheet's lists.
        testing_support::addGrade(db, 1001, 10, 17);
        sheet->Command1->click();
        forms::findForm<Form2>("Form2")->DataGrid1->pickRow(0);
        processEvents();
        QCOMPARE(sheet->student.txtid->text(), QString("1001"));
        QCOMPARE(sheet->student.txtvdate->text(), QString("1402"));
        // The sheet shows the teacher's name, here that of teacher 2, where course selection shows
        // the number.
        QCOMPARE(gridRows(sheet->DataGrid1), QStringList({"10|رياضي|محمدي|3"}));
        QCOMPARE(gridRows(sheet->DataGrid2), QStringList({"10|رياضي|3|17"}));
        // A pick changes only the window that asked: selection still holds 1002 while the sheet
        // now holds 1001.
        QCOMPARE(selection->student.txtid->text(), QString("1002"));
        QVERIFY(!forms::findForm("Form2"));
        QVERIFY(boxes.shown.isEmpty());
    }

    // The picker hands the student to the window that asked, which shows him in its own
    // boxes: boxes given other names still get him, and his lists still run.
    void aPickArrivesWhateverTheBoxesAreNamed()
    {
        testing_support::TestDatabase db;
        seedSchool(db);
        auto* sheet = qobject_cast<Form3*>(forms::openFromMenu("Form3"));
        auto* selection = qobject_cast<Frm_Select*>(forms::openFromMenu("Frm_Select"));
        // After this no box answers to its old object name, so the test reads them through the
        // student member instead of the fixture's lookup by name.
        for (QLineEdit* b : sheet->student.boxes() + selection->student.boxes())
            b->setObjectName(b->objectName() + "_renamed");
        testing_support::addSelection(db, 1001, 10, 2);

        selection->Command1->click();
        forms::findForm<Form2>("Form2")->DataGrid1->pickRow(1);
        processEvents();
        QVERIFY(!forms::findForm("Form2"));
        QCOMPARE(selection->student.txtid->text(), QString("1002"));
        QCOMPARE(selection->student.txtbase->text(), QString("8"));
        QCOMPARE(gridRows(selection->DataGrid1), QStringList({"20|فيزيک|4|4"}));

        sheet->Command1->click();
        forms::findForm<Form2>("Form2")->DataGrid1->pickRow(0);
        processEvents();
        QVERIFY(!forms::findForm("Form2"));
        QStringList shown;
        // boxes() gives the eight boxes in a fixed order, code first and national code last, and
        // the expected list relies on it.
        for (QLineEdit* b : sheet->student.boxes()) shown << b->text();
        QCOMPARE(shown, QStringList({"1001", "علي", "رضايي", "1390/02/03", "حسن", "7", "1402", "0012345678"}));
        QCOMPARE(gridRows(sheet->DataGrid1), QStringList({"10|رياضي|محمدي|3"}));
    }

    // The list is counted at two openings with an insert between them: 2 seeded students, then 3.
    void pickerReadsTheListAtEachOpening()
    {
        testing_support::TestDatabase db;
        seedSchool(db);
        auto* selection = qobject_cast<Frm_Select*>(forms::openFromMenu("Frm_Select"));
        selection->Command1->click();
        QCOMPARE(forms::findForm<Form2>("Form2")->DataGrid1->rowCount(), 2);
        forms::findForm("Form2")->close();
        processEvents();
        // Written straight to the table, so no window is told of it; only a fresh read can find
        // the third row.
        db.exec("INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, Bid, vdate)"
                " VALUES (1003, 'سارا', 'نيکو', 'علي', '', '', 7, '')");
        selection->Command1->click();
        QCOMPARE(forms::findForm<Form2>("Form2")->DataGrid1->rowCount(), 3);
    }

    // The school is not seeded here, so the picker opens empty. A pick then still closes it, but
    // hands over no student.
    void pickerWithNoStudentsClosesAndWritesNothing()
    {
        testing_support::TestDatabase db;
        ObservedBoxes boxes;
        auto* selection = qobject_cast<Frm_Select*>(forms::openFromMenu("Frm_Select"));
        // A value typed beforehand shows the difference between writing nothing and writing
        // blanks: 55 must survive the pick.
        selection->student.txtid->setText("55");
        selection->Command1->click();
        auto* picker = forms::findForm<Form2>("Form2");
        QCOMPARE(picker->DataGrid1->rowCount(), 0);
        picker->DataGrid1->pickRow(0);
        processEvents();
        QVERIFY(!forms::findForm("Form2"));
        QCOMPARE(selection->student.txtid->text(), QString("55"));
        QCOMPARE(selection->student.txtlnam->text(), QString());
        QVERIFY(boxes.shown.isEmpty());
    }

    // The boxes are filled one after another, so a Null halfway leaves those before it written and
    // those after it untouched.
    void pickerStopsSilentlyAtAValueThatIsNotText()
    {
        testing_support::TestDatabase db;
        // Only the father's name is Null. The birth date, filled just before it, and the level,
        // filled just after it, mark where the writing stops.
        db.exec("INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, Bid, vdate)"
                " VALUES (7, 'نادر', 'امیني', NULL, '1391', '1', 7, '1403')");
        ObservedBoxes boxes;
        auto* selection = qobject_cast<Frm_Select*>(forms::openFromMenu("Frm_Select"));
        selection->Command1->click();
        forms::findForm<Form2>("Form2")->DataGrid1->pickRow(0);
        processEvents();
        // Written up to the Null father's name; the picker stays open, no message, no lists.
        QCOMPARE(selection->student.txtid->text(), QString("7"));
        QCOMPARE(selection->student.txtdate->text(), QString("1391"));
        // The level in the table is 7, so an empty box shows that the writing ended before it was
        // reached.
        QCOMPARE(selection->student.txtbase->text(), QString());
        QVERIFY(forms::findForm("Form2"));
        QCOMPARE(selection->DataGrid1->rowCount(), 0);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(forms::findForm<Form2>("Form2")->reportsTo(), selection);  // until it closes
        forms::findForm("Form2")->close();
        processEvents();
        QVERIFY(!forms::findForm("Form2"));
    }

    // The order is question, store, refresh of the chosen list, confirmation. The same course is
    // then picked again with either teacher.
    void addingAsksThenShowsTheNewRowBeforeConfirming()
    {
        testing_support::TestDatabase db;
        seedSchool(db);
        ObservedBoxes boxes;
        Frm_Select* w = selectionWithStudent();
        // The row is found by its content because the order of the offered rows is not fixed by
        // the test; indexOf gives -1 if it is absent.
        const int row = gridRows(w->DataGrid1).indexOf("10|رياضي|2|3");
        QVERIFY(row >= 0);

        QStringList chosenAtEachBox;
        // onShow runs before the box is answered, so each entry is the chosen list as the user
        // would see it behind that box. An empty list is recorded as an empty string.
        boxes.onShow = [&](const forms::MessageBoxRequest&) { chosenAtEachBox << gridRows(w->DataGrid2).join(';'); };
        // Only the question needs a scripted answer; the confirmation has just an OK button.
        boxes.answer(forms::vbYes);
        w->DataGrid1->pickRow(row);

        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[0].text, QString("ايا درس بامشخصه 10 اضافه شود؟"));
        QCOMPARE(boxes.shown[0].buttons, int(forms::vbYesNo));
        QCOMPARE(boxes.shown[0].icon, 0);
        QCOMPARE(boxes.shown[0].title, QString("Vorlan1"));
        QCOMPARE(boxes.shown[1].text, QString("مشخصه درس 10ثبت شد."));
        QCOMPARE(boxes.shown[1].buttons, int(forms::vbOKOnly));
        QCOMPARE(boxes.shown[1].icon, 0);
        QCOMPARE(boxes.shown[1].title, QString("Vorlan1"));
        // Nothing is chosen while the question shows; by the confirmation the row of course 10
        // with teacher 2 is already in the list.
        QCOMPARE(chosenAtEachBox, QStringList({"", "10|2"}));
        QCOMPARE(db.count("Tbl_select"), 1);
        QCOMPARE(db.count("Tbl_select", "Sid = 1001 AND Cid = 10 AND Tid = 2"), 1);

        // The same course with the other teacher: nothing shown, nothing stored.
        boxes.clear();
        // The refusal goes by student and course, not by teacher: course 10 is held with teacher
        // 2, so the rows of teacher 1 and teacher 2 are both turned down.
        w->DataGrid1->pickRow(gridRows(w->DataGrid1).indexOf("10|رياضي|1|3"));
        w->DataGrid1->pickRow(gridRows(w->DataGrid1).indexOf("10|رياضي|2|3"));
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(db.count("Tbl_select"), 1);
        // Still teacher 2, so the second pick did not replace the teacher either.
        QCOMPARE(db.scalar("SELECT Tid FROM Tbl_select WHERE Sid = 1001 AND Cid = 10").toInt(), 2);
        QCOMPARE(gridRows(w->DataGrid1).size(), 3);  // the offered list stays as it was
    }

    void answeringNoStoresNothing()
    {
        testing_support::TestDatabase db;
        seedSchool(db);
        ObservedBoxes boxes;
        Frm_Select* w = selectionWithStudent();
        const QStringList offered = gridRows(w->DataGrid1);
        boxes.answer(forms::vbNo);
        w->DataGrid1->pickRow(offered.indexOf("11|علوم|3|2"));
        // The question is the only box: after No there is no confirmation.
        QCOMPARE(boxes.texts(), QStringList({"ايا درس بامشخصه 11 اضافه شود؟"}));
        QCOMPARE(db.count("Tbl_select"), 0);
        QCOMPARE(gridRows(w->DataGrid1), offered);
        QCOMPARE(w->DataGrid2->rowCount(), 0);
    }

    // Removal asks nothing first; the one box comes after the row is gone. The grade lives in
    // Tbl_no and is not touched.
    void removingAtOnceLeavesTheGrade()
    {
        testing_support::TestDatabase db;
        seedSchool(db);
        testing_support::addSelection(db, 1001, 11, 3);
        // Same course and teacher for another student, so a delete that ignored the student would
        // be noticed.
        testing_support::addSelection(db, 1002, 11, 3);
        testing_support::addGrade(db, 1001, 11, 14);
        ObservedBoxes boxes;
        Frm_Select* w = selectionWithStudent();
        QCOMPARE(gridRows(w->DataGrid2), QStringList({"11|3"}));

        w->DataGrid2->pickRow(0);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, QString("درس با مشخصه 11خذف شد."));
        QCOMPARE(boxes.shown[0].buttons, int(forms::vbOKOnly));
        QCOMPARE(boxes.shown[0].icon, 0);
        QCOMPARE(boxes.shown[0].title, QString("Vorlan1"));
        QCOMPARE(w->DataGrid2->rowCount(), 0);
        QCOMPARE(db.count("Tbl_select", "Sid = 1001"), 0);
        QCOMPARE(db.count("Tbl_select", "Sid = 1002 AND Cid = 11"), 1);
        QCOMPARE(db.scalar("SELECT No FROM Tbl_no WHERE Sid = 1001 AND Cid = 11").toDouble(), 14.0);

        // A row that has gone meanwhile: silently nothing.
        testing_support::addSelection(db, 1001, 10, 1);
        w->reloadLists();
        // Deleted behind the window's back: the grid still shows the row loaded just above, but
        // the table no longer has it.
        db.exec("DELETE FROM Tbl_select WHERE Sid = 1001");
        boxes.clear();
        w->DataGrid2->pickRow(0);
        QVERIFY(boxes.shown.isEmpty());
    }

    // Both grids are empty until a student is picked, so row 0 does not exist and neither the
    // question nor a removal may start.
    void beforeAnyStudentPicksDoNothing()
    {
        testing_support::TestDatabase db;
        seedSchool(db);
        ObservedBoxes boxes;
        auto* w = qobject_cast<Frm_Select*>(forms::openFromMenu("Frm_Select"));
        w->DataGrid1->pickRow(0);
        w->DataGrid2->pickRow(0);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(db.count("Tbl_select"), 0);
    }

    // The code is taken from the txtid box at each add or remove, not remembered from the pick.
    // What is typed there afterwards decides whose selection changes.
    void theStudentCodeIsReadAtTheMomentOfTheAction()
    {
        testing_support::TestDatabase db;
        seedSchool(db);
        ObservedBoxes boxes;
        Frm_Select* w = selectionWithStudent();
        // Kept for the whole test as a source of row numbers; the comparison after the first add
        // shows that the order has not moved.
        const QStringList offered = gridRows(w->DataGrid1);

        // Another number typed by hand: the selection is stored for it.
        w->student.txtid->setText("1002");
        boxes.answer(forms::vbYes);
        w->DataGrid1->pickRow(offered.indexOf("11|علوم|3|2"));
        QCOMPARE(db.count("Tbl_select", "Sid = 1002 AND Cid = 11 AND Tid = 3"), 1);
        QCOMPARE(gridRows(w->DataGrid2), QStringList({"11|3"}));
        // The offered rows are still those of level 7, although 1002 is a student of level 8:
        // retyping the code alone does not change them.
        QCOMPARE(gridRows(w->DataGrid1), offered);

        // Letters: the store's own message, nothing stored, the window as it was.
        boxes.clear();
        w->student.txtid->setText("12ab");
        w->DataGrid1->pickRow(offered.indexOf("10|رياضي|1|3"));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text,
                 QString("مقدار «کد دانش‌آموز» باید یک عدد صحیح باشد."));
        QCOMPARE(boxes.shown[0].icon, int(forms::vbCritical));
        // The one row is the selection stored for 1002 above.
        QCOMPARE(db.count("Tbl_select"), 1);
        QCOMPARE(w->student.txtid->text(), QString("12ab"));
        boxes.clear();
        // Removal reads the same box, so it stops at 12ab too, with one message and the row of
        // 1002 still in place.
        w->DataGrid2->pickRow(0);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(db.count("Tbl_select"), 1);
    }

    void layoutNamesAndPlaces()
    {
        testing_support::TestDatabase db;
        auto* w = qobject_cast<Frm_Select*>(forms::form("Frm_Select"));
        // Sizes are in twips, 15 to a pixel at 96 dpi, so 9750 by 8700 is 650 by 580 pixels.
        QCOMPARE(w->twipsWidth(), 9750);
        QCOMPARE(w->twipsHeight(), 8700);
        QCOMPARE(w->student.Frame1->title(), QString("اطلاعات دانش آموز"));
        QCOMPARE(w->Frame3->title(), QString("ليست دروس ارايه شده"));
        QCOMPARE(w->Frame2->title(), QString("دروس انتخاب شده "));
        QCOMPARE(w->Command4->text(), QString(" بازگشت"));
        QCOMPARE(w->Command1->text(), QString("..."));
        QCOMPARE(w->student.txtid->accessibleName(), QString("کد دانش آموز"));
        QCOMPARE(w->student.txtdate->accessibleName(), QString("ت تولد"));
        // Row 1 reads right to left: the code, the picker button, the national code, the level.
        QVERIFY(w->student.txtid->x() > w->Command1->x());
        // In a row read right to left x falls from one control to the next, so each comparison
        // puts the earlier control at the larger x.
        QVERIFY(w->Command1->x() > w->student.txtcod->x());
        QVERIFY(w->student.txtcod->x() > w->student.txtbase->x());
        QVERIFY(w->Frame3->y() < w->Frame2->y());
        // Tests the one flag, since the alignment value also carries the vertical part.
        QVERIFY(w->student.txtvdate->alignment() & Qt::AlignHCenter);
        QVERIFY(!w->student.txtid->isReadOnly());
        QCOMPARE(w->DataGrid2->model()->headerData(1, Qt::Horizontal).toString(), QString("مشخصه معلم"));
    }
};

// Creates the QApplication, then the test object, and runs its private slots. The class is
// declared in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(TestCourseSelection)
#include "tst_course_selection.moc"
