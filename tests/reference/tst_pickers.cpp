// The grade-level picker Frm_base and the course picker Frm_listBook: where a pick lands,
// whom an open picker serves, empty lists, callers closed meanwhile, and the list read once.
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "forms/form.h"
#include "screens/reference/courses_window.h"
#include "screens/reference/pickers.h"
#include "screens/reference/register.h"
#include "screens/reference/teachers_window.h"
#include "tests/support/activation.h"
#include "tests/support/school.h"
#include "tests/support/test_database.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// The student registration window as far as the grade-level picker sees it: its grade
// level box and title label, and what its "..." button does.
class StudentStandIn : public forms::Form {
public:
    // The widgets are children of the form, so Qt deletes them with it. The form name is the one
    // registered in initTestCase.
    StudentStandIn() : forms::Form(QStringLiteral("Frm_Student"))
    {
        other = new QLineEdit(this);
        txtbase = new QLineEdit(this);
        txtbase->setObjectName(QStringLiteral("txtbase"));
        lbl1 = new QLabel(this);
        lbl1->setObjectName(QStringLiteral("lbl1"));
    }
    // Shows the picker and then makes this window the one it reports to. If the picker is already
    // open, show() returns that same one and reportTo() replaces the earlier caller. The callback
    // captures this window, so it must not run once the window has closed.
    Frm_base* openPicker()
    {
        auto* picker = qobject_cast<Frm_base*>(forms::show(QStringLiteral("Frm_base")));
        picker->reportTo(this, [this](const reference::CodeAndTitle& level) {
            // The boxes are handed over as references, not looked up by name, so a pick arrives
            // even after they have been renamed.
            reference::showPick(*this, *txtbase, *lbl1, level, true);
        });
        return picker;
    }
    // Holds the focus before a pick, so that a test can see the focus move to txtbase.
    QLineEdit* other;
    QLineEdit* txtbase;
    QLabel* lbl1;
};

// The cast relies on initTestCase having registered this name with StudentStandIn. Repeated calls
// return the window that is already open, so pointers held by a test stay good.
StudentStandIn* openStudentWindow() { return static_cast<StudentStandIn*>(forms::form(QStringLiteral("Frm_Student"))); }

Frm_base* openPickerForStudent() { return openStudentWindow()->openPicker(); }

// Runs pending events first so that a close under way can finish. It looks the window up with
// findForm() because form() would create a missing window and hide the result.
bool closed(const QString& name)
{
    testing_support::processEvents();
    return forms::findForm(name) == nullptr;
}

}  // namespace

// A caller's button shows a picker and registers the caller with it; picking a row hands code and
// title to that caller and closes the picker. The tests call pickRow() directly and then read the
// caller's boxes. They rely on the grade levels being listed by code from 1, so that row n holds
// code n + 1: row 6 gives "7". Windows are found by name, and closed() has to confirm that one
// picker is gone before a test expects a new one.
class TestPickers : public testing_support::WindowTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        registerReferenceWindows();
        forms::registerForm(QStringLiteral("Frm_Student"), [] { return new StudentStandIn; });
    }

    void layouts();
    void gradeLevelPickForTheCoursesWindow();
    void gradeLevelPickForTheStudentWindow();
    void eachPickLandsWhereThePickerWasOpened();
    void closingWithoutAPickForgetsTheCaller();
    void picksArriveWhateverTheBoxesAreNamed();
    void emptyListClosesWithoutWriting();
    void callerClosedMeanwhileGetsNothing();
    void openingAnOpenPickerKeepsItsList();
    void coursePickForTheTeachersWindow();

private:
    // Activation runs the course list, so the grid reflects the table as it is at this moment.
    Form1* openCourses()
    {
        auto* f = forms::form<Form1>(QStringLiteral("Form1"));
        f->activate();
        return f;
    }
};

// Checks what a clerk sees when each picker opens on its own, with no window having asked for it.
void TestPickers::layouts()
{
    auto* levels = qobject_cast<Frm_base*>(forms::show(QStringLiteral("Frm_base")));
    QVERIFY(levels);
    QCOMPARE(levels->caption(), QStringLiteral("انتخاب پايه تحصيلي"));
    // Twips again, 15 to a pixel at 96 dots per inch: 3600 by 4890 is 240 by 326 pixels.
    QCOMPARE(levels->twipsWidth(), 3600);
    QCOMPARE(levels->twipsHeight(), 4890);
    QCOMPARE(levels->DataGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("کد پايه تحصيلي"));
    QCOMPARE(levels->DataGrid1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("عنوان پايه تحصيلي"));
    // Compared with the table itself, so the check holds for whatever number of grade levels the
    // test database contains.
    QCOMPARE(levels->DataGrid1->rowCount(), m_db->count(QStringLiteral("Tbl_base")));

    auto* courses = qobject_cast<Frm_listBook*>(forms::show(QStringLiteral("Frm_listBook")));
    QVERIFY(courses);
    QCOMPARE(courses->caption(), QStringLiteral("انتخاب درس"));
    QCOMPARE(courses->twipsWidth(), 5670);
    QCOMPARE(courses->twipsHeight(), 5700);
    QCOMPARE(courses->DataGrid1->gridColumns().size(), 3);
    QCOMPARE(courses->DataGrid1->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("تعداد واحد"));
    // Neither picker has a parent: both are windows of their own and are not tied to the life of a
    // caller.
    QVERIFY(levels->parentWidget() == nullptr && courses->parentWidget() == nullptr);
}

void TestPickers::gradeLevelPickForTheCoursesWindow()
{
    Form1* courses = openCourses();
    // The courses window has to be the active one first, because the test depends on activation
    // passing to the picker and back.
    QVERIFY(testing_support::makeActive(courses));
    courses->Command1->click();
    auto* picker = forms::findForm<Frm_base>(QStringLiteral("Frm_base"));
    QVERIFY(picker);
    QCOMPARE(picker->reportsTo(), courses);
    QVERIFY(courses->isEnabled());
    // Activation arrives as an event, so it has to be processed before the active window is read.
    testing_support::processEvents();
    QCOMPARE(QApplication::activeWindow(), picker);
    // A course stored meanwhile shows once the clerk is back in the courses window.
    testing_support::addCourse(*m_db, 16, QStringLiteral("علوم"), 8, 2);
    // The new course is not listed yet: the courses window has not been activated since it was
    // stored.
    QCOMPARE(courses->DataGrid1->rowCount(), 0);

    picker->DataGrid1->pickRow(6);  // Bid 7
    QCOMPARE(courses->txtbase->text(), QStringLiteral("7"));
    // The title is read from the table, so the test does not depend on its wording. The next check
    // excludes the case where both texts are empty.
    QCOMPARE(courses->lbl1->text(),
             m_db->scalar(QStringLiteral("SELECT basename FROM Tbl_base WHERE Bid = 7")).toString());
    QVERIFY(!courses->lbl1->text().isEmpty());
    QVERIFY(closed(QStringLiteral("Frm_base")));
    QVERIFY(m_ui->boxes.shown.isEmpty());
    QVERIFY(testing_support::makeActive(courses));
    // Coming back to the window ran its list again, which now finds course 16. The picked level in
    // the box survives that refresh.
    QCOMPARE(courses->DataGrid1->rowCount(), 1);
    QCOMPARE(courses->txtbase->text(), QStringLiteral("7"));

    // A picked level is saved with the course; the typed other boxes go with it.
    courses->txtid->setText(QStringLiteral("15"));
    courses->txtnam->setText(QStringLiteral("رياضي"));
    courses->txtvahed->setText(QStringLiteral("4"));
    courses->cmdnew->click();
    // The level was never typed in this test, so Bid = 7 in the stored row can only come from the
    // pick.
    QCOMPARE(m_db->count(QStringLiteral("Tbl_lessen"), QStringLiteral("Cid = 15 AND Bid = 7")), 1);
}

void TestPickers::gradeLevelPickForTheStudentWindow()
{
    StudentStandIn* student = openStudentWindow();
    student->show();
    // The focus is put on another box first; otherwise the focus check after the pick could pass
    // without any move.
    student->other->setFocus();
    Frm_base* picker = openPickerForStudent();
    QVERIFY(picker);
    picker->DataGrid1->pickRow(0);
    QCOMPARE(student->txtbase->text(), QStringLiteral("1"));
    QCOMPARE(student->lbl1->text(),
             m_db->scalar(QStringLiteral("SELECT basename FROM Tbl_base WHERE Bid = 1")).toString());
    // focusWidget() is the focus remembered inside this window, so the check does not depend on
    // the window being the active one.
    QCOMPARE(student->focusWidget(), student->txtbase);
    QVERIFY(closed(QStringLiteral("Frm_base")));
}

// Both callers stay open throughout, so that a pick landing in the wrong window would be seen.
void TestPickers::eachPickLandsWhereThePickerWasOpened()
{
    Form1* courses = openCourses();
    StudentStandIn* student = openStudentWindow();

    courses->Command1->click();
    forms::findForm<Frm_base>(QStringLiteral("Frm_base"))->DataGrid1->pickRow(2);
    QVERIFY(closed(QStringLiteral("Frm_base")));
    QCOMPARE(courses->txtbase->text(), QStringLiteral("3"));
    // The student window was open during this pick but had not asked for it, so its box stays
    // empty.
    QVERIFY(student->txtbase->text().isEmpty());

    openPickerForStudent()->DataGrid1->pickRow(4);
    QVERIFY(closed(QStringLiteral("Frm_base")));
    QCOMPARE(student->txtbase->text(), QStringLiteral("5"));
    QCOMPARE(courses->txtbase->text(), QStringLiteral("3"));

    // An open picker serves whoever pressed "..." last.
    Frm_base* picker = openPickerForStudent();
    courses->Command1->click();
    // The same pointer shows that the second button press reused the open picker and did not
    // create another.
    QCOMPARE(forms::findForm<Frm_base>(QStringLiteral("Frm_base")), picker);
    picker->DataGrid1->pickRow(8);
    // Row 8 is code 9. It goes to the courses window, which asked last, while the student window
    // keeps the 5 from its own earlier pick.
    QCOMPARE(courses->txtbase->text(), QStringLiteral("9"));
    QCOMPARE(student->txtbase->text(), QStringLiteral("5"));
}

void TestPickers::closingWithoutAPickForgetsTheCaller()
{
    Form1* courses = openCourses();
    StudentStandIn* student = openStudentWindow();
    courses->Command1->click();
    QCOMPARE(forms::findForm<Frm_base>(QStringLiteral("Frm_base"))->reportsTo(), courses);
    // Unloading without a pick ends the link to the courses window along with the picker.
    QVERIFY(forms::unload(QStringLiteral("Frm_base")));  // the close box
    QVERIFY(closed(QStringLiteral("Frm_base")));

    // The student window's picker now writes into the student window.
    Frm_base* picker = openPickerForStudent();
    // The new picker knows only its own caller; nothing is carried over from the one that was
    // closed.
    QCOMPARE(picker->reportsTo(), student);
    picker->DataGrid1->pickRow(1);
    QCOMPARE(student->txtbase->text(), QStringLiteral("2"));
    QVERIFY(courses->txtbase->text().isEmpty());
    QVERIFY(courses->lbl1->text().isEmpty());

    // A picker that no window asked for writes nowhere.
    auto* unasked = qobject_cast<Frm_base*>(forms::show(QStringLiteral("Frm_base")));
    QCOMPARE(unasked->reportsTo(), nullptr);
    // With no caller the pick still closes the picker. Code 4 appears nowhere: the student box
    // keeps "2" and the courses box stays empty.
    unasked->DataGrid1->pickRow(3);
    QVERIFY(closed(QStringLiteral("Frm_base")));
    QCOMPARE(student->txtbase->text(), QStringLiteral("2"));
    QVERIFY(courses->txtbase->text().isEmpty());
}

// The pick is handed to the window that asked, which shows it in its own boxes: a box that
// another name is given does not make a pick land nowhere.
void TestPickers::picksArriveWhateverTheBoxesAreNamed()
{
    testing_support::addCourse(*m_db, 15, QStringLiteral("رياضي"), 7, 4);
    Form1* courses = openCourses();
    auto* teachers = forms::form<Frm_f>(QStringLiteral("Frm_f"));
    StudentStandIn* student = openStudentWindow();
    // Changes the object names of the target boxes in all three callers before a picker opens, so
    // a lookup by the old name would find nothing.
    for (QWidget* box : std::initializer_list<QWidget*> {courses->txtbase, courses->lbl1, teachers->txtcid,
                                                         teachers->lbl1, student->txtbase, student->lbl1})
        box->setObjectName(box->objectName() + QStringLiteral("_renamed"));

    courses->Command1->click();
    forms::findForm<Frm_base>(QStringLiteral("Frm_base"))->DataGrid1->pickRow(3);
    QVERIFY(closed(QStringLiteral("Frm_base")));
    QCOMPARE(courses->txtbase->text(), QStringLiteral("4"));
    QCOMPARE(courses->lbl1->text(),
             m_db->scalar(QStringLiteral("SELECT basename FROM Tbl_base WHERE Bid = 4")).toString());

    // Row 10 is code 11, the highest level picked in these tests.
    openPickerForStudent()->DataGrid1->pickRow(10);
    QVERIFY(closed(QStringLiteral("Frm_base")));
    QCOMPARE(student->txtbase->text(), QStringLiteral("11"));
    QCOMPARE(student->lbl1->text(),
             m_db->scalar(QStringLiteral("SELECT basename FROM Tbl_base WHERE Bid = 11")).toString());

    teachers->Command1->click();
    // Course 15 is the only course stored, so it is row 0 of the list.
    forms::findForm<Frm_listBook>(QStringLiteral("Frm_listBook"))->DataGrid1->pickRow(0);
    QVERIFY(closed(QStringLiteral("Frm_listBook")));
    QCOMPARE(teachers->txtcid->text(), QStringLiteral("15"));
    QCOMPARE(teachers->lbl1->text(), QStringLiteral("رياضي"));
}

void TestPickers::emptyListClosesWithoutWriting()
{
    // The table has to be emptied before the picker opens, because the picker reads its list at
    // that point.
    m_db->exec(QStringLiteral("DELETE FROM Tbl_base"));
    Form1* courses = openCourses();
    // The boxes start with texts of their own, so that a pick which cleared them would be noticed
    // as well as one that wrote something.
    courses->txtbase->setText(QStringLiteral("typed"));
    courses->lbl1->setText(QStringLiteral("title"));
    courses->Command1->click();
    auto* levels = forms::findForm<Frm_base>(QStringLiteral("Frm_base"));
    QCOMPARE(levels->DataGrid1->rowCount(), 0);
    // There is no row 0 to pick, yet the picker closes. The grid of the courses window differs
    // here: a pick without rows leaves that window as it was.
    levels->DataGrid1->pickRow(0);
    QVERIFY(closed(QStringLiteral("Frm_base")));
    QCOMPARE(courses->txtbase->text(), QStringLiteral("typed"));
    QCOMPARE(courses->lbl1->text(), QStringLiteral("title"));

    auto* teachers = forms::form<Frm_f>(QStringLiteral("Frm_f"));
    teachers->txtcid->setText(QStringLiteral("typed"));
    teachers->Command1->click();
    auto* books = forms::findForm<Frm_listBook>(QStringLiteral("Frm_listBook"));
    // No course was added in this test, so this list is empty without a delete.
    QCOMPARE(books->DataGrid1->rowCount(), 0);
    books->DataGrid1->pickRow(0);
    QVERIFY(closed(QStringLiteral("Frm_listBook")));
    QCOMPARE(teachers->txtcid->text(), QStringLiteral("typed"));
    QVERIFY(teachers->lbl1->text().isEmpty());
    QVERIFY(m_ui->boxes.shown.isEmpty());
}

// Closes each kind of caller while its picker is open and then picks a row. The picker has to
// close as usual, write nothing and show no message.
void TestPickers::callerClosedMeanwhileGetsNothing()
{
    testing_support::addCourse(*m_db, 15, QStringLiteral("رياضي"), 7, 4);
    struct Case {
        QString caller;
        QString picker;
    };
    // Frm_base is used by two of the cases. Each round ends with the picker closed, so the next
    // one starts with a new picker and a new caller.
    for (const Case& c :
         {Case {"Form1", "Frm_base"}, Case {"Frm_Student", "Frm_base"}, Case {"Frm_f", "Frm_listBook"}}) {
        // The caller's "..." button.
        if (c.caller == QLatin1String("Frm_Student"))
            openPickerForStudent();
        else
            forms::form(c.caller)->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        // Held as the base class because the cases use two picker types; the grid is therefore
        // found by its object name below.
        forms::Form* picker = forms::findForm(c.picker);
        QVERIFY2(picker, qPrintable(c.picker));
        // From here on the boxes the pick was meant for are gone, so the picker must notice this
        // and not call back into the closed window.
        QVERIFY(forms::unload(c.caller));
        QVERIFY2(closed(c.caller), qPrintable(c.caller));
        picker->findChild<forms::DataGrid*>(QStringLiteral("DataGrid1"))->pickRow(0);
        QVERIFY2(closed(c.picker), qPrintable(c.picker));
        // The pick did not bring the closed window back.
        QVERIFY2(!forms::findForm(c.caller), qPrintable(c.caller));
    }
    QVERIFY(m_ui->boxes.shown.isEmpty());
}

void TestPickers::openingAnOpenPickerKeepsItsList()
{
    auto* books = qobject_cast<Frm_listBook*>(forms::show(QStringLiteral("Frm_listBook")));
    QCOMPARE(books->DataGrid1->rowCount(), 0);
    testing_support::addCourse(*m_db, 15, QStringLiteral("رياضي"), 7, 4);
    // Showing an open picker returns the same window, so the clerk gets the list as it was first
    // read.
    QCOMPARE(forms::show(QStringLiteral("Frm_listBook")), books);
    QCOMPARE(books->DataGrid1->rowCount(), 0);  // read when it opened, not again

    QVERIFY(forms::unload(QStringLiteral("Frm_listBook")));
    QVERIFY(closed(QStringLiteral("Frm_listBook")));
    // The old pointer is no longer usable after the close, so it is replaced by the new window,
    // whose list does contain course 15.
    books = qobject_cast<Frm_listBook*>(forms::show(QStringLiteral("Frm_listBook")));
    QCOMPARE(books->DataGrid1->rowCount(), 1);
}

// The course picker follows the same path as the grade-level one: the button names the caller, and
// the pick delivers code and title.
void TestPickers::coursePickForTheTeachersWindow()
{
    testing_support::addCourse(*m_db, 15, QStringLiteral("رياضي"), 7, 4);
    testing_support::addCourse(*m_db, 16, QStringLiteral("علوم تجربي"), 8, 2.5);
    auto* teachers = forms::form<Frm_f>(QStringLiteral("Frm_f"));
    teachers->activate();
    teachers->Command1->click();
    auto* books = forms::findForm<Frm_listBook>(QStringLiteral("Frm_listBook"));
    QVERIFY(books);
    QCOMPARE(books->reportsTo(), teachers);
    // Row 1 is course 16, and column 2 holds its units. They are shown to help the choice; the
    // pick fills only the code box and the title label.
    QCOMPARE(books->DataGrid1->cellText(1, 2), QStringLiteral("2.5"));
    books->DataGrid1->pickRow(1);
    QCOMPARE(teachers->txtcid->text(), QStringLiteral("16"));
    QCOMPARE(teachers->lbl1->text(), QStringLiteral("علوم تجربي"));
    QVERIFY(closed(QStringLiteral("Frm_listBook")));
}

// Supplies main() for this test program, which runs the private slots in the order they are
// declared.
QTEST_MAIN(TestPickers)
#include "tst_pickers.moc"
