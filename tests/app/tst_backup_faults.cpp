// Saves, backups and restores with the disk failing under them: a failing file system fails
// the Nth write, sync or truncate (or, like a full disk, every one from the Nth on), for
// every N up to the last step of the operation. After each run the live database passes the
// integrity check and holds all of the change or none of it, the failure has been reported,
// and the program carries on.
#include "fault_vfs.h"
#include "tst_backup_support.h"

#include "data_access/record_cursor.h"
#include "forms/guard.h"
#include "forms/message_box.h"

#include <QTemporaryDir>

using namespace backup_tests;
using testing_support::ScriptedUi;
using testing_support::TestDatabase;

namespace {

// A loop over every step must end; an operation of these sizes has far fewer steps.
constexpr int kMaxSteps = 5000;

// The steps to fail, in order: every one; or, where VORLAN_FAULT_STRIDE says S > 1 (the
// Windows check under Wine, where every file call of a step costs many times more), each of the
// first 32 (opening, the journal, the first pages), then every S-th, then each one after the
// last step that failed up to the end (the copy's last pages, the sync, the rename).
class Steps {
public:
    Steps() : m_stride(std::max(1, qEnvironmentVariableIntValue("VORLAN_FAULT_STRIDE"))) {}
    int n() const { return m_n; }
    // Whether there is a next step to fail, after the current one did (`fired`) or did not.
    bool next(bool fired)
    {
        if (fired) {
            m_lastFired = m_n;
            m_n += m_tail || m_n < 32 ? 1 : m_stride;
            return m_n < kMaxSteps;
        }
        if (m_tail || m_n == m_lastFired + 1) return false;
        m_tail = true;
        m_n = m_lastFired + 1;
        return true;
    }

private:
    int m_stride;
    int m_n = 1;
    int m_lastFired = 0;
    bool m_tail = false;
};

QString describe(int n, bool sticky)
{
    return QStringLiteral("failing step %1%2").arg(n).arg(sticky ? QStringLiteral(" and on") : QString());
}

}  // namespace

class TestBackupFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void save_data() { modes(); }
    void save();
    void backup_data() { modes(); }
    void backup();
    void restore_data();
    void restore();
    void aFullDiskIsReportedAsSuch_data();
    void aFullDiskIsReportedAsSuch();

private:
    static void modes()
    {
        QTest::addColumn<bool>("sticky");
        QTest::newRow("one step fails") << false;
        QTest::newRow("every step fails from then on (full disk)") << true;
    }

    QTemporaryDir m_files;
    // Backups of other data, for the restores: one smaller than the live file, one larger,
    // and one of another schema (its records come in one by one).
    QString m_smaller, m_larger, m_foreign;
};

void TestBackupFaults::initTestCase()
{
    fault_vfs::install();
    app::registerBackupWindows();
    TestDatabase db;
    addSchool(db, QStringLiteral(" (پشتيبان)"));
    m_smaller = m_files.filePath("smaller.mdb");
    QVERIFY(data::backup::backupDatabase(m_smaller));
    db.exec("UPDATE Tbl_student SET Picture = ? WHERE Sid = 2", {photo(9, 400000)});
    m_larger = m_files.filePath("larger.mdb");
    const data::backup::BackupResult larger = data::backup::backupDatabase(m_larger);
    QVERIFY2(larger, qPrintable(larger.detail));
    // The same records in a file whose tables are not strict and which has a trigger.
    m_foreign = m_files.filePath("foreign.mdb");
    QCOMPARE(testing_support::runOn(data::Database::shared(), QStringLiteral("VACUUM INTO ?"), {m_foreign}), QString());
    data::Database::close();
    {
        auto f = data::openSqliteFile(m_foreign);
        QCOMPARE(testing_support::runOn(*f, "PRAGMA writable_schema = ON"), QString());
        QCOMPARE(testing_support::runOn(
                     *f, "UPDATE sqlite_master SET sql = replace(sql, ') STRICT', ')') WHERE type = 'table'"),
                 QString());
        QCOMPARE(testing_support::runOn(*f, "PRAGMA writable_schema = OFF"), QString());
    }
    {
        // Opened again: the schema as the file now declares it.
        auto f = data::openSqliteFile(m_foreign);
        QCOMPARE(testing_support::runOn(*f, "CREATE TRIGGER t AFTER INSERT ON Tbl_no BEGIN DELETE FROM Tbl_no; END"),
                 QString());
    }
    QVERIFY(data::backup::isProgramDatabase(m_foreign));
}

void TestBackupFaults::restore_data()
{
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("damaged");  // the live file cannot be read as a database
    for (const bool sticky : {false, true}) {
        const char* mode = sticky ? "full disk" : "one step fails";
        QTest::addRow("%s, smaller backup", mode) << sticky << "smaller" << false;
        QTest::addRow("%s, larger backup", mode) << sticky << "larger" << false;
        QTest::addRow("%s, records of another schema", mode) << sticky << "foreign" << false;
        QTest::addRow("%s, over a damaged live file", mode) << sticky << "smaller" << true;
    }
}

void TestBackupFaults::save()
{
    QFETCH(bool, sticky);
    const QByteArray picture = photo(3, 50000);
    Steps steps;
    for (;;) {
        const int n = steps.n();
        TestDatabase db;
        ScriptedUi ui;
        addSchool(db);
        const QStringList before = dumpLive();

        // A student saved as the registration window saves one: one row, photo included.
        fault_vfs::arm(n, sticky);
        const bool saved = forms::guarded([&] {
            data::RecordCursor data1(QStringLiteral("Tbl_student"));
            data1.addNew();
            data1.setField(QStringLiteral("Sid"), QStringLiteral("50"));
            data1.setField(QStringLiteral("lname"), QStringLiteral("زهرا"));
            data1.setField(QStringLiteral("Bid"), QStringLiteral("2"));
            data1.appendChunk(QStringLiteral("Picture"), picture);
            data1.update();
        });
        fault_vfs::disarm();
        const bool fired = fault_vfs::fired();
        const QString step = describe(n, sticky);

        QVERIFY2(integrity() == QLatin1String("ok"), qPrintable(step + ": " + integrity()));
        if (saved) {
            QVERIFY2(ui.boxes.shown.isEmpty(), qPrintable(step));
            QCOMPARE(db.count("Tbl_student"), 3);
            QCOMPARE(db.scalar("SELECT Picture FROM Tbl_student WHERE Sid = 50").toByteArray(), picture);
        } else {
            QVERIFY2(fired, qPrintable(step));
            QCOMPARE(ui.boxes.shown.size(), 1);  // the failure, reported
            QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbCritical));
            QVERIFY2(dumpLive() == before, qPrintable(step + ": a part of the row was stored"));
        }
        // The program carries on: the next save works.
        db.exec("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (900, 'بعدي', 1, 1)");
        if (!steps.next(fired)) break;
    }
    QVERIFY2(steps.n() > 1 && steps.n() < kMaxSteps, qPrintable(QString::number(steps.n())));
}

void TestBackupFaults::backup()
{
    QFETCH(bool, sticky);
    TestDatabase db;
    addSchool(db);
    const QStringList rows = dumpLive();
    QTemporaryDir folder;
    const QString target = folder.filePath("DataBase.mdb");
    const QByteArray oldBackup = "the backup of last week";

    Steps steps;
    for (;;) {
        const int n = steps.n();
        writeFile(target, oldBackup);
        ScriptedUi ui;
        fault_vfs::arm(n, sticky);
        run(ui, "Form14", target);
        fault_vfs::disarm();
        const bool fired = fault_vfs::fired();
        const QString step = describe(n, sticky);

        QCOMPARE(ui.boxes.shown.size(), 1);
        const bool done = ui.boxes.shown[0].text == kBackupDone;
        if (!done) QCOMPARE(ui.boxes.shown[0].text, kBackupFailed);
        QVERIFY2(done || fired, qPrintable(step));
        // Never a half-written backup: the old one stays, or the new one is whole.
        QVERIFY2(entries(folder.path()) == QStringList {"DataBase.mdb"},
                 qPrintable(step + ": " + entries(folder.path()).join(' ')));
        if (done) {
            QVERIFY2(data::backup::isProgramDatabase(target), qPrintable(step));
            QCOMPARE(dumpFile(target), rows);
        } else {
            QVERIFY2(fileBytes(target) == oldBackup, qPrintable(step));
        }
        QVERIFY2(integrity() == QLatin1String("ok"), qPrintable(step));
        QCOMPARE(dumpLive(), rows);
        if (!steps.next(fired)) break;
    }
    QVERIFY2(steps.n() > 1 && steps.n() < kMaxSteps, qPrintable(QString::number(steps.n())));
}

void TestBackupFaults::restore()
{
    QFETCH(bool, sticky);
    QFETCH(QString, source);
    QFETCH(bool, damaged);
    const QString backup = source == "larger" ? m_larger : source == "foreign" ? m_foreign : m_smaller;
    const QByteArray backupBytes = fileBytes(backup);
    const QStringList backupRows = dumpFile(backup);
    Steps steps;
    int restored = 0, refused = 0, tried = 0;
    for (;; ++tried) {
        const int n = steps.n();
        TestDatabase db;
        ScriptedUi ui;
        addSchool(db);
        changeSchool(db);
        const QStringList current = dumpLive();
        data::Database::close();
        QByteArray liveBytes = fileBytes(db.path());
        if (damaged) {
            for (int i = 0; i < 32; ++i) liveBytes[i] = 'x';
            writeFile(db.path(), liveBytes);
        }

        fault_vfs::arm(n, sticky);
        run(ui, "Form15", backup);
        fault_vfs::disarm();
        const bool fired = fault_vfs::fired();
        const QString step = describe(n, sticky);

        QCOMPARE(ui.boxes.shown.size(), 1);
        const bool done = ui.boxes.shown[0].text == kRestoreDone;
        if (!done) QCOMPARE(ui.boxes.shown[0].text, kRestoreFailed);
        QVERIFY2(done || fired, qPrintable(step));
        const QStringList files = entries(db.folder() + "/data");
        // All of the backup, or the data as it was: never a mix.
        if (done) {
            ++restored;
            QVERIFY2(integrity() == QLatin1String("ok"), qPrintable(step + ": " + integrity()));
            QVERIFY2(dumpLive() == backupRows, qPrintable(step));
            if (damaged) {
                QCOMPARE(files.size(), 2);
                data::Database::close();
                QCOMPARE(fileBytes(db.folder() + "/data/" + files[0]), liveBytes);
            } else {
                QCOMPARE(files, QStringList({"DataBase.before-restore.mdb", "DataBase.mdb"}));
                QCOMPARE(dumpFile(data::backup::safetyCopyPath()), current);
            }
        } else {
            ++refused;
            QVERIFY2(files == QStringList {"DataBase.mdb"}, qPrintable(step + ": " + files.join(' ')));
            data::Database::close();
            QVERIFY2(fileBytes(db.path()) == liveBytes, qPrintable(step + ": the live file changed"));
            if (!damaged) QVERIFY2(dumpLive() == current, qPrintable(step + ": the live data changed"));
        }
        QCOMPARE(fileBytes(backup), backupBytes);  // the chosen file is only read
        // The program carries on writing to whichever data it now holds.
        if (done || !damaged) db.exec("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (900, 'بعدي', 1, 1)");
        if (!steps.next(fired)) break;
    }
    QVERIFY2(steps.n() > 1 && steps.n() < kMaxSteps, qPrintable(QString::number(steps.n())));
    qInfo("%d steps, %d of them failed: %d failed runs, %d restores", steps.n(), tried + 1, refused, restored);
}

void TestBackupFaults::aFullDiskIsReportedAsSuch_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("title");
    QTest::newRow("backup") << "Form14"
                            << "cansel";
    QTest::newRow("restore") << "Form15" << forms::kAppTitle;
}

void TestBackupFaults::aFullDiskIsReportedAsSuch()
{
    QFETCH(QString, form);
    QFETCH(QString, title);
    TestDatabase db;
    ScriptedUi ui;
    addSchool(db);
    QTemporaryDir folder;
    const QString target = folder.filePath("DataBase.mdb");
    const QByteArray old = fileBytes(m_smaller);
    writeFile(target, old);
    const QStringList rows = dumpLive();

    // Every write the disk refuses for want of room.
    fault_vfs::arm(1, true, true);
    run(ui, form, form == "Form14" ? target : m_smaller);
    fault_vfs::disarm();
    QCOMPARE(ui.boxes.texts(), QStringList {kDiskFull});
    QCOMPARE(ui.boxes.shown[0].title, title);
    QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbExclamation));
    QCOMPARE(fileBytes(target), old);
    QCOMPARE(entries(folder.path()), QStringList {"DataBase.mdb"});
    QCOMPARE(entries(db.folder() + "/data"), QStringList {"DataBase.mdb"});
    QCOMPARE(dumpLive(), rows);
}

QTEST_MAIN(TestBackupFaults)
#include "tst_backup_faults.moc"
