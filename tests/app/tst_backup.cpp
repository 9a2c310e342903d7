// The backup window Form14 and the restore window Form15, driven through their buttons with
// scripted dialogs and message boxes, over a fresh copy of the database for every case.
#include "tst_backup_support.h"
#include "forms/form_internal.h"

#include "app/main_window.h"
#include "data_access/grid_source.h"
#include "data_access/history.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "tests/support/activation.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include <sqlite3.h>

#include "forms/data_grid.h"
#include "screens/reference/courses_window.h"
#include "screens/reference/register.h"

using namespace backup_tests;
using testing_support::ScriptedUi;
using testing_support::TestDatabase;

// Drives the backup and restore windows through their buttons and checks what they leave behind.
// Each case that touches the database builds its own TestDatabase and, where dialogs come up, a
// ScriptedUi; run() then plays one pass of a window with the path the file dialog is to return.
// The proof is a comparison of snapshots taken before and after: row dumps, folder entries,
// message boxes and sometimes raw file bytes. Snapshots must therefore be taken before run(), and
// the program's connection closed before bytes are read. The windows are registered once, in
// initTestCase, and opened by name afterwards.
class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    // Qt Test calls the slot with the _data suffix first and then runs the slot of the same name
    // once per row, so the two names must change together.
    void layouts_data();
    void layouts();
    void sizeIsResetAtEveryActivation_data();
    void sizeIsResetAtEveryActivation();
    void cancelledDialogCopiesAndShowsNothing_data();
    void cancelledDialogCopiesAndShowsNothing();

    void roundTripBringsBackTheRowsOfTheBackup();
    void restoringTheSafetyCopyUndoesARestore();
    void backupReplacesAnExistingFileWithoutAsking();
    void backupToAPlaceThatCannotBeWrittenFails_data();
    void backupToAPlaceThatCannotBeWrittenFails();
    void restoreRefusesAFileThatIsNotOurDatabase_data();
    void restoreRefusesAFileThatIsNotOurDatabase();
    void restoreRefusesWhenTheLiveDataCannotBeSavedFirst();
    void restoredCoursesShowWhenTheOpenListRunsAgain();
    void withoutTheLiveDatabaseBothFailAndCreateNothing();

    void menuCommandsOpenTheWindowsAndDisableTheMain();
    void exitQuestionYesOpensBackupAndKeepsRunning();
};

void TestBackup::initTestCase()
{
    // Windows are looked up by name, so registration has to come before the first forms::show or
    // forms::form. The reference windows are needed for Form1, the courses list kept open through
    // a restore.
    app::registerShellWindows();
    app::registerBackupWindows();
    registerReferenceWindows();
    // Reaching the program's end does nothing during the tests. The exit question's case puts in a
    // handler of its own and sets this empty one again when it is done.
    forms::setEndProgramHandler([] {});
}

// Places are given in twips, 1440 to the inch, so at 96 dpi 15 twips make one pixel and Label2's
// left edge of 285 is 19 px. Label1 and Text1 are measured from Frame1's corner, not the window's:
// Form14's Text1 at 1050 in a frame at 270 starts 1320 twips into the window.
void TestBackup::layouts_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("texts");  // Label2, Label1, Command1, Command2
    QTest::addColumn<QList<QRect>>("places");  // the same controls, then Frame1 and Text1
    QTest::addColumn<bool>("textReadOnly");
    QTest::addColumn<QSize>("size");

    QTest::newRow("Form14")
        << "Form14" << QStringLiteral("فرم تهيه پشتيباني")
        << QStringList {QStringLiteral(
                            "براي پشتيبان گيري ابتدا مكاني را براي فايل مقصد انتخاب نموده سپس كليد  پشتيبان گيري را فشار دهيد  "),
                        QStringLiteral("نام فايل"), QStringLiteral("پشتيبان گيري"), QStringLiteral("بازگشت")}
        << QList<QRect> {forms::twipsRect(285, 165, 5115, 660),   forms::twipsRect(4215, 405, 885, 300),
                         forms::twipsRect(2835, 2040, 1365, 480), forms::twipsRect(1440, 2040, 1365, 480),
                         forms::twipsRect(270, 885, 5250, 990),   forms::twipsRect(1050, 330, 3135, 405)}
        << true << forms::twipsSize(5730, 3165);
    // Besides its texts and places this row differs in the flag: Text1 accepts typing here, while
    // in Form14 it is read-only.
    QTest::newRow("Form15")
        << "Form15" << QStringLiteral("فرم بازيابي پشتيباني")
        << QStringList {QStringLiteral(
                            "براي بازيابي پشتيباني ابتدا مكاني را براي فايل مقصد انتخاب نموده سپس كليد  بازيابي پشتيبان را فشار دهيد  "),
                        QStringLiteral("نام فايل"), QStringLiteral(" بازيابي پشتيباني"), QStringLiteral("بازگشت")}
        << QList<QRect> {forms::twipsRect(180, 90, 5355, 540),    forms::twipsRect(4185, 480, 885, 420),
                         forms::twipsRect(2550, 1830, 1785, 555), forms::twipsRect(840, 1830, 1665, 555),
                         forms::twipsRect(315, 660, 5265, 1050),  forms::twipsRect(1080, 360, 2985, 465)}
        << false << forms::twipsSize(5805, 3000);
}

// Compares one window with its row of expected values, then closes it with its own return button,
// so that the next row starts without it.
void TestBackup::layouts()
{
    QFETCH(QString, form);
    QFETCH(QString, caption);
    QFETCH(QStringList, texts);
    QFETCH(QList<QRect>, places);
    QFETCH(bool, textReadOnly);
    QFETCH(QSize, size);
    TestDatabase db;

    forms::Form* f = forms::show(form);
    QVERIFY(f);
    QCOMPARE(f->caption(), caption);
    QCOMPARE(f->size(), size);
    QCOMPARE(f->layoutDirection(), Qt::RightToLeft);
    // No control box: no system menu, no minimize, maximize or close button.
    const Qt::WindowFlags flags = f->windowFlags();
    QVERIFY(!(flags
              & (Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                 | Qt::WindowMaximizeButtonHint)));

    auto* label2 = forms::control<QLabel>(form, "Label2");
    auto* label1 = forms::control<QLabel>(form, "Label1");
    auto* command1 = forms::control<QPushButton>(form, "Command1");
    auto* command2 = forms::control<QPushButton>(form, "Command2");
    auto* frame1 = forms::control<QGroupBox>(form, "Frame1");
    auto* text1 = forms::control<QLineEdit>(form, "Text1");
    // A failed QVERIFY leaves the function, so none of the pointers is used below unless all six
    // controls were found.
    QVERIFY(label2 && label1 && command1 && command2 && frame1 && text1);
    QCOMPARE(QStringList({label2->text(), label1->text(), command1->text(), command2->text()}), texts);
    // geometry() is relative to the parent widget, which is why the expected rectangles of Label1
    // and Text1 are relative to Frame1. The order here has to match the order in the places
    // column.
    QCOMPARE(QList<QRect>({label2->geometry(), label1->geometry(), command1->geometry(), command2->geometry(),
                           frame1->geometry(), text1->geometry()}),
             places);
    QCOMPARE(label1->parentWidget(), frame1);
    QCOMPARE(text1->parentWidget(), frame1);
    QVERIFY(frame1->title().isEmpty());
    QVERIFY(label2->alignment() & Qt::AlignRight);
    QVERIFY(label1->alignment() & Qt::AlignHCenter);
    QCOMPARE(text1->isReadOnly(), textReadOnly);
    // The buddy ties the caption to its box, and the accessible name repeats the caption's words
    // for the box itself.
    QCOMPARE(label1->buddy(), text1);
    QCOMPARE(text1->accessibleName(), QStringLiteral("نام فايل"));
    QVERIFY(label2->font().bold() && command1->font().bold());
    QCOMPARE(command1->font().pointSizeF(), form == "Form14" ? 8.25 : 9.0);
    // The cancel button, when there is one, keeps the window's margin on the left as the frame does.
    if (auto* cancel = f->findChild<QPushButton*>(QStringLiteral("Command3"))) {
        QCOMPARE(cancel->x(), frame1->x());
        QVERIFY(cancel->geometry().right() < command2->x());
    }

    // The return button unloads the window.
    command2->click();
    // Lets events queued by the click run before the window is looked up again.
    testing_support::processEvents();
    QVERIFY(!forms::findForm(form));
}

void TestBackup::sizeIsResetAtEveryActivation_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QSize>("size");
    QTest::newRow("Form14") << "Form14" << forms::twipsSize(5730, 3165);
    QTest::newRow("Form15") << "Form15" << forms::twipsSize(5805, 3000);
}

// Resizes an active window, takes the activation away and gives it back, and expects the layout's
// size again. At 96 dpi Form14's 5730 by 3165 twips are 382 by 211 px, well away from the 700 by
// 500 set in between.
void TestBackup::sizeIsResetAtEveryActivation()
{
    QFETCH(QString, form);
    QFETCH(QSize, size);
    TestDatabase db;
    forms::Form* f = forms::show(form);
    QVERIFY(testing_support::makeActive(f));
    f->resize(700, 500);
    // Shows that the resize really took hold; without this the last comparison would also pass for
    // a window that had ignored it.
    QCOMPARE(f->size(), QSize(700, 500));
    QVERIFY(testing_support::comeBackTo(f));
    QCOMPARE(f->size(), size);
}

// The dialog kind travels as an int, a type QTest can store and print without further
// registration. Backup asks where to save and proposes a name, restore asks what to open and
// proposes none.
void TestBackup::cancelledDialogCopiesAndShowsNothing_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("backup") << "Form14" << int(forms::FileDialogRequest::Save) << "DataBase.mdb";
    QTest::newRow("restore") << "Form15" << int(forms::FileDialogRequest::Open) << "";
}

// The dialog is expected exactly once, and after it no message box, no changed row and no new file
// in the data folder; the window stays open.
void TestBackup::cancelledDialogCopiesAndShowsNothing()
{
    QFETCH(QString, form);
    QFETCH(int, kind);
    QFETCH(QString, proposed);
    TestDatabase db;
    ScriptedUi ui;
    addSchool(db);
    const QStringList before = dumpLive();
    const QStringList files = entries(db.folder() + "/data");

    // The empty path plays the clerk who cancels the dialog.
    run(ui, form, QString());

    // The count comes first because a mismatch ends the case, which keeps the index 0 below within
    // the list.
    QCOMPARE(ui.files.requests.size(), 1);
    QCOMPARE(int(ui.files.requests[0].kind), kind);
    QCOMPARE(ui.files.requests[0].fileName, proposed);
    QVERIFY(ui.files.requests[0].filter.isEmpty());
    QCOMPARE(ui.boxes.shown.size(), 0);
    QCOMPARE(dumpLive(), before);
    QCOMPARE(entries(db.folder() + "/data"), files);
    QVERIFY(forms::findForm(form));
}

// Backs up, changes the live rows, restores, and expects the rows of the moment of the backup.
// Rows are compared instead of file bytes, since two database files can hold the same rows in
// different bytes.
void TestBackup::roundTripBringsBackTheRowsOfTheBackup()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    const QStringList atBackup = dumpLive();
    const QString backup = elsewhere.filePath("DataBase.mdb");

    run(ui, "Form14", backup);
    // Comparing the whole list, not just its first text, also rules out any further message box.
    QCOMPARE(ui.boxes.texts(), QStringList {kBackupDone});
    QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbInformation));
    QCOMPARE(ui.boxes.shown[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(ui.boxes.shown[0].title, QStringLiteral("save"));
    QVERIFY(forms::control<QLineEdit>("Form14", "Text1")->text().isEmpty());
    QVERIFY(forms::findForm("Form14"));  // stays open for another run
    QCOMPARE(entries(elsewhere.path()), QStringList {"DataBase.mdb"});

    changeSchool(db);
    const QStringList changed = dumpLive();
    // If changeSchool had changed nothing, the comparison after the restore would pass even when
    // nothing was restored.
    QVERIFY(changed != atBackup);

    // Empties the record so that shown[0] below is the restore's box and not the backup's.
    ui.boxes.clear();
    run(ui, "Form15", backup);
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreDone});
    QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbInformation));
    QCOMPARE(ui.boxes.shown[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(ui.boxes.shown[0].title, QString::fromLatin1(forms::kAppTitle));
    QVERIFY(forms::control<QLineEdit>("Form15", "Text1")->text().isEmpty());

    QCOMPARE(dumpLive(), atBackup);
    // The picture is a blob, so it is also compared byte for byte with the one photo() makes.
    QCOMPARE(db.scalar("SELECT Picture FROM Tbl_student WHERE Sid = 1").toByteArray(), photo(1));
    QCOMPARE(integrity(), QStringLiteral("ok"));
    // What the restore replaced is kept beside the database.
    QCOMPARE(data::backup::safetyCopyPath(), db.folder() + "/data/DataBase.before-restore.mdb");
    QCOMPARE(dumpFile(data::backup::safetyCopyPath()), changed);
    // These two names are all that may be in the folder: a leftover temporary file or journal
    // would fail here.
    QCOMPARE(entries(db.folder() + "/data"), QStringList({"DataBase.before-restore.mdb", liveEntry()}));
    // The program keeps writing to the restored data, and the backup file is untouched.
    db.exec("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (200, 'هنر', 1, 1)");
    // The restored data has two courses and the insert adds one, giving 3.
    QCOMPARE(db.count("Tbl_lessen"), 3);
    // The insert went to the live database alone: the backup was copied from, not put into use
    // itself.
    QCOMPARE(dumpFile(backup), atBackup);
}

// Follows two states through two restores. After the first the live data is old and the safety
// copy holds current; after the second the live data is current and the safety copy holds old. In
// the second run the chosen file is the very file the restore replaces, so its content must be
// secured before the new safety copy takes its place.
void TestBackup::restoringTheSafetyCopyUndoesARestore()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath("old.mdb");
    addSchool(db);
    const QStringList old = dumpLive();
    // Called directly, without the window, because the backup is only material for this case.
    QVERIFY(data::backup::backupDatabase(backup));
    changeSchool(db);
    const QStringList current = dumpLive();

    // The clerk restores the wrong backup, then the copy of what was there.
    run(ui, "Form15", backup);
    QCOMPARE(dumpLive(), old);
    run(ui, "Form15", data::backup::safetyCopyPath());
    QCOMPARE(ui.boxes.texts(), QStringList({kRestoreDone, kRestoreDone}));
    QCOMPARE(dumpLive(), current);
    // The two traded places: restoring the safety copy again redoes the restore.
    QCOMPARE(dumpFile(data::backup::safetyCopyPath()), old);
    QCOMPARE(entries(db.folder() + "/data"), QStringList({"DataBase.before-restore.mdb", liveEntry()}));
}

// The target starts as 100,000 bytes that are no database, with permissions of its own, so both
// the replacement of the content and the keeping of the mode can be seen.
void TestBackup::backupReplacesAnExistingFileWithoutAsking()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("DataBase.mdb");
    writeFile(target, QByteArray(100000, 'x'));
    // Owner may read and write, the group may read, others nothing (octal 640). This has to be set
    // before the backup runs, as it is what the check below looks for.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    addSchool(db);

    run(ui, "Form14", target);
    QCOMPARE(ui.boxes.texts(), QStringList {kBackupDone});  // no question first
    QVERIFY(data::backup::isProgramDatabase(target));
    QCOMPARE(dumpFile(target), dumpLive());
    // QFileInfo also reports the rights of the current user as separate flags. The mask keeps the
    // nine owner, group and other bits, so the comparison does not depend on who runs the test.
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The replaced file keeps its permissions.
    QCOMPARE(QFileInfo(target).permissions() & mode, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QCOMPARE(entries(elsewhere.path()), QStringList {"DataBase.mdb"});

    // A second backup onto the first one, after a change, holds the change.
    db.exec("DELETE FROM Tbl_student");
    // The window is still open from the first run. Had the second backup not replaced the first,
    // the deleted students would still show in the file's dump.
    run(ui, "Form14", target);
    QCOMPARE(ui.boxes.texts(), QStringList({kBackupDone, kBackupDone}));
    QCOMPARE(dumpFile(target), dumpLive());
}

void TestBackup::backupToAPlaceThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QString>("place");
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("folder without write permission") << "read-only";
    QTest::newRow("a folder of that name") << "folder";
    QTest::newRow("the live database itself") << "live";
    QTest::newRow("the live database's journal") << "journal";
}

// Each place sets two things: the target, and the folder that must look the same afterwards. That
// folder is the temporary one, except for the two places beside the live database, where it is the
// data folder.
void TestBackup::backupToAPlaceThatCannotBeWrittenFails()
{
    QFETCH(QString, place);
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    const QString live = db.path();
    QString target;
    QString folder = elsewhere.path();
    if (place == "missing") {
        // The missing folders must not be created on the way: the temporary folder is empty before
        // and has to be empty after.
        target = elsewhere.filePath("no/such/folder/DataBase.mdb");
    } else if (place == "read-only") {
#ifdef Q_OS_WIN
        QSKIP("a folder's access rights on Windows are not its permission bits");
#else
        // The superuser may write into the folder whatever its mode says, so the backup would
        // succeed and the case would prove nothing.
        if (::geteuid() == 0) QSKIP("permissions do not bind the superuser");
#endif
        // The old backup is written while the folder still takes new files. The file itself stays
        // writable and only its folder is locked, so a backup that wrote over the old content in
        // place would be caught by the byte comparison.
        writeFile(elsewhere.filePath("DataBase.mdb"), "the old backup");
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        target = elsewhere.filePath("DataBase.mdb");
    } else if (place == "folder") {
        QDir(folder).mkdir("DataBase.mdb");
        target = elsewhere.filePath("DataBase.mdb");
    } else if (place == "live") {
        target = live;
        folder = db.folder() + "/data";
    } else {
        // SQLite keeps its rollback journal under the database's name with this suffix, and a file
        // left there could be taken for a journal of the live data.
        target = live + "-journal";
        folder = db.folder() + "/data";
    }
    const QStringList filesBefore = entries(folder);
    const QStringList rows = dumpLive();
    // File bytes are read only while the program holds no connection to the database.
    data::Database::close();
    // On Unix, closing any handle of a file drops the process's locks on it, SQLite's included,
    // which is why a plain read and an open connection must not overlap.
    const QByteArray targetBefore = fileBytes(target);

    run(ui, "Form14", target);
    // Gives the folder its rights back before the first check: a failed check leaves the function,
    // and QTemporaryDir could not delete the contents of a locked folder.
    QFile::setPermissions(elsewhere.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(ui.boxes.texts(), QStringList {kBackupFailed});
    QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbExclamation));
    QCOMPARE(ui.boxes.shown[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(ui.boxes.shown[0].title, QStringLiteral("cansel"));
    QVERIFY(forms::findForm("Form14"));
    QCOMPARE(entries(folder), filesBefore);  // nothing half-written left behind
    // The run may have opened the connection again, so it is closed once more before the bytes are
    // read.
    data::Database::close();
    QCOMPARE(fileBytes(target), targetBefore);
    QCOMPARE(dumpLive(), rows);
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

// The word chosen here steers the branches of the test: those beginning with "index" all go to
// swapIndexRoots, where "far" and "one page" select its variants, and a word no branch knows ends
// up as the live database.
void TestBackup::restoreRefusesAFileThatIsNotOurDatabase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("truncated copy of a database") << "truncated";
    QTest::newRow("damaged page in a database") << "damaged";
    QTest::newRow("SQLite file without our tables") << "foreign";
    QTest::newRow("our tables, a column missing") << "column";
    QTest::newRow("our tables, no Query1") << "query";
    QTest::newRow("a database in WAL mode") << "wal";
    QTest::newRow("an index that does not hold its table's rows") << "index";
    QTest::newRow("the same, keys far apart") << "index far apart";
    QTest::newRow("two indexes on one page, one page never used") << "index one page";
    QTest::newRow("a file that is not there") << "missing";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("the live database itself") << "live";
}

// Makes a database file with the given statements through a connection of its own.
// Swaps where two indexes of one shape (a whole number and the row number) are stored, on a
// copy of a sound file: every page stays well formed and used once, but each index holds the
// other's entries, which only a comparison of index and table finds. With farApart, rows
// whose keys lie far apart come first, so that both sides are read in ranges.
static void swapIndexRoots(const QString& from, const QString& to, bool farApart, bool onePage = false)
{
    // QFile::copy does not overwrite, so an older file of that name has to go first.
    QFile::remove(to);
    QVERIFY(QFile::copy(from, to));
    // The copy takes over the permissions of its source, and the statements below need to write to
    // it.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(to).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    data::history::installFunctions(db, false);  // the file's material, not a clerk's changes
    QStringList statements;
    // Adds keys such as 900000 and -900000 in one index and 1200000 in the other. They go in while
    // each index still has its own pages, so the file is sound until the schema is edited.
    if (farApart)
        statements << "INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (700001, 'دور', 900000, 1), "
                      "(1400002, 'دورتر', -900000, 2)"
                   << "INSERT INTO Tbl_techer (Tid, name, cid) VALUES (800001, 'دور', 1200000)";
    // Adds an entry to the teachers' index; OR IGNORE keeps a row already holding that number from
    // failing the case.
    statements << "INSERT OR IGNORE INTO Tbl_techer (Tid, name, cid) VALUES (77, 'معلم', 5)";
    // The root pages are read before the inserts run. That is sound because an SQLite b-tree keeps
    // its root page while it grows.
    int roots[2] = {0, 0};
    const char* names[2] = {"Tbl_lessen_Bid", "Tbl_techer_cid"};
    for (int i = 0; i < 2; ++i) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?", -1, &st, nullptr);
        // The names are string literals that outlive the statement, so SQLite need not copy them.
        sqlite3_bind_text(st, 1, names[i], -1, SQLITE_STATIC);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        roots[i] = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    // SQLite refuses an UPDATE of sqlite_master unless writable_schema is on. With roots 7 and 9,
    // say, the swap gives the lessons' index 9 and the teachers' 7; with onePage both get 9, and
    // page 7 belongs to nothing.
    statements << "PRAGMA writable_schema = ON"
               << QString("UPDATE sqlite_master SET rootpage = %1 WHERE name = 'Tbl_lessen_Bid'").arg(roots[1])
               << QString("UPDATE sqlite_master SET rootpage = %1 WHERE name = 'Tbl_techer_cid'")
                      .arg(onePage ? roots[1] : roots[0])
               << "PRAGMA writable_schema = OFF";
    // The order of the list matters: inserts first, then the schema edit. This connection still
    // has the old roots in memory, so the edit shows to connections opened later.
    for (const QString& st : statements)
        QVERIFY2(sqlite3_exec(db, st.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
    sqlite3_close(db);
}

// Builds one unsuitable file per kind, offers it to the restore window, and expects a refusal that
// leaves the chosen file, its folder, the live file and the live rows as they were.
void TestBackup::restoreRefusesAFileThatIsNotOurDatabase()
{
    QFETCH(QString, kind);
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    addSchool(db);
    QString chosen = elsewhere.filePath("backup.mdb");

    // A sound backup of other data, as the material for the damaged kinds.
    const QString good = elsewhere.filePath("good.mdb");
    // The material gets a different last name from the live rows, so that data slipping in from a
    // refused file would show in the comparison of rows.
    db.exec("UPDATE Tbl_student SET lname = 'ديگر'");
    QVERIFY(data::backup::backupDatabase(good));
    db.exec("UPDATE Tbl_student SET lname = 'علي'");
    // The starting point must be accepted; otherwise the refusals below could have another cause
    // than the damage done to it.
    QVERIFY(data::backup::isProgramDatabase(good));
    const QByteArray goodBytes = fileBytes(good);

    // The program's schema, as every backup has it.
    QStringList schema;
    {
        auto g = data::openSqliteFile(good);
        // Rows without SQL text and names starting with sqlite_ are SQLite's own and cannot be
        // created by hand. The rowid order gives the statements back as they were made, tables
        // before what builds on them. The braces close this connection before the file is copied.
        data::Statement q(
            *g, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
        while (q.next()) schema << q.cell(0).text();
    }
    if (kind == "text") {
        writeFile(chosen, QStringLiteral("این یک پرونده متنی است\nnot a database\n").toUtf8());
    } else if (kind == "empty") {
        writeFile(chosen, {});
    } else if (kind == "truncated") {
        // Half of the bytes keep the valid header at the start, so looking at the first bytes
        // alone would not reveal the damage.
        writeFile(chosen, goodBytes.left(goodBytes.size() / 2));
    } else if (kind == "damaged") {
        QByteArray bytes = goodBytes;
        const int page = 4096;
        // Overwrites bytes 8192 to 8255, the first 64 of the third page when pages are 4096 bytes
        // long. The size check ensures that this page lies inside the file.
        QVERIFY(bytes.size() > 3 * page);
        for (int i = 2 * page; i < 2 * page + 64; ++i) bytes[i] = char(0xA5);
        writeFile(chosen, bytes);
    } else if (kind == "foreign") {
        makeDatabase(chosen,
                     {"CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)", "INSERT INTO notes VALUES (1, 'x')"});
    } else if (kind == "column") {
        QStringList s = schema;
        // The replacement matches the statement's text including its blanks and line end, so it
        // depends on how the schema spells this column.
        for (QString& statement : s) statement.replace("  vdate     TEXT,\n", QString());
        s.removeIf([](const QString& statement) { return statement.contains("Tbl_student_list"); });
        QVERIFY(s != schema);
        makeDatabase(chosen, s);
    } else if (kind == "query") {
        QStringList s = schema;
        s.removeIf([](const QString& st) { return st.startsWith("CREATE VIEW"); });
        makeDatabase(chosen, s);
    } else if (kind == "wal") {
        QStringList s = schema;
        // WAL mode is recorded in the database file, so it outlasts the connection that set it.
        // Otherwise the schema is complete. Reading such a file normally makes SQLite put further
        // files beside it, which the folder comparison below would notice.
        s.prepend("PRAGMA journal_mode=WAL");
        makeDatabase(chosen, s);
    } else if (kind.startsWith("index")) {
        swapIndexRoots(good, chosen, kind.contains("far"), kind.contains("one page"));
    } else if (kind == "missing") {
        chosen = elsewhere.filePath("gone.mdb");
    } else if (kind == "folder") {
        QDir(elsewhere.path()).mkdir("backup.mdb");
    } else {
        chosen = db.path();
    }
    // Makes sure the file is really unsuitable before the window sees it. The live database is the
    // exception: it is a sound program database and must be refused for being the live one.
    QVERIFY(!data::backup::isProgramDatabase(chosen) || kind == "live");
    const QStringList besideChosen = entries(QFileInfo(chosen).absolutePath());

    // File bytes are read only while the program holds no connection to the database.
    data::Database::close();
    const QByteArray chosenBytes = fileBytes(chosen);
    const QByteArray liveBytes = fileBytes(db.path());
    // Reading the rows opens the connection again, so this comes after the byte snapshots and is
    // followed by another close.
    const QStringList liveRows = dumpLive();
    data::Database::close();

    run(ui, "Form15", chosen);

    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreFailed});
    QCOMPARE(ui.boxes.shown[0].icon, int(forms::vbExclamation));
    QCOMPARE(ui.boxes.shown[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(ui.boxes.shown[0].title, QString::fromLatin1(forms::kAppTitle));
    QVERIFY(forms::findForm("Form15"));
    // Nothing was created beside the chosen file, nor a safety copy beside the database.
    QCOMPARE(entries(QFileInfo(chosen).absolutePath()), besideChosen);
    // A refused file must be turned away before the live data is copied aside.
    QVERIFY(!QFile::exists(data::backup::safetyCopyPath()));

    // Windows are unloaded and pending events handled first, so that nothing of theirs still uses
    // the connection when it is closed for reading bytes.
    forms::unloadAll();
    testing_support::processEvents();
    data::Database::close();
    QCOMPARE(fileBytes(chosen), chosenBytes);
    QCOMPARE(fileBytes(db.path()), liveBytes);
    QCOMPARE(dumpLive(), liveRows);
    QCOMPARE(integrity(), QStringLiteral("ok"));
}

void TestBackup::restoreRefusesWhenTheLiveDataCannotBeSavedFirst()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath("backup.mdb");
    // This backup is sound and was taken before the school's rows were added, so a restore that
    // went ahead would change the dump.
    QVERIFY(data::backup::backupDatabase(backup));
    addSchool(db);
    const QStringList rows = dumpLive();
    // The safety copy cannot be replaced: a folder stands in its place.
    QDir().mkdir(data::backup::safetyCopyPath());

    run(ui, "Form15", backup);
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreFailed});
    QCOMPARE(dumpLive(), rows);
    QDir().rmdir(data::backup::safetyCopyPath());
}

void TestBackup::restoredCoursesShowWhenTheOpenListRunsAgain()
{
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath("DataBase.mdb");
    addSchool(db);
    QVERIFY(data::backup::backupDatabase(backup));
    // The backup has the second course as number 102; the live data now has 150 in its place. The
    // two lists below therefore differ in their second name only, which tells which data the
    // window shows.
    db.exec("DELETE FROM Tbl_lessen WHERE Cid = 102");
    db.exec("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (150, 'شيمي', 3, 2)");
    const QStringList before = {QStringLiteral("رياضي"), QStringLiteral("شيمي")};
    const QStringList restored = {QStringLiteral("رياضي"), QStringLiteral("علوم")};

    // The courses window stays open through the restore, with its cursor and its list.
    auto* courses = qobject_cast<Form1*>(forms::openFromMenu("Form1"));
    QVERIFY(courses);
    courses->activate();
    auto names = [&] {
        QStringList all;
        // Column 1 of the grid holds the course name.
        for (int r = 0; r < courses->DataGrid1->rowCount(); ++r) all << courses->DataGrid1->cellText(r, 1);
        return all;
    };
    QCOMPARE(names(), before);

    run(ui, "Form15", backup);
    QCOMPARE(ui.boxes.texts(), QStringList {kRestoreDone});
    QCOMPARE(names(), before);  // the list shows what it read until it runs again
    courses->activate();
    QCOMPARE(names(), restored);

    // Its cursor writes into the restored data: a course saved now joins the restored ones.
    courses->txtid->setText("160");
    courses->txtnam->setText(QStringLiteral("هنر"));
    courses->txtbase->setText("1");
    courses->txtvahed->setText("1");
    courses->cmdnew->click();
    QCOMPARE(names(), restored + QStringList {QStringLiteral("هنر")});
    // Two restored courses and the new one make 3; course 150, added after the backup, would have
    // made it 4.
    QCOMPARE(db.count("Tbl_lessen"), 3);
    // A list opened afterwards reads the restored rows as well.
    data::GridSource fresh;
    fresh.setRecordSource("Tbl_lessen");
    fresh.refresh();
    // Rows count from 0, so reading row 1 below needs at least two records.
    QVERIFY(fresh.recordCount() >= 2);
    QCOMPARE(fresh.value(1, "booknam").toString(), QStringLiteral("علوم"));

    // A backup taken while the list is open holds exactly what the program holds now.
    const QString again = elsewhere.filePath("again.mdb");
    run(ui, "Form14", again);
    QCOMPARE(ui.boxes.shown.last().text, kBackupDone);
    QCOMPARE(dumpFile(again), dumpLive());
}

void TestBackup::withoutTheLiveDatabaseBothFailAndCreateNothing()
{
    if (TestDatabase::onServer()) QSKIP("the file (a server out of reach: tst_two_clerks)");
    TestDatabase db;
    ScriptedUi ui;
    QTemporaryDir elsewhere;
    const QString backup = elsewhere.filePath("DataBase.mdb");
    QVERIFY(data::backup::backupDatabase(backup));
    // An open connection would block the removal on Windows, and on Unix it would go on working
    // with the deleted file.
    data::Database::close();
    QVERIFY(QFile::remove(db.path()));

    // A backup has nothing to copy and creates nothing; a restore from a sound backup is
    // what a clerk needs then, and brings the database back.
    run(ui, "Form14", elsewhere.filePath("new.mdb"));
    QCOMPARE(ui.boxes.texts(), QStringList({kBackupFailed}));
    // SQLite's plain open call creates a missing database; an empty live file made that way would
    // show here.
    QCOMPARE(entries(db.folder() + "/data"), QStringList());
    QCOMPARE(entries(elsewhere.path()), QStringList {"DataBase.mdb"});
    run(ui, "Form15", backup);
    QCOMPARE(ui.boxes.texts(), QStringList({kBackupFailed, kRestoreDone}));
    // The database stands alone in its folder: there was no live data to keep, so no safety copy
    // was made.
    QCOMPARE(entries(db.folder() + "/data"), QStringList {"DataBase.mdb"});
    QCOMPARE(dumpLive(), dumpFile(backup));
    // Without the database folder itself nothing is created.
    data::Database::close();
    QVERIFY(QDir(db.folder() + "/data").removeRecursively());
    run(ui, "Form15", backup);
    QCOMPARE(ui.boxes.shown.last().text, kRestoreFailed);
    QVERIFY(!QFileInfo::exists(db.folder() + "/data"));
}

// Goes through both menu commands in turn: c1 opens Form14, c2 opens Form15. While a window is
// open the main one is disabled, and the return button must enable it again, which the second pass
// also relies on.
void TestBackup::menuCommandsOpenTheWindowsAndDisableTheMain()
{
    TestDatabase db;
    ScriptedUi ui;
    auto* main = forms::form("main");
    QVERIFY(main);
    main->show();
    for (const char* name : {"c1", "c2"}) {
        QAction* action = main->findChild<QAction*>(name);
        QVERIFY(action);
        QVERIFY2(action->isEnabled(), name);
        action->trigger();
        const QString form = QString::fromLatin1(name) == "c1" ? "Form14" : "Form15";
        QVERIFY(forms::findForm(form) && forms::findForm(form)->isVisible());
        QVERIFY(!main->isEnabled());
        button(form, "Command2")->click();
        testing_support::processEvents();
        QVERIFY(!forms::findForm(form));
        QVERIFY(main->isEnabled());
    }
}

// Answers the question at closing time twice: yes leads to the backup window and leaves the
// program running, no ends it.
void TestBackup::exitQuestionYesOpensBackupAndKeepsRunning()
{
    TestDatabase db;
    ScriptedUi ui;
    bool ended = false;
    forms::setEndProgramHandler([&] { ended = true; });
    auto* main = forms::form("main");
    main->show();

    // The answer is set before close(), because the question is asked while that call runs.
    ui.boxes.answer(forms::vbYes);
    main->close();
    testing_support::processEvents();
    QVERIFY(forms::findForm("main"));
    QVERIFY(!ended);
    QVERIFY(forms::findForm("Form14") && forms::findForm("Form14")->isVisible());
    QVERIFY(!main->isEnabled());

    // A backup from there works as from the menu; closing the window gives the main back.
    QTemporaryDir elsewhere;
    run(ui, "Form14", elsewhere.filePath("DataBase.mdb"));
    // The exit question is in the record too, so only the last box is the backup's.
    QCOMPARE(ui.boxes.shown.last().text, kBackupDone);
    button("Form14", "Command2")->click();
    testing_support::processEvents();
    QVERIFY(main->isEnabled());

    ui.boxes.answer(forms::vbNo);
    main->close();
    // Checked without a turn of the event loop: the handler has to be called within close()
    // itself.
    QVERIFY(ended);
    // The handler above refers to the local variable ended and must not stay in place once this
    // function is left.
    forms::setEndProgramHandler([] {});
}

// Supplies main() with the application object. The moc file is included after the class because
// the class is declared in this source and not in a header.
QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
