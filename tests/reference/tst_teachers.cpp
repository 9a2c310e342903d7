// The teachers window Frm_f against a fresh copy of the database, driven as the clerk does.
#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/typed_value.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "forms/form.h"
#include "screens/reference/pickers.h"
#include "screens/reference/register.h"
#include "screens/reference/teachers_window.h"
#include "tests/support/activation.h"
#include "tests/support/school.h"
#include "tests/support/test_database.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <memory>

using forms::vbCritical;
using forms::vbNo;
using forms::vbOKOnly;
using forms::vbQuestion;
using forms::vbYes;
using forms::vbYesNo;

// Drives the teachers window through its own boxes, buttons and grid, then compares three things:
// what the boxes hold, which message boxes m_ui recorded, and which rows Tbl_techer has. A typical
// test adds its rows first, calls open() so that the activation fills the grid and proposes a
// code, sets the boxes with fill() and clicks cmdnew or cmddel. Because a question comes up inside
// click(), its answer has to be queued with boxes.answer() beforehand. Two tests also use real
// window activation, since a direct call to activate() cannot show when the window system causes
// one.
class TestTeachers : public testing_support::WindowTest {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. The tests then ask for their windows by name,
    // so the registration belongs here and not in open().
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        registerReferenceWindows();
    }

    void opensWithTheProposedCodeAndCaption();
    void proposalsFollowTheNumberOfTeachers();
    void requiredBoxesInOrder_data();
    void requiredBoxesInOrder();
    void changeAsksWithTheStoredCode();
    void degreeOffersThreeAndKeepsAnyText();
    void deleteKeepsTheCourseBoxes();
    void deleteWithUnknownCodeShowsNothing();
    void notANumberStoresNothing_data();
    void notANumberStoresNothing();
    void rowPickMapsTheColumns();
    void returnFromTheCoursePickerProposesTheCodeAgain();
    void returnFromAMessageBoxIsNoActivation();

private:
    // Calls the activation directly, so the proposed code is in txtid on return without waiting
    // for window events. Teachers a test needs in the grid or in the proposal are added before
    // this call.
    Frm_f* open()
    {
        auto* f = forms::form<Frm_f>(QStringLiteral("Frm_f"));
        Q_ASSERT(f);
        f->activate();
        return f;
    }
    // The boxes in the order of the save's checks: txtid, txtnam, txtmadrak, txttel, txtadres, txtcid.
    static void fill(Frm_f* f, const QStringList& v)
    {
        f->txtid->setText(v[0]);
        f->txtnam->setText(v[1]);
        f->txtmadrak->setEditText(v[2]);
        f->txttel->setText(v[3]);
        f->txtadres->setText(v[4]);
        f->txtcid->setText(v[5]);
    }
    // Gives the boxes in the order fill() takes them, so a list that was filled in can be compared
    // whole after a click. lbl1 is left out and has to be checked separately.
    static QStringList boxes(Frm_f* f)
    {
        return {f->txtid->text(),  f->txtnam->text(),   f->txtmadrak->currentText(),
                f->txttel->text(), f->txtadres->text(), f->txtcid->text()};
    }
    // Reads the row past the window, straight from the table. The result lacks the code, so
    // value(1) is the degree and value(4) the course. A missing teacher gives an empty list, and
    // value() on that gives an empty string, so a save that stored nothing fails the comparison
    // instead of reading out of range.
    QStringList teacher(int tid)
    {
        data::Statement q(QStringLiteral("SELECT name, madrak, tel, addres, cid FROM Tbl_techer WHERE Tid = ?"), {tid});
        if (!q.next()) return {};
        QStringList out;
        for (int i = 0; i < 5; ++i) out << q.value(i).toString();
        return out;
    }
    // Leaves degree, phone and address to the support function, whose values
    // changeAsksWithTheStoredCode expects back as "ليسانس", "021" and "تهران".
    void addTeacher(int tid, const QString& name, int cid) { testing_support::addTeacher(*m_db, tid, name, cid); }
    // A complete set of values that the save accepts. Tests spoil or replace one entry by its
    // index, for example v[2] for the degree or v[5] for the course.
    static QStringList filled(const QString& code)
    {
        return {code,
                QStringLiteral("علي رضايي"),
                QStringLiteral("ليسانس"),
                QStringLiteral("0211234"),
                QStringLiteral("تهران"),
                QStringLiteral("15")};
    }
};

void TestTeachers::opensWithTheProposedCodeAndCaption()
{
    // With no teachers stored the proposal is 100 + 0 + 1 = 101.
    Frm_f* f = open();
    QCOMPARE(f->caption(), QString(35, ' ') + QStringLiteral("ثبت معلم"));
    QCOMPARE(f->txtid->text(), QStringLiteral("101"));
    // Twips are 1/1440 inch, so at 96 dots per inch 8850 by 7290 comes to 590 by 486 pixels.
    QCOMPARE(f->twipsWidth(), 8850);
    QCOMPARE(f->twipsHeight(), 7290);
    // The grid shows the course before the address, while the boxes have the address before the
    // course. rowPickMapsTheColumns depends on this difference.
    const QStringList headings = {QStringLiteral("کد معلم"),     QStringLiteral("نام و نام خانوادگي"),
                                  QStringLiteral("مدرک تحصيلي"), QStringLiteral("تلفن تماس"),
                                  QStringLiteral("درس"),         QStringLiteral("آدرس")};
    for (int i = 0; i < headings.size(); ++i)
        QCOMPARE(f->DataGrid1->model()->headerData(i, Qt::Horizontal).toString(), headings[i]);
    for (QLineEdit* box : {f->txtnam, f->txttel, f->txtadres, f->txtcid}) QVERIFY(box->text().isEmpty());
    QVERIFY(f->txtmadrak->currentText().isEmpty());
    QVERIFY(f->lbl1->text().isEmpty());
}

// The proposal is 100 plus the number of teachers plus 1, not the highest code plus 1. Three saves
// raise it from 101 to 104, and one delete then shows the difference between the two rules.
void TestTeachers::proposalsFollowTheNumberOfTeachers()
{
    Frm_f* f = open();
    QCOMPARE(f->txtid->text(), QStringLiteral("101"));
    // The value is the proposal expected after the save, not the code being saved: the first pass
    // stores 101 and then expects 102.
    for (const char* expected : {"102", "103", "104"}) {
        QStringList v = filled(f->txtid->text());
        fill(f, v);
        f->lbl1->setText(QStringLiteral("رياضي"));
        f->cmdnew->click();
        // The recorder is not cleared inside this loop, so the newest box is the last one. The
        // code runs into the following word without a blank, and the text is compared exactly.
        QCOMPARE(m_ui->boxes.texts().last(), QStringLiteral("معلم با مشخصه ") + v[0] + QStringLiteral("ثبت شد."));
        QCOMPARE(m_ui->boxes.shown.last().buttons, int(vbOKOnly));
        QCOMPARE(m_ui->boxes.shown.last().icon, 0);
        QCOMPARE(m_ui->boxes.shown.last().title, QStringLiteral("Vorlan1"));
        // Every box clears, then the code box gets the next proposal; lbl1 keeps its text.
        QCOMPARE(boxes(f), (QStringList {QString::fromLatin1(expected), "", "", "", "", ""}));
        QCOMPARE(f->lbl1->text(), QStringLiteral("رياضي"));
    }
    QCOMPARE(m_db->count(QStringLiteral("Tbl_techer")), 3);
    QCOMPARE(f->DataGrid1->rowCount(), 3);

    // One teacher goes: the proposal is 103, although teacher 103 exists.
    m_ui->boxes.clear();
    // Queued before the click, because cmddel asks its question while click() is still running.
    m_ui->boxes.answer(vbYes);
    f->txtid->setText(QStringLiteral("102"));
    f->cmddel->click();
    QCOMPARE(
        m_ui->boxes.texts(),
        (QStringList {QStringLiteral("آيا معلم با كد (  102  ) حذف شود"), QStringLiteral("معلم با مشخصه 102حدف شد.")}));
    // Teachers 101 and 103 are left, so the count gives 100 + 2 + 1 = 103.
    QCOMPARE(f->txtid->text(), QStringLiteral("103"));
    QCOMPARE(f->DataGrid1->rowCount(), 2);
    // A further activation counts the rows again and arrives at the same code.
    f->activate();
    QCOMPARE(f->txtid->text(), QStringLiteral("103"));
}

void TestTeachers::requiredBoxesInOrder_data()
{
    QTest::addColumn<int>("emptyBox");  // the first empty box, in the window's order
    QTest::addColumn<QString>("message");
    const QStringList messages = {
        QStringLiteral("كد معلم را وارد كنيد"),          QStringLiteral("نام ونام خانودگي معلم را وارد كنيد"),
        QStringLiteral("مدرک تحصيلي معلم را وارد كنيد"), QStringLiteral("تلفن تماس معلم را وارد كنيد"),
        QStringLiteral("آدرس سکونت معلم  را وارد كنيد"), QStringLiteral("درس معلم را وارد كنيد")};
    const char* names[] = {"code", "name", "degree", "phone", "address", "course"};
    for (int i = 0; i < 6; ++i) QTest::newRow(names[i]) << i << messages[i];
}

// Runs once for each box. The box contents and the empty table are checked too, so a refused save
// must neither clear what was typed nor store a row.
void TestTeachers::requiredBoxesInOrder()
{
    QFETCH(int, emptyBox);
    QFETCH(QString, message);
    Frm_f* f = open();
    // The first empty box and every box after it are empty: the first one's message shows.
    QStringList v = filled(QStringLiteral("101"));
    // Emptying the later boxes as well is what tests the order. With emptyBox 2 the degree, phone,
    // address and course are all empty, and the single message must be the degree's.
    for (int i = emptyBox; i < 6; ++i) v[i].clear();
    fill(f, v);
    f->cmdnew->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {message});
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(vbOKOnly));
    QCOMPARE(m_ui->boxes.shown[0].icon, int(vbCritical));
    QCOMPARE(m_ui->boxes.shown[0].title, QStringLiteral("Vorlan1"));
    QCOMPARE(boxes(f), v);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_techer")), 0);

    // Boxes of blanks pass every check.
    m_ui->boxes.clear();
    // The check is for empty text, so one blank counts as filled in. Code and course stay numbers
    // here because they have to convert to keys.
    fill(f, {QStringLiteral("101"), " ", " ", " ", " ", QStringLiteral("15")});
    f->cmdnew->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {QStringLiteral("معلم با مشخصه 101ثبت شد.")});
    // The blanks arrive in the table untrimmed.
    QCOMPARE(teacher(101), (QStringList {" ", " ", " ", " ", "15"}));
}

// Saving under a code that exists is a change and asks first; saving under a new code, as in the
// other tests, adds a row without a question.
void TestTeachers::changeAsksWithTheStoredCode()
{
    addTeacher(101, QStringLiteral("قديمي"), 15);
    Frm_f* f = open();
    QCOMPARE(f->txtid->text(), QStringLiteral("102"));

    // No: the boxes and the row stay.
    const QStringList v = {QStringLiteral("101"),  QStringLiteral("جديد"),  QStringLiteral("فوق ليسانس"),
                           QStringLiteral("0999"), QStringLiteral("شيراز"), QStringLiteral("16")};
    // Overwrites the proposed 102 with the stored 101, which turns the save into a change.
    fill(f, v);
    m_ui->boxes.answer(vbNo);
    f->cmdnew->click();
    const QString question = QStringLiteral("آيا تغييرات مورد نظر بر روي    ( 101 )  اعمال شود");
    QCOMPARE(m_ui->boxes.texts(), QStringList {question});
    QCOMPARE(m_ui->boxes.shown[0].buttons, int(vbYesNo));
    QCOMPARE(m_ui->boxes.shown[0].icon, int(vbQuestion));
    QCOMPARE(boxes(f), v);
    QCOMPARE(teacher(101),
             (QStringList {QStringLiteral("قديمي"), QStringLiteral("ليسانس"), "021", QStringLiteral("تهران"), "15"}));

    // Yes: every column of teacher 101 is replaced.
    m_ui->boxes.clear();
    m_ui->boxes.answer(vbYes);
    // The No before left the boxes filled, so the same click asks the same question again without
    // another fill().
    f->cmdnew->click();
    QCOMPARE(m_ui->boxes.texts(), (QStringList {question, QStringLiteral("معلم با مشخصه 101ثبت شد.")}));
    QCOMPARE(
        teacher(101),
        (QStringList {QStringLiteral("جديد"), QStringLiteral("فوق ليسانس"), "0999", QStringLiteral("شيراز"), "16"}));
    // Still one row, so the change replaced it and added none. The proposal therefore comes back
    // as 100 + 1 + 1 = 102.
    QCOMPARE(m_db->count(QStringLiteral("Tbl_techer")), 1);
    QCOMPARE(f->txtid->text(), QStringLiteral("102"));
}

void TestTeachers::degreeOffersThreeAndKeepsAnyText()
{
    Frm_f* f = open();
    QStringList offered;
    for (int i = 0; i < f->txtmadrak->count(); ++i) offered << f->txtmadrak->itemText(i);
    QCOMPARE(offered,
             (QStringList {QStringLiteral("فوق ديپلم"), QStringLiteral("ليسانس"), QStringLiteral("فوق ليسانس")}));
    QVERIFY(f->txtmadrak->isEditable());

    QStringList v = filled(QStringLiteral("101"));
    v[2] = QStringLiteral("دكتراي تخصصي");
    fill(f, v);
    f->cmdnew->click();
    // The typed degree is not among the three offered and is stored as it stands.
    QCOMPARE(teacher(101).value(1), QStringLiteral("دكتراي تخصصي"));

    // Chooses from the list this time. fill() would write the degree with setEditText(), so the
    // other boxes are set one by one below.
    f->txtmadrak->setCurrentIndex(1);
    QStringList w = filled(QStringLiteral("102"));
    w[2] = f->txtmadrak->currentText();
    f->txtid->setText(w[0]);
    f->txtnam->setText(w[1]);
    f->txttel->setText(w[3]);
    f->txtadres->setText(w[4]);
    f->txtcid->setText(w[5]);
    f->cmdnew->click();
    QCOMPARE(teacher(102).value(1), QStringLiteral("ليسانس"));
}

void TestTeachers::deleteKeepsTheCourseBoxes()
{
    addTeacher(101, QStringLiteral("الف"), 15);
    // Gives the delete a row in Tbl_select that refers to teacher 101, to show that the delete
    // does not reach into that table.
    testing_support::addSelection(*m_db, 1, 15, 101);
    Frm_f* f = open();
    // Picking the row fills the six boxes. It leaves lbl1 alone, so the course name is set by hand
    // on the next line.
    f->DataGrid1->pickRow(0);
    f->lbl1->setText(QStringLiteral("رياضي"));

    m_ui->boxes.answer(vbNo);
    f->cmddel->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {QStringLiteral("آيا معلم با كد (  101  ) حذف شود")});
    QCOMPARE(m_ui->boxes.shown[0].icon, int(vbQuestion));
    QCOMPARE(m_db->count(QStringLiteral("Tbl_techer")), 1);
    QCOMPARE(f->txtid->text(), QStringLiteral("101"));

    m_ui->boxes.clear();
    m_ui->boxes.answer(vbYes);
    f->cmddel->click();
    QCOMPARE(m_ui->boxes.texts().last(), QStringLiteral("معلم با مشخصه 101حدف شد."));
    QCOMPARE(m_ui->boxes.shown.last().icon, 0);
    // 101 is the new proposal for an empty table, 100 + 0 + 1, and only happens to equal the
    // deleted code. A save clears txtcid, while a delete keeps it.
    QCOMPARE(boxes(f), (QStringList {"101", "", "", "", "", "15"}));  // the proposal, and the course kept
    QCOMPARE(f->lbl1->text(), QStringLiteral("رياضي"));
    QCOMPARE(m_db->count(QStringLiteral("Tbl_techer")), 0);
    QCOMPARE(f->DataGrid1->rowCount(), 0);
    // The selections that name the teacher stay.
    QCOMPARE(m_db->count(QStringLiteral("Tbl_select"), QStringLiteral("Tid = 101")), 1);
}

// Neither an empty code nor one without a teacher leads to a question, so no answer is queued. The
// name "x" shows that the boxes are left alone as well.
void TestTeachers::deleteWithUnknownCodeShowsNothing()
{
    addTeacher(101, QStringLiteral("الف"), 15);
    Frm_f* f = open();
    for (const QString& code : {QString(), QStringLiteral("500")}) {
        f->txtid->setText(code);
        f->txtnam->setText(QStringLiteral("x"));
        f->cmddel->click();
        QVERIFY2(m_ui->boxes.shown.isEmpty(), qPrintable(m_ui->boxes.texts().join('|')));
        QCOMPARE(f->txtid->text(), code);
        QCOMPARE(f->txtnam->text(), QStringLiteral("x"));
    }
    QCOMPARE(m_db->count(QStringLiteral("Tbl_techer")), 1);
}

void TestTeachers::notANumberStoresNothing_data()
{
    // An index into the list of filled(): 0 is the teacher code and 5 the course code, the two
    // boxes that must convert to keys.
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("column");
    QTest::newRow("teacher code") << 0 << QStringLiteral("T101") << QStringLiteral("Tid");
    QTest::newRow("course code") << 5 << QStringLiteral("رياضي") << QStringLiteral("cid");
}

void TestTeachers::notANumberStoresNothing()
{
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(QString, column);
    QString expected;
    // Takes the expected wording from data::toKey() itself, so the test follows a change of the
    // message. If toKey() accepted the text, expected would stay empty and the check below would
    // stop the test.
    try {
        data::toKey(typed, column);
    } catch (const data::StoreError& e) {
        expected = e.message();
    }
    QVERIFY(!expected.isEmpty());
    Frm_f* f = open();
    QStringList v = filled(QStringLiteral("101"));
    v[box] = typed;
    fill(f, v);
    f->cmdnew->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {expected});
    QCOMPARE(m_ui->boxes.shown[0].icon, int(vbCritical));
    QCOMPARE(boxes(f), v);
    QCOMPARE(m_db->count(QStringLiteral("Tbl_techer")), 0);
}

// Each column has a value of its own, so an address and a course written to each other's boxes
// would show. The row's code 205 replaces the proposal.
void TestTeachers::rowPickMapsTheColumns()
{
    testing_support::addTeacher(*m_db, 205, QStringLiteral("نام"), 17, QStringLiteral("ديپلم"), QStringLiteral("0912"),
                                QStringLiteral("قم"));
    Frm_f* f = open();
    f->lbl1->setText(QStringLiteral("علوم"));
    f->DataGrid1->pickRow(0);
    // Column 4 is the course and goes to txtcid, column 5 the address for txtadres.
    QCOMPARE(boxes(f),
             (QStringList {"205", QStringLiteral("نام"), QStringLiteral("ديپلم"), "0912", QStringLiteral("قم"), "17"}));
    QCOMPARE(f->lbl1->text(), QStringLiteral("علوم"));
}

void TestTeachers::returnFromTheCoursePickerProposesTheCodeAgain()
{
    addTeacher(101, QStringLiteral("الف"), 15);
    testing_support::addCourse(*m_db, 16, QStringLiteral("علوم"), 7, 2);
    Frm_f* f = open();
    // The picker has to take the activation away and hand it back, so the window must really be
    // the active one before Command1 is clicked.
    QVERIFY(testing_support::makeActive(f));
    f->DataGrid1->pickRow(0);
    QCOMPARE(f->txtid->text(), QStringLiteral("101"));

    f->Command1->click();
    // Showing the picker and making it active go through the event queue, so the checks below need
    // the queue emptied first.
    testing_support::processEvents();
    auto* picker = forms::findForm<Frm_listBook>(QStringLiteral("Frm_listBook"));
    QVERIFY(picker);
    QCOMPARE(QApplication::activeWindow(), picker);
    QVERIFY(f->isEnabled());
    QCOMPARE(f->txtid->text(), QStringLiteral("101"));
    // The pick does two things: it closes the picker and hands the course's code and name to
    // txtcid and lbl1.
    picker->DataGrid1->pickRow(0);
    testing_support::processEvents();
    QVERIFY(!forms::findForm(QStringLiteral("Frm_listBook")));
    QCOMPARE(f->txtcid->text(), QStringLiteral("16"));
    QCOMPARE(f->lbl1->text(), QStringLiteral("علوم"));

    // Coming back to the window runs its activation: the code box holds the proposal again,
    // so saving adds teacher 102 and leaves the picked teacher as he was.
    QVERIFY(testing_support::makeActive(f));
    QCOMPARE(f->txtid->text(), QStringLiteral("102"));
    f->cmdnew->click();
    QCOMPARE(m_ui->boxes.texts(), QStringList {QStringLiteral("معلم با مشخصه 102ثبت شد.")});
    QCOMPARE(teacher(102).value(4), QStringLiteral("16"));
    QCOMPARE(teacher(101).value(4), QStringLiteral("15"));
}

void TestTeachers::returnFromAMessageBoxIsNoActivation()
{
    // Real window activation: the window system's events, not activate().
    QWidget mainWindow;
    // mainWindow lives on this test's stack, so it is unregistered again at the end, before it
    // goes out of scope.
    forms::setMainWindow(&mainWindow);
    auto* f = qobject_cast<Frm_f*>(forms::openFromMenu(QStringLiteral("Frm_f")));
    QVERIFY(f);
    testing_support::processEvents();
    QCOMPARE(QApplication::activeWindow(), f);
    QCOMPARE(f->txtid->text(), QStringLiteral("101"));
    // A code that no proposal would give here. If an activation ran, it would be replaced by 101.
    f->txtid->setText(QStringLiteral("555"));

    // A modal message box comes and goes: what the clerk typed stays.
    {
        QMessageBox box(f);
        box.setText(QStringLiteral("نام ونام خانودگي معلم را وارد كنيد"));
        // Shown with show() and made modal by hand, because exec() would keep the test waiting in
        // the box's own event loop.
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        testing_support::processEvents();
        QCOMPARE(QApplication::activeWindow(), &box);
        box.close();
        testing_support::processEvents();
    }
    // Asks for the activation explicitly instead of relying on the window system to return it once
    // the box has closed.
    f->activateWindow();
    testing_support::processEvents();
    QCOMPARE(QApplication::activeWindow(), f);
    QCOMPARE(f->txtid->text(), QStringLiteral("555"));

    // Coming back from another window of the program is an activation.
    forms::show(QStringLiteral("Frm_listBook"));
    testing_support::processEvents();
    QCOMPARE(QApplication::activeWindow(), forms::findForm(QStringLiteral("Frm_listBook")));
    forms::unload(QStringLiteral("Frm_listBook"));
    f->activateWindow();
    testing_support::processEvents();
    QCOMPARE(QApplication::activeWindow(), f);
    // No teacher was stored, so the activation replaces 555 by 100 + 0 + 1.
    QCOMPARE(f->txtid->text(), QStringLiteral("101"));

    f->unloadForm();
    testing_support::processEvents();
    // Once the form is unloaded, the main window must accept input again.
    QVERIFY(mainWindow.isEnabled());
    forms::setMainWindow(nullptr);
}

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc source has to be
// included after it.
QTEST_MAIN(TestTeachers)
#include "tst_teachers.moc"
