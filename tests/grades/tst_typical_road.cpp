// The clerk's typical road, end to end: register a course, a teacher and a student, choose
// the course for the student, enter a first grade, change it and print the report card,
// checking every table and every message on the way.
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "reports/report_cards.h"
#include "screens/grades/course_selection.h"
#include "screens/grades/grade_entry.h"
#include "screens/grades/grade_sheet.h"
#include "screens/grades/register.h"
#include "screens/grades/student_picker.h"
#include "tests/grades/grades_fixture.h"

#include "screens/reference/courses_window.h"
#include "screens/reference/register.h"
#include "screens/reference/teachers_window.h"
#include "screens/students/register.h"
#include "screens/students/student_registration.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace grades_testing;
using testing_support::processEvents;

// One long test, because each step works on what the step before it stored: the teacher needs the
// course, the choice needs course, teacher and student, and the grade needs the choice. Only
// windows write to the tables here; the database object is used for reading and counting. The
// boxes are cleared after each stage, so a text list holds the messages of that stage alone.
class TestTypicalRoad : public QObject {
    Q_OBJECT

private:
    // Disabled while a window opened from the menu is up, so its state shows whether each stage
    // has given the main window back.
    QWidget m_main;

    // Leaves course 10 and its teacher 101 in the tables, both windows closed and the list of
    // boxes empty, which is where registerStudent starts.
    void registerCourseAndTeacher(testing_support::TestDatabase& db, ObservedBoxes& boxes)
    {
        auto* courses = qobject_cast<Form1*>(forms::openFromMenu("Form1"));
        QVERIFY(courses);
        // Activated by a direct call, so the test does not depend on the desktop giving the window
        // focus.
        courses->activate();
        courses->txtid->setText("10");
        courses->txtnam->setText("رياضي");
        courses->txtbase->setText("7");
        courses->txtvahed->setText("3");
        courses->cmdnew->click();
        // Compared to the letter: the text begins with a blank and has none between the code and
        // the next word.
        QCOMPARE(boxes.texts(), QStringList({" درس با مشخصه 10ثبت شد."}));
        // Leaving through the window's own button must enable the main window again before the
        // next menu call.
        courses->cmdexit->click();
        processEvents();
        QVERIFY(m_main.isEnabled());

        boxes.clear();
        auto* teachers = qobject_cast<Frm_f*>(forms::openFromMenu("Frm_f"));
        QVERIFY(teachers);
        teachers->activate();
        // The teacher table is still empty, so 101 is the first code proposed. It is left as it
        // stands and comes back in the course choice below.
        QCOMPARE(teachers->txtid->text(), QString("101"));  // the proposed code
        teachers->txtnam->setText("احمدي");
        teachers->txtmadrak->setEditText("ليسانس");
        teachers->txttel->setText("021-555");
        // Ties the teacher to the course registered just before; without this link the course
        // could not be offered with a teacher.
        teachers->txtcid->setText("10");
        teachers->txtadres->setText("تهران");
        teachers->cmdnew->click();
        QCOMPARE(boxes.texts(), QStringList({"معلم با مشخصه 101ثبت شد."}));
        teachers->cmdexit->click();
        processEvents();
        boxes.clear();
        // The values are part of the condition, so a count of 1 shows both that the row exists and
        // that each named field was stored correctly.
        QCOMPARE(db.count("Tbl_lessen", "Cid = 10 AND booknam = 'رياضي' AND Bid = 7 AND vahed = 3"), 1);
        QCOMPARE(db.count("Tbl_techer", "Tid = 101 AND name = 'احمدي' AND cid = 10"), 1);
    }

    // Enters student 1001 with the same level, 7, as the course, and leaves the window closed and
    // the boxes empty.
    void registerStudent(testing_support::TestDatabase& db, ObservedBoxes& boxes)
    {
        auto* student = qobject_cast<Frm_Student*>(forms::openFromMenu("Frm_Student"));
        QVERIFY(student);
        student->txtid->setText("1001");
        student->txtlnam->setText("علي");
        student->txtfnam->setText("رضايي");
        student->txtfader->setText("حسن");
        // The leading zeros matter: the report card at the end must print the code with them.
        student->txtcod->setText("0012345678");
        student->txtdate->setText("1390/02/03");
        student->txtvdate->setText("1402");
        student->txtbase->setText("7");  // what the grade-level picker writes
        student->txtjab->setText("معلم");
        student->txttelF->setText("0911");
        student->txttelH->setText("021");
        student->txtadres->setText("تهران");
        student->Command5->click();
        QCOMPARE(boxes.texts(), QStringList({"اطلاعات دانش آموز 1001 ثبت شد."}));
        student->Command4->click();
        processEvents();
        QVERIFY(m_main.isEnabled());
        boxes.clear();
        QCOMPARE(db.count("Tbl_student", "Sid = 1001 AND lname = 'علي' AND fname = 'رضايي' AND Bid = 7"), 1);
    }

private slots:
    // Three groups are registered because the road crosses all of them: courses and teachers,
    // student registration, and the grade windows. All of this has to be done before the first
    // window is opened by name.
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        registerReferenceWindows();
        registerStudentWindows();
        registerGradeWindows();
        forms::setMainWindow(&m_main);
    }

    void enterAFirstGradeChangeItAndPrint()
    {
        testing_support::TestDatabase db;
        ObservedBoxes boxes;
        registerCourseAndTeacher(db, boxes);
        registerStudent(db, boxes);
        // Both helpers clear the boxes when they finish, so the stages below start counting at
        // zero.
        QVERIFY(boxes.shown.isEmpty());

        // Choose the course for the student.
        auto* selection = qobject_cast<Frm_Select*>(forms::openFromMenu("Frm_Select"));
        QVERIFY(!m_main.isEnabled());
        selection->Command1->click();
        // There is just one student in the table, so row 0 of the picker is 1001.
        forms::findForm<Form2>("Form2")->DataGrid1->pickRow(0);
        processEvents();
        // The third column is the teacher's code here, while the grade sheet shows the name in
        // that place.
        QCOMPARE(gridRows(selection->DataGrid1), QStringList({"10|رياضي|101|3"}));
        // Set before the pick, because the question comes up inside it. Question and confirmation
        // are both there when pickRow returns, so no events need handling in between.
        boxes.answer(forms::vbYes);
        selection->DataGrid1->pickRow(0);
        QCOMPARE(boxes.texts(), QStringList({"ايا درس بامشخصه 10 اضافه شود؟", "مشخصه درس 10ثبت شد."}));
        QCOMPARE(gridRows(selection->DataGrid2), QStringList({"10|101"}));
        QCOMPARE(db.count("Tbl_select", "Sid = 1001 AND Cid = 10 AND Tid = 101"), 1);
        selection->Command4->click();
        processEvents();
        QVERIFY(m_main.isEnabled());
        boxes.clear();

        // 1-3: the grade sheet from the menu, the student from the picker.
        auto* sheet = qobject_cast<Form3*>(forms::openFromMenu("Form3"));
        QVERIFY(!m_main.isEnabled());
        sheet->Command1->click();
        // The same picker window served course selection before; now it must report to the sheet,
        // or the student would land in the wrong window.
        QCOMPARE(forms::findForm<Form2>("Form2")->reportsTo(), sheet);
        forms::findForm<Form2>("Form2")->DataGrid1->pickRow(0);
        processEvents();
        QVERIFY(!forms::findForm("Form2"));
        QCOMPARE(sheet->student.txtid->text(), QString("1001"));
        QCOMPARE(sheet->student.txtbase->text(), QString("7"));
        QCOMPARE(gridRows(sheet->DataGrid1), QStringList({"10|رياضي|احمدي|3"}));
        // A choice alone puts nothing in the second list, which stays empty until a grade is
        // stored.
        QCOMPARE(sheet->DataGrid2->rowCount(), 0);

        // 4: the course has no grade yet: grade entry in new mode, the sheet closes.
        sheet->DataGrid1->pickRow(0);
        processEvents();
        QVERIFY(boxes.shown.isEmpty());
        auto* entry = forms::findForm<Frm_regNO>("Frm_regNO");
        QVERIFY(entry && entry->isVisible());
        QVERIFY(!forms::findForm("Form3"));
        QVERIFY(m_main.isEnabled());
        QVERIFY(!entry->isChangeMode());
        // Called directly, since the caption with the student's name is set on activation.
        entry->activate();
        QCOMPARE(entry->caption(), QString(40, ' ') + "ثبت نمره دانش آموز علي رضايي");

        // 5: a grade out of range first, then 15.
        entry->txtno->setText("25");
        entry->Command1->click();
        QCOMPARE(boxes.texts(), QStringList({"لطفا نمره را بين 0 تا 20 وارد کنيد."}));
        QCOMPARE(db.count("Tbl_no"), 0);
        boxes.clear();
        entry->txtno->setText("15");
        entry->Command1->click();
        processEvents();
        QCOMPARE(boxes.texts(), QStringList({"نمره ثبت گرديد"}));
        QCOMPARE(boxes.shown[0].icon, int(forms::vbInformation));
        QCOMPARE(db.count("Tbl_no"), 1);
        QCOMPARE(db.scalar("SELECT No FROM Tbl_no WHERE Sid = 1001 AND Cid = 10").toDouble(), 15.0);
        QVERIFY(!forms::findForm("Frm_regNO"));
        // The variable is set again because the sheet it pointed to closed when the course was
        // picked.
        sheet = forms::findForm<Form3>("Form3");
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->student.txtlnam->text(), QString("علي"));
        QCOMPARE(gridRows(sheet->DataGrid2), QStringList({"10|رياضي|3|15"}));
        boxes.clear();

        // Change it to 17.
        boxes.answer(forms::vbYes);
        // The same row as before, but now a grade exists, so the pick asks first and opens grade
        // entry with the 15 loaded.
        sheet->DataGrid1->pickRow(0);
        processEvents();
        QCOMPARE(boxes.texts(), QStringList({"نمره اين درس ثبت شده است. ايا ميخواهيد نمره را ويرايش کنيد؟"}));
        entry = forms::findForm<Frm_regNO>("Frm_regNO");
        QVERIFY(entry);
        QCOMPARE(entry->txtno->text(), QString("15"));
        QVERIFY(entry->isChangeMode());
        entry->txtno->setText("17");
        entry->Command1->click();
        processEvents();
        // Text 0 is the question, text 1 the confirmation of the change.
        QCOMPARE(boxes.texts().value(1), QString("تغيرات ثبت گرديد"));
        // Still one row: the 17 has replaced the 15 and was not added beside it.
        QCOMPARE(db.count("Tbl_no"), 1);
        QCOMPARE(db.scalar("SELECT No FROM Tbl_no WHERE Sid = 1001 AND Cid = 10").toDouble(), 17.0);
        sheet = forms::findForm<Form3>("Form3");
        QCOMPARE(gridRows(sheet->DataGrid2), QStringList({"10|رياضي|3|17"}));
        boxes.clear();

        // 6: the report card.
        sheet->Command2->click();
        processEvents();
        QVERIFY(boxes.shown.isEmpty());
        auto* card = forms::findForm<reports::DataReport3>("DataReport3");
        QVERIFY(card && card->isVisible());
        // value(0) returns a copy, which the const reference keeps alive to the end of the
        // function; without pages it would be an empty one and the checks would fail.
        const auto& page = card->pageModel().pages.value(0);
        QCOMPARE(page.textOf("lblid"), QString("1001"));
        QCOMPARE(page.textOf("lbllnam"), QString("علي"));
        QCOMPARE(page.textOf("lblfnam"), QString("رضايي"));
        QCOMPARE(page.textOf("lblcod"), QString("0012345678"));
        QCOMPARE(page.textOf("lblbid"), QString("7"));
        QCOMPARE(page.textOf("lblfader"), QString("حسن"));
        QCOMPARE(page.textOf("txtcid"), QString("10"));
        QCOMPARE(page.textOf("txtbooknam"), QString("رياضي"));
        QCOMPARE(page.textOf("txttecher"), QString("احمدي"));
        QCOMPARE(page.textOf("txtno"), QString("17"));
        // With a single grade the figures are simple: the sum is 17, the units are 3, and the
        // average is 17 / 1 = 17.
        QCOMPARE(card->pageModel().itemsNamed("Function1").value(0)->text, QString("17"));
        QCOMPARE(card->pageModel().itemsNamed("Function2").value(0)->text, QString("3"));
        QCOMPARE(card->pageModel().itemsNamed("Function3").value(0)->text, QString("17"));

        // Every table as the road left it.
        QCOMPARE(db.count("Tbl_lessen"), 1);
        QCOMPARE(db.count("Tbl_techer"), 1);
        QCOMPARE(db.count("Tbl_student"), 1);
        QCOMPARE(db.count("Tbl_select"), 1);
        QCOMPARE(db.count("Tbl_no"), 1);
        // These rows were not entered by any step above; the count shows that the road has left
        // them alone.
        QCOMPARE(db.count("Tbl_base"), 12);
        sheet->Command4->click();
        processEvents();
        QVERIFY(m_main.isEnabled());
    }
};

// Supplies main() with a QApplication for the widgets. The moc output has to follow the class,
// since its Q_OBJECT stands in this .cpp file.
QTEST_MAIN(TestTypicalRoad)
#include "tst_typical_road.moc"
