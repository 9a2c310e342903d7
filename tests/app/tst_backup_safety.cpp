// Backup and restore when the data is at risk: a damaged, empty or missing live file, chosen
// files with schema objects of their own, another program holding or writing the database,
// leftovers of killed runs, link and write-protected targets, progress and cancel.
#include "tst_backup_support.h"

#include "data_access/backup/records.h"
#include "data_access/history.h"
#include "data_access/store_messages.h"
#include "forms/message_box.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "progres/host/host.h"

#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace backup_tests;
using testing_support::ScriptedUi;
using testing_support::TestDatabase;

namespace {

// The creating statements of the live database's records (the program's own schema, without
// the history and its triggers, which the records' cases here leave alone).
QStringList liveSchemaStatements()
{
    QStringList schema;
    data::Statement q(
        "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' AND type <> 'trigger' "
        "AND name NOT IN ('Tbl_history', 'Tbl_student_list') ORDER BY rowid");
    while (q.next()) schema << q.cell(0).text();
    return schema;
}

// A statement of the schema, changed by a text replacement that must apply.
void edit(QStringList& schema, const QString& from, const QString& to)
{
    // Every statement that holds the text is changed. If none does, the test fails here instead of
    // going on with an unchanged schema that proves nothing about its case.
    bool changed = false;
    for (QString& s : schema) {
        if (s.contains(from)) {
            s.replace(from, to);
            changed = true;
        }
    }
    QVERIFY2(changed, qPrintable("no statement holds: " + from));
}

// The program that plays the second process, its path fixed at compile time. Its first argument
// picks the part: write, session, hold or restore.
QString helper() { return QStringLiteral(BACKUP_HELPER); }

// The complete listing of the live folder. Comparing all of it, rather than asking for single
// files, also catches work files left behind.
QStringList dataFiles(const TestDatabase& db) { return entries(db.folder() + "/data"); }

// The course numbers among the rows of a dump.
QSet<int> courses(const QStringList& rows)
{
    // A dump line has the form table|key|..., so the field after the first bar is the course
    // number: a line starting with Tbl_lessen|101| gives 101.
    QSet<int> keys;
    for (const QString& row : rows)
        if (row.startsWith("Tbl_lessen|")) keys.insert(row.section('|', 1, 1).toInt());
    return keys;
}

// A database of some megabytes of photos, for the runs that take steps.
void addPhotos(TestDatabase& db, int students, int size)
{
    // One transaction around all inserts, so that SQLite commits and syncs once and not for each
    // photo. The numbers run from 1000 up; 300 students with 200000 bytes each make 60,000,000
    // bytes of photos.
    db.exec("BEGIN");
    for (int i = 0; i < students; ++i)
        db.exec("INSERT INTO Tbl_student (Sid, lname, fname, Bid, Picture) VALUES (?, 'دانش آموز', 'نام', 1, ?)",
                {1000 + i, photo(i, size)});
    db.exec("COMMIT");
}

// The journal a save of photos into the database at path leaves when the program is killed
// in the middle of it (the file itself is left as it was).
QByteArray hotJournalOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return {};
    data::history::installFunctions(db, true);  // what the file's triggers call
    sqlite3_exec(db, "PRAGMA cache_size = 8; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Tbl_student (Sid, lname, Picture) VALUES (?, 'x', ?)", -1, &insert, nullptr);
    for (int i = 0; i < 8; ++i) {
        const QByteArray picture = photo(60 + i, 144 * 1024);
        sqlite3_bind_int(insert, 1, 800 + i);
        sqlite3_bind_blob(insert, 2, picture.constData(), int(picture.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const QByteArray journal = fileBytes(path + "-journal");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return journal;
}

quint32 headerField(const QByteArray& bytes, int at)
{
    return quint32(quint8(bytes[at])) << 24 | quint32(quint8(bytes[at + 1])) << 16 | quint32(quint8(bytes[at + 2])) << 8
        | quint8(bytes[at + 3]);
}

void setHeaderField(QByteArray& bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (24 - 8 * i));
}

// Restores through the window while other instances save one row after another. Each of
// their saves holds the live file's write lock for a moment and takes it again a millisecond
// after letting go, and the engine's wait for a lock is a poll (every 100 ms once it has
// waited a while), so on a loaded machine the restore can wait out its three seconds without
// once finding the lock free. It then says the database is in use and to try again in a
// moment, and that is what the clerk does: every refusal is that message and nothing else and
// keeps no safety copy (the live file was never touched), and one restore of the next minute
// (at least fifteen tries, each a race of its own against the savers) is done.
void restoreBesideSavers(ScriptedUi& ui, const QString& backup)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        run(ui, "Form15", backup);
        if (ui.boxes.texts() != QStringList {kInUse} || clock.elapsed() > 60000) break;
        QVERIFY2(!QFileInfo::exists(data::backup::safetyCopyPath()), "a refused restore kept a safety copy");
        ui.boxes.clear();
    }
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreDone});
}

}  // namespace

class TestBackupSafety : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void restoreWhateverStateTheLiveFileIsIn_data();
    void restoreWhateverStateTheLiveFileIsIn();
    void backupRefusesALiveFileThatIsNotSound_data();
    void backupRefusesALiveFileThatIsNotSound();
    void restoreBringsInTheRecordsOnly_data();
    void restoreBringsInTheRecordsOnly();
    void aBackupOfTheProgramRestoresExactly();
    void restoreRefusesWhatThePageCopyWouldCarryWrong_data();
    void restoreRefusesWhatThePageCopyWouldCarryWrong();

    void restoreWhileAnotherInstanceWritesLosesNoSavedRow();
    void restoreWhileFourInstancesSavePhotosLosesNothing();
    void anotherInstanceFollowsTheRestoredFile();
    void aConnectionOnTheReplacedFileNeverTakesTheNewFilesJournal();
    void aWriteCutOffByAReplacedFileIsReportedNotSaved();
    void aDatabaseHeldByAnotherProgramIsReportedAsInUse();
    void aWriteProtectedLiveFileIsReportedAsReadOnly();
    void leftoversOfKilledRunsAreRemoved();
    void backupTargets_data();
    void backupTargets();
    void undoingARestoreKeepsMemoryFlat();

    void progressShowsWhileARunLasts();
    void aCancelledBackupLeavesTheOldTarget();

private:
    // Holds the class registry file named in initTestCase(). As a member it lasts as long as the
    // test object, so the file is still there when later tests show the windows.
    QTemporaryDir m_registry;
};

void TestBackupSafety::initTestCase()
{
    app::registerBackupWindows();
    // The bar is the program's own control, made by its ProgID from the built library.
    com::SetClassRegistryPath(m_registry.filePath("classes.reg").toStdString());
    // Found relative to the test program, so the control's library must have been built in the
    // same build tree.
    const QString library =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../app/libprogres.so"));
    // Checked first, so that a library not yet built is reported by its path here and not later as
    // a missing progress bar.
    QVERIFY2(QFileInfo::exists(library), qPrintable(library));
    QVERIFY(com::SUCCEEDED(com::RegisterServer(library.toStdString())));
}

void TestBackupSafety::restoreWhateverStateTheLiveFileIsIn_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("first bytes overwritten, a journal beside") << "overwritten";
    QTest::newRow("emptied") << "empty";
    QTest::newRow("deleted") << "missing";
    QTest::newRow("a damaged page") << "page";
    QTest::newRow("a symbolic link to the file elsewhere") << "link";
}

void TestBackupSafety::restoreWhateverStateTheLiveFileIsIn()
{
    QFETCH(QString, state);
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    const QString backup = elsewhere.filePath("backup.mdb");
    QVERIFY(data::backup::backupDatabase(backup));
    const QStringList atBackup = dumpLive();
    changeSchool(db);
    data::Database::close();

    QByteArray live = fileBytes(db.path());
    const QByteArray journal = "a journal that belongs to the damaged file";
    if (state == "overwritten") {
        for (int i = 0; i < 64; ++i) live[i] = char(0x5A);
        writeFile(db.path(), live);
        writeFile(db.path() + "-journal", journal);
    } else if (state == "empty") {
        live.clear();
        writeFile(db.path(), live);
    } else if (state == "missing") {
        QVERIFY(QFile::remove(db.path()));
    } else if (state == "link") {
        QVERIFY(QFile::rename(db.path(), elsewhere.filePath("real.mdb")));
        QVERIFY(QFile::link(elsewhere.filePath("real.mdb"), db.path()));
    } else {
        for (int i = 2 * 4096; i < 2 * 4096 + 64; ++i) live[i] = char(0xA5);
        writeFile(db.path(), live);
    }

    const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
    if (state != "missing") QFile::setPermissions(db.path(), shared);

    run(ui, "Form15", backup);
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreDone});
    QCOMPARE(dumpLive(), atBackup);
    QCOMPARE(integrity(), QStringLiteral("ok"));
    // The restored file may be used as the replaced one was.
    const QFile::Permissions mode =
        QFileInfo(db.path()).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    if (state != "missing") QCOMPARE(mode, shared);

    const QStringList files = dataFiles(db);
    if (state == "link") {
        // The link stays, and the file it points to holds the restored data.
        QVERIFY(QFileInfo(db.path()).isSymLink());
        QCOMPARE(files, QStringList({"DataBase.before-restore.mdb", "DataBase.mdb"}));
        QCOMPARE(dumpFile(elsewhere.filePath("real.mdb")), atBackup);
        data::Database::close();
        QCOMPARE(fileBytes(data::backup::safetyCopyPath()), live);
    } else if (state == "missing") {
        QCOMPARE(files, QStringList {"DataBase.mdb"});  // nothing to keep
    } else if (state == "page") {
        // It opens as a database: kept as the safety copy, byte for byte.
        QCOMPARE(files, QStringList({"DataBase.before-restore.mdb", "DataBase.mdb"}));
        data::Database::close();
        QCOMPARE(fileBytes(data::backup::safetyCopyPath()), live);
    } else {
        // It cannot be read as a database: kept byte for byte beside the restored file.
        const QRegularExpression damaged("^DataBase\\.damaged-\\d{8}-\\d{6}\\.mdb$");
        const QStringList kept = files.filter(damaged);
        QCOMPARE(kept.size(), 1);
        QStringList expected = {kept[0], "DataBase.mdb"};
        if (state == "overwritten") expected.insert(1, kept[0] + "-journal");
        QCOMPARE(files, expected);
        QCOMPARE(fileBytes(db.folder() + "/data/" + kept[0]), live);
        if (state == "overwritten") QCOMPARE(fileBytes(db.folder() + "/data/" + kept[0] + "-journal"), journal);
    }
    // The program goes on with the restored data.
    db.exec("INSERT INTO Tbl_no (Sid, Cid, No) VALUES (2, 101, 12)");
    QCOMPARE(db.count("Tbl_no"), 2);
}

void TestBackupSafety::backupRefusesALiveFileThatIsNotSound_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("emptied") << "empty";
    QTest::newRow("first bytes overwritten") << "overwritten";
    QTest::newRow("a damaged page") << "page";
    QTest::newRow("an SQLite file without our tables") << "foreign";
}

void TestBackupSafety::backupRefusesALiveFileThatIsNotSound()
{
    QFETCH(QString, state);
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    const QString target = elsewhere.filePath("DataBase.mdb");
    QVERIFY(data::backup::backupDatabase(target));  // the good backup of last week
    const QByteArray oldBackup = fileBytes(target);
    data::Database::close();

    if (state == "empty") {
        writeFile(db.path(), {});
    } else if (state == "overwritten") {
        QByteArray live = fileBytes(db.path());
        for (int i = 0; i < 64; ++i) live[i] = char(0x5A);
        writeFile(db.path(), live);
    } else if (state == "page") {
        QByteArray live = fileBytes(db.path());
        for (int i = 2 * 4096; i < 2 * 4096 + 64; ++i) live[i] = char(0xA5);
        writeFile(db.path(), live);
    } else {
        QFile::remove(db.path());
        makeDatabase(db.path(), {"CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)"});
    }
    const QByteArray live = fileBytes(db.path());

    run(ui, "Form14", target);
    QCOMPARE(ui.boxes.texts(), QStringList {kBackupFailed});
    QCOMPARE(ui.boxes.shown[0].title, QStringLiteral("cansel"));
    QCOMPARE(entries(elsewhere.path()), QStringList {"DataBase.mdb"});
    QCOMPARE(fileBytes(target), oldBackup);
    data::Database::close();
    QCOMPARE(fileBytes(db.path()), live);
}

void TestBackupSafety::restoreBringsInTheRecordsOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("restored");
    QTest::newRow("triggers that empty every save and delete the students") << "triggers" << true;
    QTest::newRow("a view of its own") << "view" << true;
    QTest::newRow("other declared types, not strict") << "types" << true;
    QTest::newRow("a table WITHOUT ROWID") << "without rowid" << true;
    QTest::newRow("a CHECK constraint") << "check" << true;
    QTest::newRow("a broken Query1") << "broken query" << true;
    QTest::newRow("Query1 as a table") << "query table" << true;
    QTest::newRow("an extra foreign table") << "foreign table" << true;
    QTest::newRow("a column of its own") << "extra column" << true;
    QTest::newRow("a whole number stored as a fraction in a key") << "whole real" << true;
    QTest::newRow("text in a key column") << "text key" << false;
    QTest::newRow("a fraction in a key column") << "fraction key" << false;
    QTest::newRow("bytes in a text column") << "bytes text" << false;
    QTest::newRow("a number in a text column") << "number text" << false;
    QTest::newRow("text in the photo column") << "text photo" << false;
    QTest::newRow("NULL in a grade's student") << "null key" << false;
    QTest::newRow("a key twice") << "duplicate" << false;
    QTest::newRow("a generated column") << "generated" << false;
    QTest::newRow("Tbl_student as a view") << "student view" << false;
}

void TestBackupSafety::restoreBringsInTheRecordsOnly()
{
    QFETCH(QString, kind);
    QFETCH(bool, restored);
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    const QStringList programSchema = schemaObjects(data::Database::shared());
    QStringList schema = liveSchemaStatements();
    // The school of the file: other names, so that a restore shows.
    QStringList rows = {
        "INSERT INTO Tbl_base (Bid, basename) VALUES (1, 'اول'), (2, 'دوم')",
        "INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (301, 'قرآن', 1, 2), (302, 'فارسي', 2, 1.5)",
        "INSERT INTO Tbl_techer (Tid, name, madrak, tel, cid, addres) VALUES (9, 'کاظمي', 'دکترا', '', 301, 'قم')",
        "INSERT INTO Tbl_student (Sid, lname, fname, Bid, Picture) VALUES (5, 'سارا', 'اميني', 1, x'00ff10'), (6, 'نيما', 'رادان', 2, NULL)",
        "INSERT INTO Tbl_select (Sid, Cid, Tid) VALUES (5, 301, 9)",
        "INSERT INTO Tbl_no (Sid, Cid, No) VALUES (5, 301, 19.25)",
    };
    QStringList late;  // objects made after the rows are in
    if (kind == "triggers") {
        late << "CREATE TRIGGER nothing_saved AFTER INSERT ON Tbl_no BEGIN DELETE FROM Tbl_no; END"
             << "CREATE TRIGGER no_students AFTER UPDATE ON Tbl_no BEGIN DELETE FROM Tbl_student; END";
    } else if (kind == "view") {
        schema << "CREATE VIEW everyone AS SELECT * FROM Tbl_student";
    } else if (kind == "types") {
        for (QString& s : schema) s.replace(") STRICT", ")");
        edit(schema, "lname     TEXT", "lname     INTEGER");
    } else if (kind == "without rowid") {
        edit(schema, "  PRIMARY KEY (Sid, Cid)\n) STRICT", "  PRIMARY KEY (Sid, Cid)\n) STRICT, WITHOUT ROWID");
    } else if (kind == "check") {
        edit(schema, "  vahed   REAL\n", "  vahed   REAL CHECK (length(booknam) < 6)\n");
    } else if (kind == "broken query") {
        schema.removeIf([](const QString& s) { return s.startsWith("CREATE VIEW"); });
        schema << "CREATE VIEW Query1 AS SELECT lname, nosuch FROM Tbl_student";
    } else if (kind == "query table") {
        schema.removeIf([](const QString& s) { return s.startsWith("CREATE VIEW"); });
        schema << "CREATE TABLE Query1 (lname TEXT)";
    } else if (kind == "foreign table") {
        schema << "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)";
        rows << "INSERT INTO notes VALUES (1, 'not ours')";
    } else if (kind == "extra column") {
        edit(schema, "  Picture   BLOB\n", "  Picture   BLOB,\n  secret    TEXT\n");
        rows << "UPDATE Tbl_student SET secret = 'x'";
    } else if (kind == "whole real") {
        for (QString& s : schema) s.replace(") STRICT", ")");
        edit(schema, "Sid       INTEGER PRIMARY KEY", "Sid       NUMERIC PRIMARY KEY");
        rows << "INSERT INTO Tbl_student (Sid, lname) VALUES (7.0, 'هفت')";
    } else if (kind == "text key") {
        for (QString& s : schema) s.replace(") STRICT", ")");
        rows << "INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (303, 'x', 'پايه', 1)";
    } else if (kind == "fraction key") {
        for (QString& s : schema) s.replace(") STRICT", ")");
        rows << "INSERT INTO Tbl_select (Sid, Cid, Tid) VALUES (6, 302, 9.5)";
    } else if (kind == "bytes text") {
        for (QString& s : schema) s.replace(") STRICT", ")");
        rows << "UPDATE Tbl_student SET fname = x'c3' WHERE Sid = 6";
    } else if (kind == "number text") {
        for (QString& s : schema) s.replace(") STRICT", ")");
        edit(schema, "lname     TEXT", "lname     INTEGER");
        rows << "UPDATE Tbl_student SET lname = '42' WHERE Sid = 6";
    } else if (kind == "text photo") {
        for (QString& s : schema) s.replace(") STRICT", ")");
        rows << "UPDATE Tbl_student SET Picture = 'عکس' WHERE Sid = 6";
    } else if (kind == "null key") {
        for (QString& s : schema) s.replace("NOT NULL", "").replace(") STRICT", ")");
        rows << "INSERT INTO Tbl_no (Sid, Cid, No) VALUES (NULL, 302, 10)";
    } else if (kind == "duplicate") {
        edit(schema, "Cid     INTEGER PRIMARY KEY", "Cid     INTEGER");
        rows << "INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (301, 'دوباره', 1, 1)";
    } else if (kind == "generated") {
        edit(schema, "  vdate     TEXT,\n", "  vdate     TEXT GENERATED ALWAYS AS ('1400') VIRTUAL,\n");
    } else if (kind == "student view") {
        QString table;
        for (const QString& s : schema)
            if (s.startsWith("CREATE TABLE Tbl_student")) table = s;
        schema.removeAll(table);
        schema.removeIf([](const QString& s) { return s.startsWith("CREATE VIEW"); });
        schema << QString(table).replace("CREATE TABLE Tbl_student", "CREATE TABLE students")
               << "CREATE VIEW Tbl_student AS SELECT * FROM students"
               << "CREATE VIEW Query1 AS SELECT lname FROM students";
        rows.replaceInStrings("INSERT INTO Tbl_student", "INSERT INTO students");
    }
    const QString chosen = elsewhere.filePath("chosen.mdb");
    makeDatabase(chosen, schema + rows + late);
    if (restored) QVERIFY2(data::backup::isProgramDatabase(chosen), qPrintable(kind));
    const QStringList fileRecords = recordsOfFile(chosen);
    data::Database::close();
    const QByteArray liveBefore = fileBytes(db.path());
    const QByteArray chosenBytes = fileBytes(chosen);

    run(ui, "Form15", chosen);
    QCOMPARE(fileBytes(chosen), chosenBytes);
    if (!restored) {
        QCOMPARE(ui.boxes.texts(), QStringList {kRestoreFailed});
        QCOMPARE(dataFiles(db), QStringList {"DataBase.mdb"});
        data::Database::close();
        QCOMPARE(fileBytes(db.path()), liveBefore);
        return;
    }
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreDone});
    // The file's records, in the program's own schema and nothing of the file's.
    QCOMPARE(schemaObjects(data::Database::shared()), programSchema);
    QCOMPARE(dumpRecords(data::Database::shared()), fileRecords);
    QCOMPARE(integrity(), QStringLiteral("ok"));
    // Saves work as the program expects: a grade stays, the students stay, names are text.
    db.exec("INSERT INTO Tbl_no (Sid, Cid, No) VALUES (6, 302, 17)");
    db.exec("UPDATE Tbl_no SET No = 18 WHERE Sid = 5");
    QCOMPARE(db.count("Tbl_no"), 2);
    QVERIFY(db.count("Tbl_student") >= 2);
    db.exec("INSERT INTO Tbl_student (Sid, lname) VALUES (80, 'محمدرضا')");
    QCOMPARE(db.scalar("SELECT typeof(lname) FROM Tbl_student WHERE Sid = 80").toString(), QStringLiteral("text"));
    QCOMPARE(db.scalar("SELECT count(*) FROM Query1").toInt(), 2);
}

void TestBackupSafety::aBackupOfTheProgramRestoresExactly()
{
    // A backup of the program itself is restored exactly, photos included, empty photos
    // staying empty and missing ones missing.
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    db.exec("INSERT INTO Tbl_student (Sid, lname, Picture) VALUES (3, '', x'')");
    const QString backup = elsewhere.filePath("backup.mdb");
    QVERIFY(data::backup::backupDatabase(backup));
    const QStringList rows = dumpLive();
    changeSchool(db);
    run(ui, "Form15", backup);
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreDone});
    QCOMPARE(dumpLive(), rows);
    QCOMPARE(db.scalar("SELECT typeof(Picture) FROM Tbl_student WHERE Sid = 3").toString(), QStringLiteral("blob"));
    QCOMPARE(db.scalar("SELECT typeof(Picture) FROM Tbl_student WHERE Sid = 2").toString(), QStringLiteral("null"));
}

void TestBackupSafety::restoreRefusesWhatThePageCopyWouldCarryWrong_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO as its journal") << "fifo";
    QTest::newRow("a write-ahead log beside a rollback-journal file") << "wal";
    QTest::newRow("a journal beside it") << "journal";
    QTest::newRow("shared memory beside it") << "shm";
    QTest::newRow("a free-page count of 1 with no free page") << "free 1";
    QTest::newRow("a free-page count of 1000 with no free page") << "free 1000";
    QTest::newRow("a sparse 2 GiB file whose header holds no page count") << "sparse";
    QTest::newRow("a file longer than its header's page count") << "longer";
    QTest::newRow("text that is not UTF-8, in the program's own schema") << "utf8";
}

void TestBackupSafety::restoreRefusesWhatThePageCopyWouldCarryWrong()
{
    QFETCH(QString, kind);
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    if (kind == "utf8") {
        // As a program that writes bytes for text would leave it.
        db.exec("UPDATE Tbl_student SET lname = CAST(x'c3a9c3' AS TEXT) WHERE Sid = 2");
    }
    const QString backup = elsewhere.filePath("backup.mdb");
    QVERIFY(data::backup::backupDatabase(backup));
    if (kind == "utf8") db.exec("UPDATE Tbl_student SET lname = 'مريم' WHERE Sid = 2");
    changeSchool(db);
    const QStringList live = dumpLive();

    QByteArray bytes = fileBytes(backup);
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(backup + "-journal").constData(), 0600), 0);
    } else if (kind == "wal") {
        // The same file with a grade changed through a log, left beside the backup.
        const QString other = elsewhere.filePath("other.mdb");
        writeFile(other, bytes);
        {
            // The log is copied while the connection that wrote it is open: closing would
            // check it into the file.
            auto w = data::openSqliteFile(other);
            QCOMPARE(testing_support::runOn(*w, "PRAGMA journal_mode = WAL"), QString());
            QCOMPARE(testing_support::runOn(*w, "UPDATE Tbl_no SET No = 17.25"), QString());
            writeFile(backup + "-wal", fileBytes(other + "-wal"));
        }
        QFile::remove(other);
    } else if (kind == "journal") {
        writeFile(backup + "-journal", hotJournalOf(backup));
    } else if (kind == "shm") {
        writeFile(backup + "-shm", QByteArray(32768, '\0'));
    } else if (kind.startsWith("free ")) {
        QCOMPARE(headerField(bytes, 36), 0u);
        setHeaderField(bytes, 36, kind.mid(5).toUInt());
        writeFile(backup, bytes);
    } else if (kind == "sparse") {
        setHeaderField(bytes, 92, headerField(bytes, 24) + 1);
        writeFile(backup, bytes);
        QVERIFY(QFile::resize(backup, qint64(1) << 31));
    } else if (kind == "longer") {
        QVERIFY(QFile::resize(backup, bytes.size() + 65536));
    }
    const QStringList beside = entries(elsewhere.path());
    const QByteArray chosen = fileBytes(backup);

    // A restore that waits on the FIFO is let go after a while, so that it fails here.
    std::atomic<bool> finished {false};
    std::thread release([&] {
        for (int i = 0; i < 500 && !finished; ++i) QThread::msleep(10);
        if (finished || kind != "fifo") return;
        const int fd = ::open(QFile::encodeName(backup + "-journal").constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    QElapsedTimer timer;
    timer.start();
    run(ui, "Form15", backup);
    finished = true;
    release.join();
    QVERIFY2(timer.elapsed() < 4000, "the restore did not refuse at once");
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreFailed});
    QCOMPARE(dumpLive(), live);
    QCOMPARE(dataFiles(db), QStringList {"DataBase.mdb"});
    // Nothing beside the chosen file was made, changed or removed.
    QCOMPARE(entries(elsewhere.path()), beside);
    QCOMPARE(fileBytes(backup), chosen);
}

void TestBackupSafety::restoreWhileAnotherInstanceWritesLosesNoSavedRow()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    const QString backup = elsewhere.filePath("backup.mdb");
    QVERIFY(data::backup::backupDatabase(backup));
    data::Database::close();

    // Another instance of the program, on the same folder, saving courses one after another.
    const QString stop = elsewhere.filePath("stop");
    QProcess other;
    other.start(helper(), {"write", db.folder(), "5000", stop});
    QVERIFY(other.waitForStarted());
    QByteArray said;
    auto saved = [&] {
        said += other.readAllStandardOutput();
        QList<int> keys;
        for (const QString& line : QString::fromUtf8(said).split('\n'))
            if (line.startsWith("saved ")) keys << line.mid(6).toInt();
        return keys;
    };
    while (saved().size() < 20) QVERIFY(other.waitForReadyRead(5000));
    restoreBesideSavers(ui, backup);
    if (QTest::currentTestFailed()) return;
    const int atRestore = saved().size();
    while (saved().size() < atRestore + 20) QVERIFY(other.waitForReadyRead(5000));
    writeFile(stop, "stop");
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreDone});

    // Every course the other instance reported as saved landed before the restore (and is in
    // the copy it kept) or after it (and is in the live data).
    const QSet<int> before = courses(dumpFile(data::backup::safetyCopyPath()));
    const QSet<int> after = courses(dumpLive());
    QStringList lost;
    int landedAfter = 0;
    for (int key : saved()) {
        if (after.contains(key))
            ++landedAfter;
        else if (!before.contains(key))
            lost << QString::number(key);
    }
    QVERIFY2(lost.isEmpty(), qPrintable("reported as saved, then lost: " + lost.join(' ')));
    QVERIFY(before.contains(5000));
    QVERIFY2(landedAfter > 0, "no save landed after the restore");
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

// Four other instances save students with photos while a restore replaces the file: every
// save reported saved is in the kept copy or in the restored file, none reported failed is in
// either, and both files are sound.
void TestBackupSafety::restoreWhileFourInstancesSavePhotosLosesNothing()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    const QString backup = elsewhere.filePath("backup.mdb");
    QVERIFY(data::backup::backupDatabase(backup));
    data::Database::close();

    const QString stop = elsewhere.filePath("stop");
    std::vector<std::unique_ptr<QProcess>> writers;
    std::vector<QByteArray> said(4);
    for (int i = 0; i < 4; ++i) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->start(helper(), {"write", db.folder(), QString::number(10000 * (i + 1)), stop, "147456"});
        QVERIFY(writers.back()->waitForStarted());
    }
    auto keys = [&](const char* word) {
        QList<int> found;
        for (std::size_t i = 0; i < writers.size(); ++i) {
            said[i] += writers[i]->readAllStandardOutput();
            for (const QString& line : QString::fromUtf8(said[i]).split('\n'))
                if (line.startsWith(QLatin1String(word) + ' ')) found << line.section(' ', 1, 1).toInt();
        }
        return found;
    };
    auto waitForSaves = [&](int more) {
        const int target = int(keys("saved").size()) + more;
        QElapsedTimer waited;
        waited.start();
        while (keys("saved").size() < target && waited.elapsed() < 20000) writers[0]->waitForReadyRead(50);
    };
    waitForSaves(40);
    restoreBesideSavers(ui, backup);
    if (QTest::currentTestFailed()) {
        writeFile(stop, "stop");
        for (auto& w : writers) w->waitForFinished(20000);
        return;
    }
    waitForSaves(40);
    writeFile(stop, "stop");
    for (auto& w : writers) QVERIFY(w->waitForFinished(20000));
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreDone});

    auto students = [](const QStringList& rows) {
        QSet<int> found;
        for (const QString& row : rows)
            if (row.startsWith("Tbl_student|")) found.insert(row.section('|', 1, 1).toInt());
        return found;
    };
    const QSet<int> before = students(dumpFile(data::backup::safetyCopyPath()));
    const QSet<int> after = students(dumpLive());
    QStringList lost, failedButStored;
    for (int key : keys("saved"))
        if (!after.contains(key) && !before.contains(key)) lost << QString::number(key);
    for (int key : keys("failed"))
        if (after.contains(key) || before.contains(key)) failedButStored << QString::number(key);
    QVERIFY2(lost.isEmpty(), qPrintable("reported as saved, then lost: " + lost.join(' ')));
    QVERIFY2(failedButStored.isEmpty(), qPrintable("reported as failed, yet stored: " + failedButStored.join(' ')));
    QVERIFY2(std::any_of(after.begin(), after.end(), [](int key) { return key >= 10000; }),
             "no save landed after the restore");
    QCOMPARE(integrity(), QStringLiteral("ok"));
    data::Database::close();
    QString why;
    QVERIFY2(data::backup::isProgramDatabase(data::backup::safetyCopyPath(), &why), qPrintable(why));
}

void TestBackupSafety::anotherInstanceFollowsTheRestoredFile()
{
    TestDatabase db;
    QTemporaryDir elsewhere;
    addSchool(db);
    const QString backup = elsewhere.filePath("backup.mdb");
    QVERIFY(data::backup::backupDatabase(backup));
    changeSchool(db);
    data::Database::close();

    // Another instance of the program, its connection open on the live file.
    QProcess other;
    other.start(helper(), {"session", db.folder()});
    QVERIFY(other.waitForStarted());
    auto ask = [&](const QByteArray& command) {
        other.write(command + '\n');
        if (!other.waitForReadyRead(10000)) return QString();
        QByteArray line = other.readLine();
        while (!line.endsWith('\n') && other.waitForReadyRead(10000)) line += other.readLine();
        return QString::fromUtf8(line).trimmed();
    };
    QCOMPARE(ask("courses"), QStringLiteral("courses 3 ادبيات"));
    QCOMPARE(ask("add 500"), QStringLiteral("saved 500"));

    QVERIFY(data::backup::restoreDatabase(backup));
    QTest::qWait(30);  // the clerk's next action over there

    // Its next read shows the restored records, its next write lands in the live file.
    QCOMPARE(ask("courses"), QStringLiteral("courses 2 رياضي"));
    QCOMPARE(ask("add 501"), QStringLiteral("saved 501"));
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));

    QCOMPARE(courses(dumpLive()), (QSet<int> {101, 102, 501}));
    QCOMPARE(courses(dumpFile(data::backup::safetyCopyPath())), (QSet<int> {101, 102, 103, 500}));
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

// A connection of another instance still open on the file a restore replaced (between two
// of its looks at the path) reads while a clerk's save into the restored file has its journal
// written: the journal is the restored file's, never played into the safety copy nor taken
// away from the save.
void TestBackupSafety::aConnectionOnTheReplacedFileNeverTakesTheNewFilesJournal()
{
    TestDatabase db;
    QTemporaryDir elsewhere;
    addSchool(db);
    const QString backup = elsewhere.filePath("backup.mdb");
    QVERIFY(data::backup::backupDatabase(backup));
    changeSchool(db);
    data::Database::close();
    const QByteArray path = QFile::encodeName(db.path());

    sqlite3* stale = nullptr;
    QCOMPARE(sqlite3_open_v2(path.constData(), &stale, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(stale, "SELECT count(*) FROM Tbl_lessen", nullptr, nullptr, nullptr), SQLITE_OK);

    const data::backup::BackupResult restored = data::backup::restoreDatabase(backup);
    QVERIFY2(restored, qPrintable(restored.detail));
    data::Database::close();
    const QByteArray kept = fileBytes(data::backup::safetyCopyPath());

    // A save of photos larger than the writer's page cache: its journal is written and synced
    // before the save ends.
    sqlite3* writer = nullptr;
    QCOMPARE(sqlite3_open_v2(path.constData(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    data::history::installFunctions(writer, true);  // what the file's triggers call
    QCOMPARE(sqlite3_exec(writer, "PRAGMA cache_size = 8; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    QCOMPARE(sqlite3_prepare_v2(writer, "INSERT INTO Tbl_student (Sid, lname, Picture) VALUES (?, 'x', ?)", -1, &insert,
                                nullptr),
             SQLITE_OK);
    for (int i = 0; i < 8; ++i) {
        const QByteArray picture = photo(40 + i, 144 * 1024);
        sqlite3_bind_int(insert, 1, 700 + i);
        sqlite3_bind_blob(insert, 2, picture.constData(), int(picture.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    QVERIFY(QFileInfo::exists(db.path() + "-journal"));

    // The other instance's next read, on the file it still has open.
    const int read = sqlite3_exec(stale, "SELECT count(*) FROM Tbl_lessen", nullptr, nullptr, nullptr);
    QVERIFY2(QFileInfo::exists(db.path() + "-journal"), "the save's journal was taken away");
    QCOMPARE(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    sqlite3_close(stale);
    QVERIFY2(read == SQLITE_OK || read == SQLITE_BUSY, qPrintable(QString::number(read)));

    QCOMPARE(fileBytes(data::backup::safetyCopyPath()), kept);
    QCOMPARE(db.count("Tbl_student", "Sid >= 700"), 8);
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

// The file is replaced while a save of this instance is under way: the save is refused with
// a message and stored nowhere, and the next one goes into the new file.
void TestBackupSafety::aWriteCutOffByAReplacedFileIsReportedNotSaved()
{
    TestDatabase db;
    addSchool(db);
    // Closed before copying, so that the copy is made from a file no connection is using.
    data::Database::close();
    // In the same folder, because rename() works only within one file system; there it swaps the
    // file in a single step.
    const QString replacement = QFileInfo(db.path()).absolutePath() + QStringLiteral("/replacement.mdb");
    QVERIFY(QFile::copy(db.path(), replacement));
    const QString insert = QStringLiteral("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (?, 'درس', 1, 1)");

    QString message;
    {
        // The transaction starts on the old file and the name then passes to the copy, so the
        // connection now points at a file nobody will open again. A commit that went through would
        // report a save that is lost.
        data::Transaction save;
        QCOMPARE(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(db.path()).constData()), 0);
        try {
            // Either the statement or the commit may refuse. Both are inside the try, so the test
            // does not depend on which of them notices the change.
            data::Statement(insert, {600}).runChangingOneRow();
            save.commit();
        } catch (const data::StoreError& e) {
            message = e.message();
        }
    }
    QCOMPARE(message, data::messages::databaseBusy());

    QTest::qWait(30);  // the clerk tries again
    data::Statement(insert, {601}).runChangingOneRow();
    // 600 was refused and must not appear; 601 shows that the next save went to the new file.
    QCOMPARE(courses(dumpLive()), (QSet<int> {101, 102, 601}));
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

void TestBackupSafety::aDatabaseHeldByAnotherProgramIsReportedAsInUse()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    const QString backup = elsewhere.filePath("backup.mdb");
    QVERIFY(data::backup::backupDatabase(backup));
    const QByteArray oldBackup = fileBytes(backup);
    data::Database::close();
    const QByteArray live = fileBytes(db.path());

    QProcess other;
    other.start(helper(), {"hold", db.path()});
    QVERIFY(other.waitForReadyRead(5000));
    QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("held"));

    run(ui, "Form14", backup);
    run(ui, "Form15", backup);
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(5000));

    QCOMPARE(ui.boxes.texts(), QStringList({kInUse, kInUse}));
    QCOMPARE(ui.boxes.shown[0].title, QStringLiteral("cansel"));
    QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbExclamation));
    QCOMPARE(ui.boxes.shown[1].title, QString::fromLatin1(forms::kAppTitle));
    QCOMPARE(fileBytes(backup), oldBackup);
    QCOMPARE(fileBytes(db.path()), live);
    QCOMPARE(dataFiles(db), QStringList {"DataBase.mdb"});
    QCOMPARE(entries(elsewhere.path()), QStringList {"backup.mdb"});
}

void TestBackupSafety::aWriteProtectedLiveFileIsReportedAsReadOnly()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath("backup.mdb");
    QVERIFY(data::backup::backupDatabase(backup));
    addSchool(db);
    const QStringList rows = dumpLive();
    data::Database::close();
    QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray live = fileBytes(db.path());

    run(ui, "Form15", backup);
    QFile::setPermissions(db.path(), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(ui.boxes.texts(), QStringList {kReadOnly});
    QCOMPARE(fileBytes(db.path()), live);
    QCOMPARE(dataFiles(db), QStringList {"DataBase.mdb"});
    QCOMPARE(dumpLive(), rows);
}

void TestBackupSafety::leftoversOfKilledRunsAreRemoved()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    // A leftover is named .vorlan-, eight lower-case letters or digits, then .part, with or
    // without -journal after it.
    const QStringList leftovers = {".vorlan-0a1b2c3d.part", ".vorlan-zzzzzzzz.part", ".vorlan-zzzzzzzz.part-journal"};
    // Names that come close but belong to somebody else: a character too many at the end,
    // something in front, capital letters, seven characters instead of eight. None of them may be
    // deleted.
    const QStringList others = {".vorlan-0a1b2c3d.part2", "x.vorlan-0a1b2c3d.part", ".vorlan-0A1B2C3D.part",
                                ".vorlan-0a1b2c3.part",   "DataBase.mdb.part",      "notes.txt"};
    // Both folders are filled because a backup works in the folder of its target and a restore in
    // that of the live file.
    for (const QString& folder : {elsewhere.path(), db.folder() + "/data"}) {
        for (const QString& name : leftovers + others) writeFile(folder + "/" + name, QByteArray(5000, 'p'));
    }
    // One that a running backup of another instance holds is not a leftover.
    const QString held = elsewhere.filePath(".vorlan-held0000.part");
    writeFile(held, "in use");
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    // flock() belongs to the open file description, not to the process. The lock therefore counts
    // against a second open() in this same program, and it has to stay open until both runs are
    // over.
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    // Wait: a held file only counts when it is under another open file description; the
    // backup opens its own, so the lock above stands for the other instance.

    const QString target = elsewhere.filePath("DataBase.mdb");
    // The file written here is the one restored next, so one pass cleans each of the two folders.
    run(ui, "Form14", target);
    const QString backup = target;
    run(ui, "Form15", backup);
    ::close(fd);
    QCOMPARE(ui.boxes.texts(), QStringList({kBackupDone, kRestoreDone}));

    QStringList expectBackup = others;
    expectBackup << "DataBase.mdb"
                 << ".vorlan-held0000.part";
    // Both lists are sorted the same way, so the comparison does not depend on the order in which
    // names with a leading dot are listed.
    expectBackup.sort();
    QStringList backupFolder = entries(elsewhere.path());
    backupFolder.sort();
    QCOMPARE(backupFolder, expectBackup);
    // The held file was placed only in the backup folder, so all three leftovers must be gone here
    // and just the safety copy is new.
    QStringList expectData = others;
    expectData << "DataBase.mdb"
               << "DataBase.before-restore.mdb";
    expectData.sort();
    QStringList dataFolder = dataFiles(db);
    dataFolder.sort();
    QCOMPARE(dataFolder, expectData);
}

void TestBackupSafety::backupTargets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a symbolic link to the old backup") << "link";
    QTest::newRow("a link to a link in another folder") << "link chain";
    QTest::newRow("a link to a file not there yet") << "dangling";
    QTest::newRow("a write-protected old backup") << "protected";
    QTest::newRow("a name near the length limit") << "long";
    QTest::newRow("an old backup that left a hot journal and a log") << "stale journal";
}

void TestBackupSafety::backupTargets()
{
    QFETCH(QString, kind);
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    QTemporaryDir other;
    addSchool(db);
    const QByteArray oldBackup = "the backup of last week";
    const QString real = other.filePath("real.mdb");
    QString chosen = elsewhere.filePath("DataBase.mdb");
    if (kind == "link") {
        writeFile(real, oldBackup);
        QVERIFY(QFile::link(real, chosen));
    } else if (kind == "link chain") {
        writeFile(real, oldBackup);
        QVERIFY(QFile::link(real, elsewhere.filePath("middle.mdb")));
        QVERIFY(QFile::link(elsewhere.filePath("middle.mdb"), chosen));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(real, chosen));
    } else if (kind == "stale journal") {
        // The old backup, cut off in the middle of a save: its journal is hot.
        QVERIFY(data::backup::backupDatabase(chosen));
        writeFile(chosen + "-journal", hotJournalOf(chosen));
        writeFile(chosen + "-wal", "a log of the old file");
        db.exec("INSERT INTO Tbl_student (Sid, lname, fname, Bid) VALUES (5000, 'تازه', 'نام', 1)");
    } else if (kind == "protected") {
        writeFile(chosen, oldBackup);
        QFile::setPermissions(chosen, QFile::ReadOwner | QFile::ReadGroup);
    } else {
        chosen = elsewhere.filePath(QString(250, QLatin1Char('b')) + ".mdb");
    }

    run(ui, "Form14", chosen);
    if (kind == "protected") {
        QCOMPARE(ui.boxes.texts(), QStringList {kBackupFailed});
        QCOMPARE(fileBytes(chosen), oldBackup);
        QCOMPARE(entries(elsewhere.path()), QStringList {"DataBase.mdb"});
        return;
    }
    QCOMPARE(ui.boxes.texts(), QStringList {kBackupDone});
    if (kind == "long") {
        QCOMPARE(dumpFile(chosen), dumpLive());
        QCOMPARE(entries(elsewhere.path()).size(), 1);
        return;
    }
    if (kind == "stale journal") {
        // Nothing of the old file is left beside the new one, which any reader and the
        // program's own restore take as it is.
        QCOMPARE(entries(elsewhere.path()), QStringList {"DataBase.mdb"});
        QCOMPARE(dumpFile(chosen), dumpLive());
        QCOMPARE(db.count("Tbl_student", "Sid = 5000"), 1);
        const data::backup::BackupResult restored = data::backup::restoreDatabase(chosen);
        QVERIFY2(restored, qPrintable(restored.detail));
        QCOMPARE(db.count("Tbl_student", "Sid = 5000"), 1);
        return;
    }
    // The link stays a link, and the file it points to holds the new backup.
    QVERIFY(QFileInfo(chosen).isSymLink());
    QCOMPARE(dumpFile(real), dumpLive());
    QCOMPARE(entries(other.path()), QStringList {"real.mdb"});
}

void TestBackupSafety::undoingARestoreKeepsMemoryFlat()
{
    // The safety copy of a database of 60 MB of photos, restored in a process of its own.
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath("backup.mdb");
    QVERIFY(data::backup::backupDatabase(backup));
    addPhotos(db, 300, 200000);
    run(ui, "Form15", backup);
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreDone});
    QVERIFY(QFileInfo(data::backup::safetyCopyPath()).size() > 60'000'000);
    data::Database::close();

    QProcess undo;
    undo.start(helper(), {"restore", db.folder(), data::backup::safetyCopyPath()});
    QVERIFY(undo.waitForFinished(60000));
    const QStringList said = QString::fromUtf8(undo.readAllStandardOutput()).split('\n');
    QVERIFY2(said.size() >= 2 && said[1] == "done", qPrintable(said.join(" / ")));
    const long risenKb = said[0].section(' ', 1).toLong();
    QVERIFY2(risenKb < 30 * 1024, qPrintable(QStringLiteral("peak memory rose %1 KB").arg(risenKb)));
    QCOMPARE(db.count("Tbl_student"), 300);
}

void TestBackupSafety::progressShowsWhileARunLasts()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    // 100 photos of 200000 bytes make 20 MB, enough work for the window to handle events before
    // the run is over.
    addPhotos(db, 100, 200000);
    const QString target = elsewhere.filePath("DataBase.mdb");
    // The order matters: Form14 writes the target that Form15 then restores.
    for (const QString form : {"Form14", "Form15"}) {
        forms::show(form);
        QWidget* bar = form == "Form14" ? forms::findForm<app::Form14>(form)->progressBar()
                                        : forms::findForm<app::Form15>(form)->progressBar();
        QVERIFY2(bar, "the Progress control was not made");
        if (bar) {
            QVERIFY(!bar->isVisible());  // between runs the window is its layout
            QCOMPARE(bar->objectName(), QStringLiteral("Progress1"));
            QCOMPARE(bar->parentWidget()->objectName(), QStringLiteral("Frame1"));
        }
        // While it runs: the bar shows, the buttons are off, and the window does not unload.
        bool seen = false;
        QTimer probe;
        // An interval of zero fires as soon as events are handled, so the checks run at the first
        // chance the operation gives the window.
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, [&] {
            if (seen) return;
            // Set before the checks, so they run once. It also proves, after the run, that events
            // were handled at all.
            seen = true;
            if (bar) QVERIFY(bar->isVisible());
            QVERIFY(!button(form, "Command1")->isEnabled());
            QVERIFY(!button(form, "Command2")->isEnabled());
            // Unloading has to be refused during a run, since the operation still needs its
            // window.
            QVERIFY(!forms::findForm(form)->unloadForm());
            // Command3 is the cancel button and appears only while a backup runs; it is hidden
            // again afterwards.
            if (form == "Form14") QVERIFY(button(form, "Command3")->isVisible());
        });
        probe.start();
        run(ui, form, target);
        probe.stop();
        // If the run never let events through, the checks in the timer did not happen, and the
        // test must not pass on their silence.
        QVERIFY2(seen, "the window never repainted during the run");
        if (bar) QVERIFY(!bar->isVisible());
        QVERIFY(button(form, "Command1")->isEnabled());
        if (form == "Form14") QVERIFY(!button(form, "Command3")->isVisible());
    }
    QCOMPARE(ui.boxes.texts(), QStringList({kBackupDone, kRestoreDone}));
}

void TestBackupSafety::aCancelledBackupLeavesTheOldTarget()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    // 150 photos of 200000 bytes make 30 MB, so that the click comes while the backup is still at
    // work.
    addPhotos(db, 150, 200000);
    const QString target = elsewhere.filePath("DataBase.mdb");
    const QByteArray oldBackup = "the backup of last week";
    writeFile(target, oldBackup);

    forms::show("Form14");
    // The timer fires only when events are next handled, which is inside the run started below. By
    // then Command3 must be showing, as it does only during a backup.
    QTimer::singleShot(0, [] {
        QPushButton* cancel = button("Form14", "Command3");
        QVERIFY(cancel && cancel->isVisible());
        cancel->click();
    });
    run(ui, "Form14", target);
    QCOMPARE(ui.boxes.shown.size(), 0);  // the clerk's own choice needs no message
    QCOMPARE(fileBytes(target), oldBackup);
    QCOMPARE(entries(elsewhere.path()), QStringList {"DataBase.mdb"});
    // The window is ready for the next run.
    run(ui, "Form14", target);
    // Exactly one message in all: the cancelled run added none, and the second run reports its
    // success.
    QCOMPARE(ui.boxes.texts(), QStringList {kBackupDone});
}

QTEST_MAIN(TestBackupSafety)
#include "tst_backup_safety.moc"
