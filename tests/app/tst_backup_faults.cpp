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

QString describe(int n, bool sticky)
{
    return QStringLiteral("failing step %1%2").arg(n).arg(sticky ? QStringLiteral(" and on") : QString());
}

} // namespace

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

private:
    static void modes()
    {
        QTest::addColumn<bool>("sticky");
        QTest::newRow("one step fails") << false;
        QTest::newRow("every step fails from then on (full disk)") << true;
    }

    QTemporaryDir m_files;
    // Backups of other data, for the restores: one smaller than the live file, one larger.
    QString m_smaller, m_larger;
};

void TestBackupFaults::initTestCase()
{
    fault_vfs::install();
    app::registerBackupWindows();
    TestDatabase db;
    addSchool(db, QStringLiteral(" (پشتيبان)"));
    m_smaller = m_files.filePath("smaller.mdb");
    QVERIFY(app::backupDatabase(m_smaller));
    db.exec("UPDATE Tbl_student SET Picture = ? WHERE Sid = 2", {photo(9, 400000)});
    m_larger = m_files.filePath("larger.mdb");
    QVERIFY(app::backupDatabase(m_larger));
}

void TestBackupFaults::restore_data()
{
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<bool>("larger");
    QTest::newRow("one step fails, smaller backup") << false << false;
    QTest::newRow("one step fails, larger backup") << false << true;
    QTest::newRow("full disk, smaller backup") << true << false;
    QTest::newRow("full disk, larger backup") << true << true;
}

void TestBackupFaults::save()
{
    QFETCH(bool, sticky);
    const QByteArray picture = photo(3, 50000);
    int n = 1;
    for (; n < kMaxSteps; ++n) {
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
        if (!fired) break;
    }
    QVERIFY2(n > 1 && n < kMaxSteps, qPrintable(QString::number(n)));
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

    int n = 1;
    for (; n < kMaxSteps; ++n) {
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
        QVERIFY2(entries(folder.path()) == QStringList{"DataBase.mdb"}, qPrintable(step + ": " + entries(folder.path()).join(' ')));
        if (done) {
            QVERIFY2(app::isProgramDatabase(target), qPrintable(step));
            QCOMPARE(dumpFile(target), rows);
        } else {
            QVERIFY2(fileBytes(target) == oldBackup, qPrintable(step));
        }
        QVERIFY2(integrity() == QLatin1String("ok"), qPrintable(step));
        QCOMPARE(dumpLive(), rows);
        if (!fired) break;
    }
    QVERIFY2(n > 1 && n < kMaxSteps, qPrintable(QString::number(n)));
}

void TestBackupFaults::restore()
{
    QFETCH(bool, sticky);
    QFETCH(bool, larger);
    const QString backup = larger ? m_larger : m_smaller;
    const QByteArray backupBytes = fileBytes(backup);
    const QStringList backupRows = dumpFile(backup);
    int n = 1;
    int restored = 0, refused = 0;
    for (; n < kMaxSteps; ++n) {
        TestDatabase db;
        ScriptedUi ui;
        addSchool(db);
        changeSchool(db);
        const QStringList current = dumpLive();

        fault_vfs::arm(n, sticky);
        run(ui, "Form15", backup);
        fault_vfs::disarm();
        const bool fired = fault_vfs::fired();
        const QString step = describe(n, sticky);

        QCOMPARE(ui.boxes.shown.size(), 1);
        const bool done = ui.boxes.shown[0].text == kRestoreDone;
        if (!done) QCOMPARE(ui.boxes.shown[0].text, kRestoreFailed);
        QVERIFY2(done || fired, qPrintable(step));
        QVERIFY2(integrity() == QLatin1String("ok"), qPrintable(step + ": " + integrity()));
        // All of the backup, or the data as it was: never a mix.
        if (done) {
            ++restored;
            QVERIFY2(dumpLive() == backupRows, qPrintable(step));
            QCOMPARE(dumpFile(app::safetyCopyPath()), current);
        } else {
            ++refused;
            QVERIFY2(dumpLive() == current, qPrintable(step + ": the live data changed"));
        }
        const QStringList files = entries(db.folder() + "/data");
        QVERIFY2(files == QStringList({"DataBase.before-restore.mdb", "DataBase.mdb"}) || files == QStringList{"DataBase.mdb"},
                 qPrintable(step + ": " + files.join(' ')));
        QCOMPARE(fileBytes(backup), backupBytes);  // the chosen file is only read
        // The program carries on writing to whichever data it now holds.
        db.exec("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (900, 'بعدي', 1, 1)");
        if (!fired) break;
    }
    QVERIFY2(n > 1 && n < kMaxSteps, qPrintable(QString::number(n)));
    qInfo("%d steps: %d failed runs, %d restores", n, refused, restored);
}

QTEST_MAIN(TestBackupFaults)
#include "tst_backup_faults.moc"
