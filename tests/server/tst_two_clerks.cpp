// Two clerks on the same records: this program's windows, and another clerk's program with a
// connection of its own (to the same file, or to the same server). The second to register a
// student number hears that it is registered; a teacher code the other took is asked about as
// a stored one; an edit or delete of a row the other deleted or changed meanwhile is reported
// and nothing is stored; grades the other entered show at the grade sheet's next activation.
// Each case also with the other clerk's write arriving at the very moment of ours.
#include "app/backup_windows.h"
#include "app/main_window.h"
#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/store_messages.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "screens/grades/grade_entry.h"
#include "screens/grades/grade_sheet.h"
#include "screens/grades/register.h"
#include "screens/reference/register.h"
#include "screens/reference/courses_window.h"
#include "screens/reference/teachers_window.h"
#include "screens/students/register.h"
#include "screens/students/student_archive.h"
#include "screens/students/student_registration.h"
#include "tests/grades/grades_fixture.h"
#include "tests/support/activation.h"
#include "tests/support/school.h"

#include <QApplication>
#include <QFile>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <functional>
#include <thread>

using namespace grades_testing;
using testing_support::processEvents;
using testing_support::TestDatabase;

namespace {

// The other clerk writes in a transaction of its own and commits a moment later, while this
// program's write is under way (it waits for the other's lock, then meets the other's row).
class AtTheSameMoment {
public:
    // Returns only once the other clerk's statements have run inside an open transaction, so the
    // caller's next write is certain to meet rows that are written but not yet committed. The
    // database is held by reference and must outlive this object; the statements are copied into
    // the thread.
    AtTheSameMoment(TestDatabase& db, QStringList statements)
    {
        m_thread = std::thread([this, &db, statements] {
            // The connection is opened on the thread that uses it and closed there when the lambda
            // ends, after the transaction it carries.
            std::unique_ptr<data::Connection> other = db.otherConnection();
            data::Transaction tx(*other);
            for (const QString& s : statements) data::Statement(*other, s).run();
            // Raised after the last statement and before the pause. Raised any earlier, the
            // constructor could return before the other's lock is taken, and this program's write
            // might then come first.
            m_ready = true;
            // The half second is the time this program has to start its own write and run into the
            // lock. With no pause the commit could come before the click, and the case would be
            // the same as "stored just before".
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            tx.commit();
        });
        while (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Waiting for the thread means that the other's commit is done when the scope closes, so the
    // counts that follow the scope read a settled table.
    ~AtTheSameMoment() { m_thread.join(); }

private:
    std::thread m_thread;
    // Written by the thread and read by the constructor's waiting loop, hence atomic. Both members
    // are already constructed when the constructor's body starts the thread.
    std::atomic<bool> m_ready {false};
};

// One statement from the other clerk, finished before this returns: nothing of his is left open to
// hold a lock when this program writes next. The parameters fill the question marks in the
// statement and may be left out.
void otherClerk(TestDatabase& db, const QString& sql, const QVariantList& params = {})
{
    std::unique_ptr<data::Connection> other = db.otherConnection();
    data::Statement(*other, sql, params).run();
}

// A unix socket that takes connections and never answers: a server that hangs.
class SilentServer {
public:
    // Listens but never calls accept. The system completes a client's connect from the waiting
    // queue, so the client believes it is connected and then waits for a first answer that does
    // not come. That differs from a missing server, where the connect itself fails at once.
    SilentServer()
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // PostgreSQL's client library looks for a socket of this name, ending in the port number,
        // in the folder given as host. The 5999 here and the port in confLine() must therefore
        // stay the same.
        const QByteArray path = m_dir.filePath(".s.PGSQL.5999").toUtf8();
        // At most one byte less than the field is copied, and the structure was zeroed above, so
        // the path always ends in a null byte.
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        // Listening is tried only when the bind succeeded. The result is kept instead of checked
        // here, because a QVERIFY in a constructor could not end the test; the tests ask ok()
        // themselves.
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0;
    }
    ~SilentServer() { ::close(m_fd); }
    bool ok() const { return m_ok; }
    QByteArray confLine() const
    {
        // A host that starts with a slash is taken by the client library as a socket folder, not
        // as a machine name. The timeout of 2 seconds is the number the tests expect in
        // serverUnreachableAfter(2) and build their time limits on.
        return "host=" + m_dir.path().toUtf8() + " port=5999 connect_timeout=2 dbname=x user=y\n";
    }

private:
    QTemporaryDir m_dir;
    int m_fd = -1;
    bool m_ok = false;
};

// Replaces the conf's line for as long as it lives.
class ConfLine {
public:
    // Must be created after the TestDatabase, since it keeps whatever the conf holds at this
    // moment. Locals are destroyed in reverse order, so the kept text is back in place before the
    // database object goes.
    explicit ConfLine(const QByteArray& line)
    {
        QFile conf(data::Database::serverConfPath());
        if (conf.open(QIODevice::ReadOnly)) m_good = conf.readAll();
        write(line);
    }
    ~ConfLine() { write(m_good); }

private:
    static void write(const QByteArray& text)
    {
        // An open connection would go on serving the old server whatever the file says. Closing it
        // makes the next read or write connect again by the new line, both when the line is
        // replaced and when it is put back.
        data::Database::close();
        QFile out(data::Database::serverConfPath());
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(text);
    }
    QByteArray m_good;
};

// Finds a row by the text of its first column, which holds the key in the grids used here. Gives
// -1 when no row has it, and the tests check for that before they pick.
int rowOf(const forms::DataGrid* grid, const QString& key)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->cellText(r, 0) == key) return r;
    return -1;
}

}  // namespace

// Each case makes its own TestDatabase and ObservedBoxes, so rows of a _data method do not see
// each other's records or messages. The window under test works through the program's own
// connection, while otherClerk and AtTheSameMoment write through a second one.
class TestTwoClerks : public QObject {
    Q_OBJECT
    QWidget m_main;

private slots:
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        registerReferenceWindows();
        registerStudentWindows();
        registerGradeWindows();
        app::registerBackupWindows();
        // A bare widget stands as the main window, so forms can be opened as from the menu without
        // the real one. It lives as long as the test object.
        forms::setMainWindow(&m_main);
    }
    // Runs after each data row, when the test's own locals, the database among them, are already
    // destroyed. Unloading the windows here gives the next row a newly opened window instead of
    // one with the last row's texts.
    void cleanup()
    {
        forms::unloadAll();
        processEvents();
    }

    void sameStudentNumberTheSecondHearsItIsRegistered_data()
    {
        QTest::addColumn<bool>("sameMoment");
        QTest::newRow("stored just before") << false;
        QTest::newRow("stored at the same moment") << true;
    }
    void sameStudentNumberTheSecondHearsItIsRegistered()
    {
        QFETCH(bool, sameMoment);
        TestDatabase db;
        ObservedBoxes boxes;
        auto* w = qobject_cast<Frm_Student*>(forms::openFromMenu("Frm_Student"));
        QVERIFY(w);
        // Every box gets some text, so that the save is not stopped by an empty box and gets as
        // far as the student number. The value is also the one looked for at the end to show that
        // the window kept what was typed.
        for (QLineEdit* b : {w->txtlnam, w->txtfnam, w->txtfader, w->txtcod, w->txtdate, w->txtvdate, w->txtjab,
                             w->txttelF, w->txttelH, w->txtadres})
            b->setText("ما");
        w->txtid->setText("512");
        w->txtbase->setText("7");
        // The other clerk's row differs in name and in Bid (8 against 7), so a look at the stored
        // name tells whose row survived.
        const QString other = "INSERT INTO Tbl_student (Sid, lname, fname, Bid) VALUES (512, 'ديگري', 'ثبت', 8)";
        {
            // The scope ends only after the click: the destructor then waits for the other's
            // commit. In the first data row the pointer stays empty and the other's insert is
            // complete before the click.
            std::unique_ptr<AtTheSameMoment> moment;
            if (sameMoment)
                moment = std::make_unique<AtTheSameMoment>(db, QStringList {other});
            else
                otherClerk(db, other);
            w->Command5->click();
        }
        QCOMPARE(boxes.texts(), QStringList({"اطلاعات  دانش اموز 512   ثبت شده است "}));
        QCOMPARE(boxes.shown[0].icon, int(forms::vbQuestion));
        // One row and the other's name together rule out both a second row and an overwritten one.
        QCOMPARE(db.count("Tbl_student"), 1);
        QCOMPARE(db.scalar("SELECT lname FROM Tbl_student WHERE Sid = 512").toString(), QStringLiteral("ديگري"));
        QCOMPARE(w->txtid->text(), QStringLiteral("512"));  // everything stays as typed
        QCOMPARE(w->txtlnam->text(), QStringLiteral("ما"));
    }

    void teacherCodeTakenMeanwhileIsAskedAboutAsAStoredOne_data()
    {
        QTest::addColumn<bool>("sameMoment");
        QTest::newRow("taken just before") << false;
        QTest::newRow("taken at the same moment") << true;
    }
    void teacherCodeTakenMeanwhileIsAskedAboutAsAStoredOne()
    {
        QFETCH(bool, sameMoment);
        TestDatabase db;
        ObservedBoxes boxes;
        seedSchool(db);
        auto* w = qobject_cast<Frm_f*>(forms::openFromMenu("Frm_f"));
        QVERIFY(w);
        w->activate();
        // Read from the window and not written as a number, because the other clerk has to take
        // exactly the code this window proposed. The check that follows keeps an empty code from
        // producing a broken insert.
        const QString code = w->txtid->text();  // the code proposed when the window opened
        QVERIFY(!code.isEmpty());
        w->txtnam->setText("کاظمي");
        w->txtmadrak->setEditText("ليسانس");
        w->txttel->setText("021-9");
        w->txtcid->setText("11");
        w->txtadres->setText("قم");
        const QString other = "INSERT INTO Tbl_techer (Tid, name, madrak, tel, cid, addres) VALUES (" + code
            + ", 'ديگري', 'ليسانس', '1', 10, '')";
        // Yes to the question whether the stored teacher is to be changed. The question appears
        // only because the code is taken by the time of the save.
        boxes.answer(forms::vbYes);
        {
            std::unique_ptr<AtTheSameMoment> moment;
            if (sameMoment)
                moment = std::make_unique<AtTheSameMoment>(db, QStringList {other});
            else
                otherClerk(db, other);
            w->cmdnew->click();
        }
        QCOMPARE(boxes.texts(),
                 QStringList({"آيا تغييرات مورد نظر بر روي    ( " + code + " )  اعمال شود",
                              "معلم با مشخصه " + code + "ثبت شد."}));
        QCOMPARE(boxes.shown[0].buttons, int(forms::vbYesNo));
        // Unlike the student number, a taken teacher code may be written over once the clerk
        // agrees. So there is still one row with the code, now with this clerk's name in place of
        // the other's.
        QCOMPARE(db.count("Tbl_techer", "Tid = " + code), 1);
        QCOMPARE(db.scalar("SELECT name FROM Tbl_techer WHERE Tid = " + code).toString(), QStringLiteral("کاظمي"));
    }

    void editOrDeleteOfARowTheOtherChangedIsReported_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("message");
        QTest::newRow("edit, the student deleted")
            << "Command6"
            << "DELETE FROM Tbl_student WHERE Sid = 1001" << data::messages::rowDeletedMeanwhile();
        QTest::newRow("edit, the student changed")
            << "Command6"
            << "UPDATE Tbl_student SET adres = 'اصفهان' WHERE Sid = 1001" << data::messages::rowChanged();
        QTest::newRow("delete, the student changed")
            << "Command5"
            << "UPDATE Tbl_student SET fname = 'نو' WHERE Sid = 1001" << data::messages::rowChanged();
    }
    // The other's write comes from inside the message box hook, after the button was pressed and
    // before the answer is given. A comparison made only before the question would miss it, so
    // these rows prove that the records are compared when the write is made.
    void editOrDeleteOfARowTheOtherChangedIsReported()
    {
        QFETCH(QString, button);
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        TestDatabase db;
        ObservedBoxes boxes;
        seedSchool(db);
        auto* w = qobject_cast<Frm_Archiv*>(forms::openFromMenu("Frm_Archiv"));
        QVERIFY(w);
        // The row is looked up by number because its place depends on what seedSchool stored.
        int row = -1;
        for (int r = 0; r < w->DataGrid1->rowCount(); ++r)
            if (w->DataGrid1->cellText(r, 0) == "1001") row = r;
        QVERIFY(row >= 0);
        w->DataGrid1->pickRow(row);
        processEvents();
        w->txtfnam->setText("تازه");
        // While the clerk reads the question, the other clerk acts.
        boxes.onShow = [&](const forms::MessageBoxRequest& r) {
            if (r.buttons == forms::vbYesNo) otherClerk(db, meanwhile);
        };
        boxes.answer(forms::vbYes);
        // The button is found by its object name, taken from the data row: Command6 stores the
        // edit, Command5 deletes.
        w->findChild<QPushButton*>(button)->click();
        processEvents();
        // Two boxes: the question, then the message that nothing was stored. A third would mean
        // that a success was reported as well.
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[1].text, message);
        // What the other clerk stored stands; nothing of this clerk's is stored.
        QCOMPARE(db.count("Tbl_student", "fname = 'تازه'"), 0);
        // A deleted student must not be stored again by the edit, and a changed one must survive
        // the delete.
        if (meanwhile.startsWith("DELETE"))
            QCOMPARE(db.count("Tbl_student", "Sid = 1001"), 0);
        else
            QCOMPARE(db.count("Tbl_student", "Sid = 1001"), 1);
        QVERIFY(forms::findForm("Frm_Archiv"));
    }

    // The other clerk writes after this clerk's window showed the row and before this clerk
    // saves or deletes it: what the other stored stands, nothing of this clerk's is stored,
    // one message says why, and the window shows the stored row.
    void aRowChangedSinceItWasShownIsNeverOverwritten_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");  // a condition that holds for exactly one row afterwards
        QTest::addColumn<QString>("notStored");  // a condition no row meets afterwards
        const QString changed = data::messages::rowChanged(), gone = data::messages::rowDeletedMeanwhile();
        QTest::newRow("student edit, address changed")
            << "archive edit"
            << "UPDATE Tbl_student SET adres = 'اصفهان' WHERE Sid = 700" << changed
            << "Tbl_student WHERE Sid = 700 AND adres = 'اصفهان' AND fader = 'حسن'"
            << "Tbl_student WHERE fader = 'تازه'";
        // The only row whose statement has a question mark: bytes cannot be written into the text
        // of the statement, so they are bound as a parameter. It shows that a change to the photo
        // counts too, although the list itself holds no photo.
        QTest::newRow("student edit, photo changed") << "archive edit"
                                                     << "UPDATE Tbl_student SET Picture = ? WHERE Sid = 700" << changed
                                                     << "Tbl_student WHERE Sid = 700 AND Picture IS NOT NULL"
                                                     << "Tbl_student WHERE fader = 'تازه'";
        QTest::newRow("student edit, deleted")
            << "archive edit"
            << "DELETE FROM Tbl_student WHERE Sid = 700" << gone << "Tbl_student WHERE Sid = 1001"
            << "Tbl_student WHERE Sid = 700";
        QTest::newRow("student delete, changed") << "archive delete"
                                                 << "UPDATE Tbl_student SET telhome = '099' WHERE Sid = 700" << changed
                                                 << "Tbl_student WHERE Sid = 700 AND telhome = '099'"
                                                 << "Tbl_student WHERE fader = 'تازه'";
        QTest::newRow("course save, vahed changed") << "courses save"
                                                    << "UPDATE Tbl_lessen SET vahed = 4 WHERE Cid = 10" << changed
                                                    << "Tbl_lessen WHERE Cid = 10 AND vahed = 4 AND booknam = 'رياضي'"
                                                    << "Tbl_lessen WHERE booknam = 'تازه'";
        QTest::newRow("course save, deleted")
            << "courses save"
            << "DELETE FROM Tbl_lessen WHERE Cid = 10" << gone << "Tbl_lessen WHERE Cid = 11"
            << "Tbl_lessen WHERE Cid = 10";
        QTest::newRow("course delete, changed") << "courses delete"
                                                << "UPDATE Tbl_lessen SET booknam = 'جبر' WHERE Cid = 10" << changed
                                                << "Tbl_lessen WHERE Cid = 10 AND booknam = 'جبر'"
                                                << "Tbl_lessen WHERE booknam = 'تازه'";
        QTest::newRow("teacher save, phone changed") << "teachers save"
                                                     << "UPDATE Tbl_techer SET tel = '77' WHERE Tid = 2" << changed
                                                     << "Tbl_techer WHERE Tid = 2 AND tel = '77' AND name = 'محمدي'"
                                                     << "Tbl_techer WHERE name = 'تازه'";
        QTest::newRow("grade change, set to 18") << "grade change"
                                                 << "UPDATE Tbl_no SET No = 18 WHERE Sid = 1001 AND Cid = 10" << changed
                                                 << "Tbl_no WHERE Sid = 1001 AND Cid = 10 AND No = 18"
                                                 << "Tbl_no WHERE No = 12";
        // The condition names the course and not the grade of 12, so a grade stored again with any
        // value would be caught.
        QTest::newRow("grade change, deleted")
            << "grade change"
            << "DELETE FROM Tbl_no WHERE Sid = 1001 AND Cid = 10" << gone << "Tbl_no WHERE Sid = 1001 AND Cid = 11"
            << "Tbl_no WHERE Cid = 10";
    }
    void aRowChangedSinceItWasShownIsNeverOverwritten()
    {
        QFETCH(QString, window);
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        QFETCH(QString, notStored);
        TestDatabase db;
        ObservedBoxes boxes;
        seedSchool(db);
        // Student 700 is added to the seeded ones for the archive rows. His father's name, which
        // the checks expect to find unchanged, is the default of testing_support::Student.
        testing_support::Student s700(700);
        testing_support::addStudent(db, s700);
        db.exec("INSERT INTO Tbl_select (Sid, Cid, Tid) VALUES (1001, 10, 2), (1001, 11, 3)");
        // The grade of 15 is the one that is edited. The 17 for course 11 is left alone, and the
        // deletion row counts it to show that only the other's delete took effect.
        db.exec("INSERT INTO Tbl_no (Sid, Cid, No) VALUES (1001, 10, 15), (1001, 11, 17)");
        boxes.answer(forms::vbYes);
        const QVariantList params =
            meanwhile.contains('?') ? QVariantList {QByteArray("\x89PNG other", 10)} : QVariantList {};
        // Splits a table and its condition at " WHERE ", which is 7 characters long. "Tbl_lessen
        // WHERE Cid = 11" splits at 10, so the table is the first 10 characters and the condition
        // starts at 17.
        auto countOf = [&](const QString& condition) {
            const int at = condition.indexOf(" WHERE ");
            return db.count(condition.left(at), condition.mid(at + 7));
        };
        // Each branch below opens its window, picks the row and types a new value, but leaves the
        // save or delete in this function. The other clerk's write can then be placed between the
        // two in one spot for all windows.
        std::function<void()> act;
        std::function<void()> shownAfresh;  // the window shows the stored row now
        if (window.startsWith("archive")) {
            auto* w = qobject_cast<Frm_Archiv*>(forms::openFromMenu("Frm_Archiv"));
            QVERIFY(w);
            const int row = rowOf(w->DataGrid1, "700");
            QVERIFY(row >= 0);
            w->DataGrid1->pickRow(row);
            processEvents();
            w->txtfader->setText("تازه");
            // Captured by value, because the function runs after this branch and its local
            // variables have gone.
            act = [w, window] { (window.endsWith("edit") ? w->Command6 : w->Command5)->click(); };
            shownAfresh = [w, meanwhile] {
                if (meanwhile.startsWith("DELETE"))
                    QCOMPARE(w->txtSid->text(), QString());
                else
                    QCOMPARE(w->txtfader->text(), QStringLiteral("حسن"));
                if (meanwhile.contains("adres")) QCOMPARE(w->txtadres->text(), QStringLiteral("اصفهان"));
            };
        } else if (window.startsWith("courses") || window.startsWith("teachers")) {
            const bool courses = window.startsWith("courses");
            // Both windows are handled through their shared base class, which has the grid and the
            // two buttons. The text boxes are not reached through it and are looked up by name.
            auto* w = qobject_cast<reference::ChildWindow*>(forms::openFromMenu(courses ? "Form1" : "Frm_f"));
            QVERIFY(w);
            w->activate();
            processEvents();
            const int row = rowOf(w->DataGrid1, courses ? "10" : "2");
            QVERIFY(row >= 0);
            w->DataGrid1->pickRow(row);
            processEvents();
            auto* name = w->findChild<QLineEdit*>("txtnam");
            name->setText("تازه");
            if (!courses) w->findChild<QLineEdit*>("txtadres")->setText("قم");  // a required box
            act = [w, window] { (window.endsWith("save") ? w->cmdnew : w->cmddel)->click(); };
            shownAfresh = [w, name, meanwhile, courses] {
                if (meanwhile.startsWith("DELETE")) {
                    QCOMPARE(name->text(), QString());
                } else if (courses) {
                    // The other's change touches one column at a time: vahed goes from 3 to 4
                    // while the name stays, or the name changes while vahed stays 3. Both boxes
                    // are checked, so that a window showing a mixture of old and new would fail.
                    QCOMPARE(w->findChild<QLineEdit*>("txtvahed")->text(),
                             meanwhile.contains("vahed") ? QStringLiteral("4") : QStringLiteral("3"));
                    QCOMPARE(name->text(), meanwhile.contains("جبر") ? QStringLiteral("جبر") : QStringLiteral("رياضي"));
                } else {
                    QCOMPARE(w->findChild<QLineEdit*>("txttel")->text(), QStringLiteral("77"));
                }
            };
        } else {
            auto* sheet = qobject_cast<Form3*>(forms::openFromMenu("Form3"));
            QVERIFY(sheet);
            sheet->student.txtid->setText("1001");
            sheet->reloadLists();
            const int row = rowOf(sheet->DataGrid1, "10");
            QVERIFY(row >= 0);
            sheet->DataGrid1->pickRow(row);  // "the grade is entered; change it?" Yes
            processEvents();
            auto* entry = forms::findForm<Frm_regNO>("Frm_regNO");
            QVERIFY(entry);
            // The entry window has to start from the stored 15. After that 12 is typed and the
            // other clerk stores 18, so the number shown at the end tells which of the three the
            // window took up.
            QCOMPARE(entry->txtno->text(), QStringLiteral("15"));
            entry->txtno->setText("12");
            act = [entry] { entry->Command1->click(); };
            shownAfresh = [entry, meanwhile] {
                QVERIFY(forms::findForm("Frm_regNO"));
                QCOMPARE(entry->txtno->text(), meanwhile.startsWith("DELETE") ? QString() : QStringLiteral("18"));
            };
        }
        otherClerk(db, meanwhile, params);
        // Questions answered on the way to this point, such as the one at the grade sheet, are
        // dropped, so the checks below concern only the save or delete.
        boxes.clear();
        boxes.answer(forms::vbYes);
        act();
        processEvents();
        // A question may come before the message, so the message has to be the last box, and it
        // may appear only once.
        QCOMPARE(boxes.texts().isEmpty() ? QString() : boxes.texts().last(), message);
        QCOMPARE(boxes.texts().count(message), 1);
        QCOMPARE(countOf(stored), 1);
        QCOMPARE(countOf(notStored), 0);
        // Kept for the end, because a failed check inside a lambda leaves the lambda and not the
        // test.
        shownAfresh();
    }

    void gradesTheOtherEnteredShowAtTheNextActivation()
    {
        TestDatabase db;
        ObservedBoxes boxes;
        seedSchool(db);
        db.exec("INSERT INTO Tbl_select (Sid, Cid, Tid) VALUES (1001, 10, 1), (1001, 11, 3)");
        auto* sheet = qobject_cast<Form3*>(forms::openFromMenu("Form3"));
        QVERIFY(sheet);
        sheet->student.txtid->setText("1001");
        sheet->reloadLists();
        QCOMPARE(gridRows(sheet->DataGrid2), QStringList());
        otherClerk(db, "INSERT INTO Tbl_no (Sid, Cid, No) VALUES (1001, 11, 18.5)");
        QVERIFY(testing_support::comeBackTo(sheet));
        // Course 10 is selected too but has no grade, so only the row of course 11 is listed.
        // Nothing is reloaded by hand between the other's insert and this check: coming back to
        // the window has to be enough.
        QCOMPARE(gridRows(sheet->DataGrid2), QStringList({"11|علوم|2|18.5"}));
        QCOMPARE(boxes.shown.size(), 0);
    }

    // On a server that does not answer, the main window opens at once and the clerk hears of
    // the server once, when the check beside it has waited its time.
    void theMainWindowChecksTheServerWithoutWaitingForIt()
    {
        TestDatabase db;
        if (!TestDatabase::onServer()) QSKIP("the records server");
        ObservedBoxes boxes;
        SilentServer silent;
        QVERIFY(silent.ok());
        ConfLine conf(silent.confLine());
        QElapsedTimer opening;
        // Started before the window is constructed, since a wait inside the constructor is what
        // the limit would reveal.
        opening.start();
        {
            app::Main window;
            QVERIFY(opening.elapsed() < 1500);  // not the 2 s the check waits
            QCOMPARE(boxes.texts(), QStringList());
            // Keeps the event loop running while it waits, so the check can finish and show its
            // box. The list must hold exactly this one text.
            QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList({data::messages::serverUnreachableAfter(2)}), 8000);
        }
        // The app::Main of the scope above is destroyed by now, so the plain widget is made the
        // main window again for the cases that follow.
        forms::setMainWindow(&m_main);
    }

    // Against a server that never answers, the courses and the teachers window wait once and
    // say so once, however many steps of their opening need the records.
    void aWindowOpeningAgainstASilentServerWaitsOnce_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("courses") << "Form1";
        QTest::newRow("teachers") << "Frm_f";
    }
    void aWindowOpeningAgainstASilentServerWaitsOnce()
    {
        QFETCH(QString, window);
        TestDatabase db;
        if (!TestDatabase::onServer()) QSKIP("the records server");
        ObservedBoxes boxes;
        SilentServer silent;
        QVERIFY(silent.ok());
        ConfLine conf(silent.confLine());
        QElapsedTimer opening;
        opening.start();
        auto* w = forms::openFromMenu(window);
        QVERIFY(w);
        processEvents();
        QCOMPARE(boxes.texts(), QStringList({data::messages::serverUnreachableAfter(2)}));
        // Two waits would take at least 4 seconds, so 3.9 separates one wait from two and leaves a
        // slow machine nearly 2 seconds for the rest of the opening.
        QVERIFY2(opening.elapsed() < 3900, qPrintable(QString::number(opening.elapsed())));  // one wait of 2 s, not two
    }

    // On a server: the server out of reach in the middle of work is one message, the window
    // keeps what the clerk typed and stays usable, and the next action reconnects.
    void aServerOutOfReachIsOneMessageThenTheNextActionReconnects()
    {
        TestDatabase db;
        if (!TestDatabase::onServer()) QSKIP("the records server");
        ObservedBoxes boxes;
        auto* f = qobject_cast<Form1*>(forms::openFromMenu("Form1"));
        QVERIFY(f);
        f->activate();
        const QString conf = data::Database::serverConfPath();
        QFile file(conf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray good = file.readAll();
        file.close();
        // The path and the good text are kept apart from this function, so the same call can first
        // break the conf and later restore it.
        auto writeConf = [&](const QByteArray& text) {
            QFile out(conf);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text);
        };
        // The connection is lost and the server is not where it was.
        writeConf("host=/nonexistent-vorlan-server connect_timeout=2 dbname=x user=y\n");
        // Without this the save would go through the connection that is still open, and the new
        // line would not be read.
        data::Database::close();
        f->txtid->setText("40");
        f->txtnam->setText("هنر");
        f->txtbase->setText("7");
        f->txtvahed->setText("1");
        f->cmdnew->click();
        QCOMPARE(boxes.texts(), QStringList({data::messages::serverNotReachable()}));
        QCOMPARE(f->txtnam->text(), QStringLiteral("هنر"));
        QVERIFY(forms::findForm("Form1"));
        // The backup window says the same, and writes nothing.
        boxes.clear();
        forms::ScriptedFileDialogs files;
        QTemporaryDir elsewhere;
        files.answer(elsewhere.filePath("backup.mdb"));
        forms::show("Form14")->findChild<QPushButton*>("Command1")->click();
        // The backup runs on after the click, so the window is asked until it is no longer busy.
        // Its messages and the absence of the file can be judged only then.
        QTRY_VERIFY_WITH_TIMEOUT(!forms::findForm<app::RunWindow>("Form14")->busy(), 60000);
        // (The courses window behind may say it too, when it reads its list on activation.)
        QVERIFY(!boxes.texts().isEmpty());
        for (const QString& text : boxes.texts()) QCOMPARE(text, data::messages::serverNotReachable());
        QVERIFY(!QFile::exists(elsewhere.filePath("backup.mdb")));
        forms::unload("Form14");
        processEvents();

        // The server is back: the same save goes through.
        writeConf(good);
        boxes.clear();
        // Nothing is typed again: the save uses the texts entered before the server was lost, in
        // the same window.
        f->cmdnew->click();
        QCOMPARE(boxes.texts(), QStringList({" درس با مشخصه 40ثبت شد."}));
        QCOMPARE(db.count("Tbl_lessen", "Cid = 40"), 1);
    }
};

QTEST_MAIN(TestTwoClerks)
#include "tst_two_clerks.moc"
