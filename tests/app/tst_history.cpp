// The history of the changes: what the stores record through the program's windows and
// layers (both engines), what a clerk of the server may do with it, what a restore keeps,
// the window that shows it, and the schema's versions (the upgrade of a version-1 file, killed
// at every step, and of a server).
#include "data_access/backup/backup.h"
#include "data_access/pg/server_rows.h"
#include "data_access/database.h"
#include "data_access/history.h"
#include "data_access/pg/pg_client.h"
#include "data_access/pg/pg_engine.h"
#include "data_access/record_cursor.h"
#include "data_access/schema_versions.h"
#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"
#include "forms/app_setup.h"
#include "reports/change_history.h"
#include "reports/register.h"
#include "screens/grades/grade_entry.h"
#include "screens/grades/grade_sheet.h"
#include "screens/grades/register.h"
#include "tests/grades/grades_fixture.h"
#include "tests/support/activation.h"
#include "tests/support/server_database.h"

#include <QApplication>
#include <QCalendar>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace grades_testing;
using testing_support::processEvents;
using testing_support::TestDatabase;

namespace {

qint64 lastHid()
{
    data::Statement q(QStringLiteral("SELECT coalesce(max(Hid), 0) FROM Tbl_history"));
    return q.next() ? q.cell(0).integer : 0;
}

// The history rows after `after`, oldest first: action|table|key|column|old|new|clerk.
QStringList historySince(qint64 after)
{
    data::Statement q(QStringLiteral("SELECT Action, TableName, RowKey, ColumnName, OldValue, NewValue, Clerk, At, "
                                     "Workstation FROM Tbl_history WHERE Hid > ? ORDER BY Hid"),
                      {after});
    QStringList rows;
    static const QRegularExpression utc(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 7; ++i) cells << (q.cell(i).isNull() ? QStringLiteral("~") : q.cell(i).text());
        rows << cells.join(QLatin1Char('|'));
        if (!utc.match(q.cell(7).text()).hasMatch())
            qWarning("At not in UTC ISO form: %s", qPrintable(q.cell(7).text()));
        if (q.cell(8).text().isEmpty()) qWarning("no workstation");
    }
    return rows;
}

// Who the history names for the program's writes in this run.
QString programClerk()
{
    return TestDatabase::onServer() ? testing_support::serverClerkRole() : data::history::clerkName();
}

// Enters a grade through the grade sheet and grade entry, as the clerk does.
void enterGrade(const QString& sid, const QString& cid, const QString& grade)
{
    Form3* sheet = sheetFor(sid);
    const QStringList rows = gridRows(sheet->DataGrid1);
    for (int r = 0; r < rows.size(); ++r) {
        if (!rows[r].startsWith(cid + '|')) continue;
        sheet->DataGrid1->pickRow(r);
        processEvents();
        auto* entry = forms::findForm<Frm_regNO>("Frm_regNO");
        QVERIFY(entry);
        entry->txtno->setText(grade);
        entry->Command1->click();
        processEvents();
        forms::unloadAll();
        return;
    }
    QFAIL("the course is not among the chosen ones");
}

// The password every role of the test cluster has (its password file's one line).
QString clusterPassword()
{
    QFile f(qEnvironmentVariable("PGPASSFILE"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readLine().trimmed()).section(QLatin1Char(':'), 4);
}

// A second clerk's login on the test cluster, a member of the clerks' role, for one test.
struct SecondClerk {
    QString name = QStringLiteral("vt_clerk_b_%1").arg(QCoreApplication::applicationPid());
    SecondClerk()
    {
        auto admin =
            std::make_unique<data::pg::Session>(QStringLiteral("dbname=postgres"), testing_support::serverAdminRole());
        admin->execScript("DROP ROLE IF EXISTS " + name.toUtf8());
        admin->exec("SELECT 1");
        admin->execScript("CREATE ROLE " + name.toUtf8() + " LOGIN IN ROLE "
                          + admin->quotedIdentifier(testing_support::serverClerkRole()) + " PASSWORD '"
                          + clusterPassword().toUtf8() + "'");
    }
    ~SecondClerk()
    {
        try {
            auto admin = std::make_unique<data::pg::Session>(QStringLiteral("dbname=postgres"),
                                                             testing_support::serverAdminRole());
            admin->execScript("DROP OWNED BY " + name.toUtf8() + "; DROP ROLE IF EXISTS " + name.toUtf8());
        } catch (const data::StoreError&) {
        }
    }
};

QString conninfoOf(const QString& role)
{
    const QString line = data::pg::readConf(data::Database::serverConfPath());
    return line + QStringLiteral(" user=") + role;
}

int userVersion(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    const int v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
}

// Every object of the schema and every row of the records, as text.
QStringList contents(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    data::history::installFunctions(db, true);
    QStringList out;
    auto read = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
            out << QStringLiteral("error ") + QString::fromUtf8(sqlite3_errmsg(db));
            return;
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < sqlite3_column_count(s); ++i)
                cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
            out << cells.join(QLatin1Char('|'));
        }
        sqlite3_finalize(s);
    };
    read("SELECT type, name, coalesce(sql, '') FROM sqlite_master ORDER BY type, name");
    read("SELECT * FROM Tbl_student ORDER BY Sid");
    read("SELECT * FROM Tbl_no ORDER BY Sid, Cid");
    read("SELECT * FROM Tbl_lessen ORDER BY Cid");
    sqlite3_close(db);
    return out;
}

// A file of version 1 (the schema before the history) with a few records.
void makeVersionOne(const QString& path)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    QVERIFY(
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        == SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, data::baseFileSchema(), nullptr, nullptr, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db,
                          "INSERT INTO Tbl_student (Sid, lname, fname, Bid, Picture) VALUES (512, 'علي', 'رضايي', 7, "
                          "x'0102030405'), (513, 'مريم', 'کريمي', 8, NULL);"
                          "INSERT INTO Tbl_lessen VALUES (11, 'رياضي', 7, 3);"
                          "INSERT INTO Tbl_no VALUES (512, 11, 15), (513, 11, 18.5);",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestHistory : public QObject {
    Q_OBJECT

private:
    QWidget m_main;

private slots:
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        registerGradeWindows();
        registerReports();
        forms::setMainWindow(&m_main);
    }
    void cleanup() { forms::unloadAll(); }

    // A grade entered, changed and deleted by the program's clerk, one changed by a second
    // clerk (on the server, a login of their own): exactly these rows, each naming its clerk.
    void gradesByTwoClerks()
    {
        TestDatabase db;
        seedSchool(db);
        testing_support::addSelection(db, 1001, 10, 2);
        testing_support::ScriptedUi ui;
        // Stored; "change the grade that is there?" yes; stored.
        ui.boxes.answer({forms::vbOK, forms::vbYes, forms::vbOK});
        const qint64 mark = lastHid();
        const QString a = programClerk();

        enterGrade("1001", "10", "15");
        enterGrade("1001", "10", "18");
        QStringList expected = {
            "insert|Tbl_no|1001|10|Sid|~|1001|" + a,
            "insert|Tbl_no|1001|10|Cid|~|10|" + a,
            "insert|Tbl_no|1001|10|No|~|15|" + a,
            "update|Tbl_no|1001|10|No|15|18|" + a,
        };
        std::unique_ptr<SecondClerk> second;
        if (TestDatabase::onServer()) {
            second = std::make_unique<SecondClerk>();
            auto b = data::pg::openServerLine(conninfoOf(second->name));
            data::Statement(*b, "UPDATE Tbl_no SET No = 18.5 WHERE Sid = 1001 AND Cid = 10").runChangingOneRow();
            expected << "update|Tbl_no|1001|10|No|18|18.5|" + second->name;
        } else {
            db.exec("UPDATE Tbl_no SET No = 18.5 WHERE Sid = 1001 AND Cid = 10");
            expected << "update|Tbl_no|1001|10|No|18|18.5|" + a;
        }
        data::RecordCursor grades(QStringLiteral("Tbl_no"));
        QVERIFY(grades.findFirst({{"Sid", 1001}, {"Cid", 10}}));
        grades.deleteRow();
        expected << "delete|Tbl_no|1001|10|Sid|1001|~|" + a << "delete|Tbl_no|1001|10|Cid|10|~|" + a
                 << "delete|Tbl_no|1001|10|No|18.5|~|" + a;
        QCOMPARE(historySince(mark), expected);
    }

    // A course, a teacher and a student (photo included) edited; writes that change nothing
    // or are refused record nothing.
    void recordsAndPhotosAndNothingForNothing()
    {
        TestDatabase db;
        seedSchool(db);
        const QString a = programClerk();
        const QByteArray photo1("\x89PNG one", 8), photo2(3000, 'z');
        qint64 mark = lastHid();
        db.exec("UPDATE Tbl_lessen SET booknam = 'جبر' WHERE Cid = 10");
        db.exec("UPDATE Tbl_techer SET tel = '0913' WHERE Tid = 1");
        db.exec("UPDATE Tbl_student SET Picture = ? WHERE Sid = 1001", {photo1});
        db.exec("UPDATE Tbl_student SET Picture = ?, fader = 'حسين' WHERE Sid = 1001", {photo2});
        QCOMPARE(historySince(mark),
                 QStringList({"update|Tbl_lessen|10|booknam|رياضي|جبر|" + a, "update|Tbl_techer|1|tel|1|0913|" + a,
                              "update|Tbl_student|1001|Picture|~|" + data::history::photoText(photo1) + "|" + a,
                              "update|Tbl_student|1001|fader|حسن|حسين|" + a,
                              "update|Tbl_student|1001|Picture|" + data::history::photoText(photo1) + "|"
                                  + data::history::photoText(photo2) + "|" + a}));
        QVERIFY(data::history::photoText(photo2).startsWith("3000 bytes sha256:"));

        mark = lastHid();
        db.exec("UPDATE Tbl_student SET fader = 'حسين', Picture = ? WHERE Sid = 1001", {photo2});
        db.exec("UPDATE Tbl_lessen SET vahed = vahed");
        try {
            data::RecordCursor courses(QStringLiteral("Tbl_lessen"));
            courses.addNew();
            courses.updateWith({{"Cid", 10}, {"booknam", QStringLiteral("دوباره")}});
            QFAIL("a second course 10 was stored");
        } catch (const data::StoreError& e) {
            QCOMPARE(e.kind(), data::StoreError::Kind::Duplicate);
        }
        QCOMPARE(historySince(mark), QStringList());

        // A save that meets another clerk's change of the same row is refused: only the other
        // clerk's change is in the history.
        data::RecordCursor course(QStringLiteral("Tbl_lessen"));
        QVERIFY(course.findFirst({{"Cid", 11}}));
        {
            std::unique_ptr<data::Connection> other = db.otherConnection();
            data::Statement(*other, "UPDATE Tbl_lessen SET vahed = 4 WHERE Cid = 11").run();
        }
        try {
            course.edit();
            course.setField(QStringLiteral("booknam"), QStringLiteral("زيست"));
            course.update();
            QFAIL("a save over another clerk's change went through");
        } catch (const data::StoreError&) {
        }
        QCOMPARE(historySince(mark), QStringList {"update|Tbl_lessen|11|vahed|2|4|" + a});
    }

    // A restore over a newer history keeps it whole, brings the backup's records, and adds
    // one row naming the file by name and SHA-256 with the tables' counts; the backup carries
    // the history.
    void restoreKeepsTheNewerHistory()
    {
        TestDatabase db;
        seedSchool(db);
        testing_support::addGrade(db, 1001, 10, 12);
        QTemporaryDir elsewhere;
        const QString backup = elsewhere.filePath("backup.mdb");
        QVERIFY(data::backup::backupDatabase(backup));
        {
            // The backup holds the history as it was.
            data::Database::close();
            auto file = data::openSqliteFile(backup);
            data::Statement q(*file, "SELECT count(*) FROM Tbl_history WHERE TableName = 'Tbl_no'");
            QVERIFY(q.next());
            QCOMPARE(q.cell(0).integer, 3);
        }
        db.exec("UPDATE Tbl_no SET No = 20 WHERE Sid = 1001");
        const QStringList before = historySince(0);
        QCOMPARE(before.last(), "update|Tbl_no|1001|10|No|12|20|" + programClerk());

        QVERIFY(data::backup::restoreDatabase(backup));
        QCOMPARE(db.scalar("SELECT No FROM Tbl_no WHERE Sid = 1001").toDouble(), 12.0);
        const QStringList after = historySince(0);
        QCOMPARE(after.mid(0, before.size()), before);
        QCOMPARE(after.size(), before.size() + 1);
        const QByteArray sha = QCryptographicHash::hash(bytesOf(backup), QCryptographicHash::Sha256).toHex();
        QCOMPARE(after.last(),
                 "restore|~|backup.mdb|~|~|backup.mdb sha256:" + QString::fromLatin1(sha)
                     + ": Tbl_base 12, Tbl_lessen 4, Tbl_techer 4, Tbl_student 2, Tbl_select 0, "
                       "Tbl_no 1|"
                     + (TestDatabase::onServer() ? programClerk() : data::history::clerkName()));
        // A restore of the same backup again adds its one row, nothing more.
        QVERIFY(data::backup::restoreDatabase(backup));
        QCOMPARE(historySince(0).size(), before.size() + 2);
        if (TestDatabase::onServer()) {
            // The tool's import: the same, named an import.
            data::Database::close();
            auto server = std::make_unique<data::pg::Session>(conninfoOf(testing_support::serverOwnerRole()));
            QVERIFY(data::pg::restoreServerRecords(*server, backup, QString()));
            QVERIFY(historySince(0).last().startsWith("import|~|backup.mdb|~|~|backup.mdb sha256:" + sha));
            QVERIFY(historySince(0).last().endsWith("|" + testing_support::serverOwnerRole()));
        }
    }

    // The window: filters, newest first, the program's words, Solar Hijri dates, the report
    // and the spreadsheet.
    void windowShowsTheChangesInWords()
    {
        TestDatabase db;
        seedSchool(db);
        testing_support::addGrade(db, 1001, 10, 15);
        testing_support::addGrade(db, 1002, 11, 14);
        db.exec("UPDATE Tbl_no SET No = 18 WHERE Sid = 1001 AND Cid = 10");
        testing_support::ScriptedUi ui;
        auto* w = qobject_cast<reports::HistoryWindow*>(forms::openFromMenu("Frm_History"));
        QVERIFY(w);
        QCOMPARE(w->caption(), QStringLiteral("سابقه تغييرات"));
        QCOMPARE(w->layoutDirection(), Qt::RightToLeft);
        w->txtSid->setText("1001");
        w->txtCid->setText("۱۰");  // Persian digits as typed on a Persian keyboard
        QVERIFY(w->showChanges());
        auto cell = [w](int row, int column) { return w->Grid1->model()->index(row, column).data().toString(); };
        QCOMPARE(w->Grid1->model()->rowCount(), 4);
        QCOMPARE(cell(0, 4), QStringLiteral("نمره درس 10 دانش آموز 1001: 15 → 18"));
        QCOMPARE(cell(0, 3), QStringLiteral("تغيير"));
        QCOMPARE(cell(0, 1), programClerk());
        const QString today = QDate::currentDate().toString("yyyy/MM/dd", QCalendar(QCalendar::System::Jalali));
        QVERIFY2(cell(0, 0).startsWith(today), qPrintable(cell(0, 0)));
        QTRY_COMPARE(w->lblCount->text(), QStringLiteral("تعداد تغييرات: 4"));

        // The date range, both ends included; a day after today has nothing.
        w->txtSid->clear();
        w->txtCid->clear();
        w->txtFrom->setText(today);
        w->txtTo->setText(today);
        QVERIFY(w->showChanges());
        const int all = w->Grid1->model()->rowCount();
        QVERIFY(all >= 7);
        const QString tomorrow =
            QDate::currentDate().addDays(1).toString("yyyy/MM/dd", QCalendar(QCalendar::System::Jalali));
        w->txtFrom->setText(tomorrow);
        w->txtTo->clear();
        QVERIFY(w->showChanges());
        QCOMPARE(w->Grid1->model()->rowCount(), 0);
        QTRY_COMPARE(w->lblCount->text(), QStringLiteral("تعداد تغييرات: 0"));

        // A box that is no date: a message, the list as it was.
        w->txtFrom->setText("1405/13/40");
        QVERIFY(!w->showChanges());
        QCOMPARE(ui.boxes.texts(), QStringList {QStringLiteral("تاريخ را به شکل 1405/10/11 وارد کنيد")});

        // Printed through the report engine, saved as a spreadsheet.
        w->txtFrom->clear();
        QVERIFY(w->showChanges());
        reports::DataReport4* report = w->openReport();
        QVERIFY(report && report->pageCount() >= 1);
        QTemporaryDir out;
        QVERIFY(report->exportPdfTo(out.filePath("history.pdf")));
        QVERIFY(report->exportExcelTo(out.filePath("history.xlsx")));
        QVERIFY(QFileInfo(out.filePath("history.xlsx")).size() > 0);
    }

    // A long history: the grid holds the newest page at once and reads the older ones as it
    // scrolls, each change once, in the order of the whole list; the report holds them all.
    void windowReadsALongHistoryAsItScrolls()
    {
        TestDatabase db;
        seedSchool(db);
        testing_support::addGrade(db, 1001, 10, 0);
        for (int i = 1; i <= 450; ++i) db.exec("UPDATE Tbl_no SET No = ? WHERE Sid = 1001 AND Cid = 10", {i % 21});
        testing_support::ScriptedUi ui;
        auto* w = qobject_cast<reports::HistoryWindow*>(forms::openFromMenu("Frm_History"));
        QVERIFY(w);
        w->txtSid->setText("1001");
        QVERIFY(w->showChanges());
        QAbstractItemModel* shown = w->Grid1->model();
        const int page = reports::history::ChangesModel::kPage;
        QCOMPARE(shown->rowCount(), page);
        QString why;
        const std::optional<reports::engine::RowSet> all = reports::history::changes({"1001", {}, {}, {}}, &why);
        QVERIFY(all && all->size() >= 451);
        QTRY_COMPARE(w->lblCount->text(), QStringLiteral("تعداد تغييرات: %1").arg(all->size()));

        // Scrolled to the end, page by page, as the grid asks.
        w->show();
        while (shown->canFetchMore({})) {
            const int before = shown->rowCount();
            w->Grid1->scrollToBottom();
            QCoreApplication::processEvents();
            if (shown->rowCount() == before) shown->fetchMore({});
            QVERIFY(shown->rowCount() > before);
        }
        QCOMPARE(shown->rowCount(), all->size());
        for (int row = 0; row < all->size(); ++row)
            for (int column = 0; column < 5; ++column)
                QCOMPARE(shown->index(row, column).data().toString(), all->text(row, column));
        QCOMPARE(shown->index(0, 4).data().toString(), QStringLiteral("نمره درس 10 دانش آموز 1001: 8 → 9"));

        // A new filter starts again from the newest; the report holds every change.
        w->txtCid->setText("10");
        QVERIFY(w->showChanges());
        QCOMPARE(shown->rowCount(), page);
        reports::DataReport4* report = w->openReport();
        QVERIFY(report && report->document());
        const std::optional<reports::engine::RowSet> grades = reports::history::changes({"1001", "10", {}, {}}, &why);
        QVERIFY(grades && grades->size() == 453);  // the grade's insert (3 columns) and its 450 changes
        QCOMPARE(report->document()->rows()->size(), grades->size());
    }

    // On the server: the clerks' role reads the history and nothing more; a change made
    // outside the program (psql, as the owner) is recorded under that role.
    void serverClerkCannotTouchTheHistory()
    {
        TestDatabase db;
        if (!TestDatabase::onServer()) QSKIP("the server's rights (the file: anyone holding it can change it)");
        seedSchool(db);
        auto clerk = std::make_unique<data::pg::Session>(conninfoOf(testing_support::serverClerkRole()));
        QVERIFY(clerk->exec("SELECT count(*) FROM Tbl_history").value(0, 0).toLongLong() > 0);
        for (const char* sql :
             {"UPDATE Tbl_history SET Clerk = 'someone'", "DELETE FROM Tbl_history", "TRUNCATE Tbl_history",
              "INSERT INTO Tbl_history (At, Clerk, Action) VALUES ('2027-01-01T00:00:00Z', 'other', 'update')",
              "DELETE FROM Tbl_history_bulk", "SELECT history_bulk_end()", "UPDATE Tbl_version SET Version = 1",
              "ALTER TABLE Tbl_no DISABLE TRIGGER ALL"}) {
            try {
                clerk->exec(sql);
                QFAIL(sql);
            } catch (const data::StoreError&) {
            }
        }
        const qint64 mark = lastHid();
        auto psql = std::make_unique<data::pg::Session>(conninfoOf(testing_support::serverOwnerRole()));
        psql->exec("SET application_name = 'psql'");
        psql->exec("UPDATE Tbl_lessen SET vahed = 5 WHERE Cid = 10");
        QCOMPARE(historySince(mark),
                 QStringList {"update|Tbl_lessen|10|vahed|3|5|" + testing_support::serverOwnerRole()});
        QCOMPARE(db.scalar("SELECT Workstation FROM Tbl_history ORDER BY Hid DESC LIMIT 1").toString(), "psql");
    }

    // Opening a version-1 file upgrades it after a safety copy, in one step, with one
    // upgrade row; a file of a newer version is refused as it is.
    void versionOneFileIsUpgradedOnOpening()
    {
        if (TestDatabase::onServer()) QSKIP("the file's versions");
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("data");
        const QString live = folder.filePath("data/DataBase.mdb");
        makeVersionOne(live);
        const QStringList old = contents(live);
        const QByteArray oldBytes = bytesOf(live);
        data::Database::setProgramFolder(folder.path());
        data::Database::shared();
        QCOMPARE(userVersion(live), 2);
        const QString copy = folder.filePath("data/DataBase.before-upgrade.mdb");
        QCOMPARE(data::Database::takeUpgradeNotice(), copy);
        QCOMPARE(data::Database::takeUpgradeNotice(), QString());
        QCOMPARE(contents(copy), old);
        QCOMPARE(userVersion(copy), 0);
        QCOMPARE(historySince(0), QStringList {"upgrade|~|~|~|1|2|" + data::history::clerkName()});
        QCOMPARE(data::Statement("SELECT count(*) FROM Tbl_no").next(), true);
        // The same schema as a fresh database's, the same records as before.
        const QStringList now = contents(live);
        const QStringList pristine = contents(QStringLiteral(VORLAN_PRISTINE_DB));
        const int objects = int(pristine.filter(QRegularExpression("^(table|index|view|trigger)\\|")).size());
        QCOMPARE(now.mid(0, objects), pristine.mid(0, objects));
        QCOMPARE(now.mid(objects), old.mid(old.size() - (now.size() - objects)));
        // Writes are recorded from then on.
        data::Statement("UPDATE Tbl_no SET No = 18 WHERE Sid = 512").run();
        QCOMPARE(historySince(1), QStringList {"update|Tbl_no|512|11|No|15|18|" + data::history::clerkName()});
        data::Database::close();

        // A version-1 backup restores into version 2.
        const QString v1 = folder.filePath("v1.mdb");
        QVERIFY(QFile::rename(copy, v1));
        QVERIFY(data::backup::restoreDatabase(v1));
        QCOMPARE(userVersion(live), 2);
        QCOMPARE(data::Statement("SELECT No FROM Tbl_no WHERE Sid = 512").next(), true);
    }

    void newerFileIsRefused()
    {
        if (TestDatabase::onServer()) QSKIP("the file's versions");
        QTemporaryDir folder;
        QDir(folder.path()).mkpath("data");
        const QString live = folder.filePath("data/DataBase.mdb");
        QVERIFY(QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), live));
        QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
        {
            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(live).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_exec(db, "PRAGMA user_version = 3", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        const QByteArray before = bytesOf(live);
        data::Database::setProgramFolder(folder.path());
        try {
            data::Database::shared();
            QFAIL("a newer file was opened");
        } catch (const data::StoreError& e) {
            QCOMPARE(e.message(), data::messages::schemaTooNew());
        }
        QCOMPARE(bytesOf(live), before);
        QVERIFY(!QFileInfo::exists(folder.filePath("data/DataBase.before-upgrade.mdb")));
        QCOMPARE(data::Database::isOpen(), false);
    }

    // Killed as any statement of the upgrade starts, the file is the old one or the upgraded
    // one, never a mixture; the next opening finishes the job.
    void upgradeKilledAtAnyStepLeavesOldOrNew()
    {
        if (TestDatabase::onServer()) QSKIP("the file's versions");
        QTemporaryDir folder;
        const QString path = folder.filePath("DataBase.mdb");
        makeVersionOne(path);
        const QByteArray v1 = bytesOf(path);
        const QStringList old = contents(path);
        QFile::remove(path);
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        QFile::remove(path);
        int killed = 0;
        QStringList upgraded;
        for (int step = 1; step < 2000; ++step) {
            {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(v1);
            }
            QFile::remove(path + "-journal");
            QProcess helper;
            helper.start(QStringLiteral(BACKUP_HELPER), {"upgrade", path, QString::number(step)});
            QVERIFY(helper.waitForFinished(60000));
            const bool wasKilled = helper.exitStatus() == QProcess::CrashExit;
            const int version = userVersion(path);  // reading rolls a hot journal back first
            const QStringList now = contents(path);
            if (wasKilled) {
                ++killed;
                QVERIFY2(version == 0 || version == 2, qPrintable(QString::number(version)));
                if (version == 0) QCOMPARE(now, old);
                continue;
            }
            QCOMPARE(helper.exitCode(), 0);
            QCOMPARE(version, 2);
            upgraded = now;
            break;
        }
        QVERIFY2(killed > 10, qPrintable(QString::number(killed)));
        QVERIFY(!upgraded.isEmpty());
        QCOMPARE(upgraded.filter(QRegularExpression("^table\\|Tbl_history\\|")).size(), 1);
        QCOMPARE(upgraded.filter(QRegularExpression("^index\\|Tbl_student_list\\|")).size(), 1);
    }

    // A server of version 1 waits for its owner's upgrade; the upgrade makes version 2 in
    // one step with one upgrade row; a newer server is refused.
    void serverUpgrade()
    {
        if (!TestDatabase::onServer()) QSKIP("the server's versions");
        testing_support::ServerDatabase made(testing_support::ServerDatabase::Schema::None);
        auto owner = made.connect();
        owner->execScript(data::baseServerSchema());
        const QByteArray clerk = owner->quotedIdentifier(testing_support::serverClerkRole());
        owner->execScript("GRANT SELECT, INSERT, UPDATE, DELETE ON Tbl_base, Tbl_lessen, Tbl_techer, Tbl_student, "
                          "Tbl_select, Tbl_no TO "
                          + clerk);
        owner->exec("INSERT INTO Tbl_no VALUES (512, 11, 15)");
        const QString line = made.conninfo();
        try {
            data::pg::openServerLine(line);
            QFAIL("the program opened a server of version 1");
        } catch (const data::StoreError& e) {
            QCOMPARE(e.message(), data::messages::serverSchemaOld());
        }
        QCOMPARE(data::upgradeServer(*owner), 1);
        QCOMPARE(data::serverVersion(*owner), 2);
        QCOMPARE(data::upgradeServer(*owner), 2);  // again: nothing to do
        auto program = data::pg::openServerLine(line);
        data::Statement(*program, "UPDATE Tbl_no SET No = 18 WHERE Sid = 512").run();
        data::Statement rows(*program, "SELECT Action, OldValue, NewValue, Clerk FROM Tbl_history ORDER BY Hid");
        QStringList seen;
        while (rows.next())
            seen << rows.cell(0).text() + "|" + rows.cell(1).text() + "|" + rows.cell(2).text() + "|"
                    + rows.cell(3).text();
        QCOMPARE(seen,
                 QStringList({"upgrade|1|2|" + testing_support::serverOwnerRole(),
                              "update|15|18|" + testing_support::serverClerkRole()}));
        program.reset();
        owner->exec("UPDATE Tbl_version SET Version = 3");
        try {
            data::upgradeServer(*owner);
            QFAIL("a newer server was upgraded");
        } catch (const data::StoreError& e) {
            QCOMPARE(e.message(), data::messages::schemaTooNew());
        }
        QCOMPARE(data::serverVersion(*owner), 3);
    }
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
