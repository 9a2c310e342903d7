// Two clerks on the same records: this program's windows, and another clerk's program with a
// connection of its own (to the same file, or to the same server). The second to register a
// student number hears that it is registered; a teacher code the other took is asked about as
// a stored one; an edit or delete of a row the other deleted or changed meanwhile is reported
// and nothing is stored; grades the other entered show at the grade sheet's next activation.
// Each case also with the other clerk's write arriving at the very moment of ours.
#include "app/backup_windows.h"
#include "data_access/database.h"
#include "data_access/module1.h"
#include "data_access/statement.h"
#include "data_access/store_messages.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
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

#include <QApplication>
#include <QFile>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace grades_testing;
using testing_support::processEvents;
using testing_support::TestDatabase;

namespace {

// The other clerk writes in a transaction of its own and commits a moment later, while this
// program's write is under way (it waits for the other's lock, then meets the other's row).
class AtTheSameMoment {
public:
    AtTheSameMoment(TestDatabase& db, QStringList statements)
    {
        m_thread = std::thread([this, &db, statements] {
            std::unique_ptr<data::Connection> other = db.otherConnection();
            data::Transaction tx(*other);
            for (const QString& s : statements) data::Statement(*other, s).run();
            m_ready = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            tx.commit();
        });
        while (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~AtTheSameMoment() { m_thread.join(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_ready {false};
};

void otherClerk(TestDatabase& db, const QString& sql)
{
    std::unique_ptr<data::Connection> other = db.otherConnection();
    data::Statement(*other, sql).run();
}

}  // namespace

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
        forms::setMainWindow(&m_main);
    }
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
        gStudentFromMenu = -1;
        auto* w = qobject_cast<Frm_Student*>(forms::openFromMenu("Frm_Student"));
        QVERIFY(w);
        for (QLineEdit* b : {w->txtlnam, w->txtfnam, w->txtfader, w->txtcod, w->txtdate, w->txtvdate, w->txtjab,
                             w->txttelF, w->txttelH, w->txtadres})
            b->setText("ما");
        w->txtid->setText("512");
        w->txtbase->setText("7");
        const QString other = "INSERT INTO Tbl_student (Sid, lname, fname, Bid) VALUES (512, 'ديگري', 'ثبت', 8)";
        {
            std::unique_ptr<AtTheSameMoment> moment;
            if (sameMoment)
                moment = std::make_unique<AtTheSameMoment>(db, QStringList {other});
            else
                otherClerk(db, other);
            w->Command5->click();
        }
        QCOMPARE(boxes.texts(), QStringList({"اطلاعات  دانش اموز 512   ثبت شده است "}));
        QCOMPARE(boxes.shown[0].icon, int(forms::vbQuestion));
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
        const QString code = w->txtid->text();  // the code proposed when the window opened
        QVERIFY(!code.isEmpty());
        w->txtnam->setText("کاظمي");
        w->txtmadrak->setEditText("ليسانس");
        w->txttel->setText("021-9");
        w->txtcid->setText("11");
        w->txtadres->setText("قم");
        const QString other = "INSERT INTO Tbl_techer (Tid, name, madrak, tel, cid, addres) VALUES (" + code
            + ", 'ديگري', 'ليسانس', '1', 10, '')";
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
            << "DELETE FROM Tbl_student WHERE Sid = 1001" << data::messages::rowGone();
        QTest::newRow("edit, the student changed")
            << "Command6"
            << "UPDATE Tbl_student SET adres = 'اصفهان' WHERE Sid = 1001" << data::messages::rowChanged();
        QTest::newRow("delete, the student changed")
            << "Command5"
            << "UPDATE Tbl_student SET fname = 'نو' WHERE Sid = 1001" << data::messages::rowChanged();
    }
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
        w->findChild<QPushButton*>(button)->click();
        processEvents();
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[1].text, message);
        // What the other clerk stored stands; nothing of this clerk's is stored.
        QCOMPARE(db.count("Tbl_student", "fname = 'تازه'"), 0);
        if (meanwhile.startsWith("DELETE"))
            QCOMPARE(db.count("Tbl_student", "Sid = 1001"), 0);
        else
            QCOMPARE(db.count("Tbl_student", "Sid = 1001"), 1);
        QVERIFY(forms::findForm("Frm_Archiv"));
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
        QCOMPARE(gridRows(sheet->DataGrid2), QStringList({"11|علوم|2|18.5"}));
        QCOMPARE(boxes.shown.size(), 0);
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
        auto writeConf = [&](const QByteArray& text) {
            QFile out(conf);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(text);
        };
        // The connection is lost and the server is not where it was.
        writeConf("host=/nonexistent-vorlan-server connect_timeout=2 dbname=x user=y\n");
        data::Database::close();
        f->txtid->setText("40");
        f->txtnam->setText("هنر");
        f->txtbase->setText("7");
        f->txtvahed->setText("1");
        f->cmdnew->click();
        QCOMPARE(boxes.texts(), QStringList({data::messages::serverUnreachableAfter(2)}));
        QCOMPARE(f->txtnam->text(), QStringLiteral("هنر"));
        QVERIFY(forms::findForm("Form1"));
        // The backup window says the same, and writes nothing.
        boxes.clear();
        forms::ScriptedFileDialogs files;
        QTemporaryDir elsewhere;
        files.answer(elsewhere.filePath("backup.mdb"));
        forms::show("Form14")->findChild<QPushButton*>("Command1")->click();
        // (The courses window behind may say it too, when it reads its list on activation.)
        QVERIFY(!boxes.texts().isEmpty());
        for (const QString& text : boxes.texts()) QCOMPARE(text, data::messages::serverUnreachableAfter(2));
        QVERIFY(!QFile::exists(elsewhere.filePath("backup.mdb")));
        forms::unload("Form14");
        processEvents();

        // The server is back: the same save goes through.
        writeConf(good);
        boxes.clear();
        f->cmdnew->click();
        QCOMPARE(boxes.texts(), QStringList({" درس با مشخصه 40ثبت شد."}));
        QCOMPARE(db.count("Tbl_lessen", "Cid = 40"), 1);
    }
};

QTEST_MAIN(TestTwoClerks)
#include "tst_two_clerks.moc"
