// The installed database and the two ways windows reach it: the record cursor and the grid
// source, with the store errors that bad input must give.
#include "data_access/database.h"
#include "data_access/grid_source.h"
#include "data_access/record_cursor.h"
#include "data_access/records_place.h"
#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"
#include "data_access/typed_value.h"
#include "tests/support/test_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>

#include <sqlite3.h>

using data::RecordCursor;
using data::StoreError;
using testing_support::TestDatabase;

namespace {

// No statement of the shared connection may stay open between events.
int busyStatements()
{
    // A server's statement is done when its result is in: none stays open.
    if (TestDatabase::onServer()) return 0;
    // A statement counts as busy from its first step until it is run to the end or reset. One that
    // is merely prepared and kept for reuse does not count, so the sum is 0 as long as each read
    // was finished. Passing nullptr to sqlite3_next_stmt starts the walk at the connection's first
    // statement.
    int busy = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(data::Database::handle(), nullptr); s;
         s = sqlite3_next_stmt(data::Database::handle(), s))
        busy += sqlite3_stmt_busy(s) ? 1 : 0;
    return busy;
}

// Every row of the tables, as text, in key order.
QStringList rowsOf(const QStringList& tables)
{
    // Used to compare the tables before and after a write, so the text must come out the same for
    // the same contents. The ORDER BY fixes the row order, and a Null is written as the word NULL
    // to keep it apart from an empty text.
    QStringList rows;
    for (const QString& t : tables) {
        // Tbl_student is the one table here sorted by Sid alone; any other name passed in must
        // have both a Sid and a Cid column, or the statement fails.
        data::Statement q("SELECT * FROM " + t + (t == "Tbl_student" ? " ORDER BY Sid" : " ORDER BY Sid, Cid"));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columnCount(); ++i) cells << (q.cell(i).isNull() ? "NULL" : q.cell(i).text());
            rows << t + '|' + cells.join('|');
        }
    }
    return rows;
}

// Stores a student with the first name F and level 1. Without a picture the Picture column stays
// Null. The insert goes straight through SQL and not through a cursor, so tests can change a row
// behind a cursor's back.
void addStudent(TestDatabase& db, int sid, const QString& lname, const QVariant& picture = {})
{
    db.exec("INSERT INTO Tbl_student (Sid, lname, fname, Bid, Picture) VALUES (?, ?, 'F', 1, ?)",
            {sid, lname, picture});
}

}  // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name without that ending. A new test must be declared here to
// run, wherever its body stands. Tests that need records make their own TestDatabase, so none
// relies on rows left by another.
class TestDataAccess : public QObject {
    Q_OBJECT
private slots:
    void schemaHasTablesColumnsAndLevels();
    void namesMatchInAnyLetterCase();
    void numberColumnsRefuseText();
    void photoBytesComeBackWhole();
    void deleteWithDependantsSucceeds();
    void query1YieldsGradeRows();
    void numbersShowAsTyped_data();
    void numbersShowAsTyped();
    void typedKeys_data();
    void typedKeys();

    void cursorFindAddEditDelete();
    void badKeyIsRefusedAndChangesNothing_data();
    void badKeyIsRefusedAndChangesNothing();
    void failedUpdateAbandonsThePendingRow();
    void editOfAVanishedRowIsReported();
    void writeThatChangesNothingIsReported_data();
    void writeThatChangesNothingIsReported();
    void newRowAndChangedKeyStayCurrent();
    void lookUpReadsAPhotoOnlyWhenAsked();
    void requerySeesOtherWrites();

    void gridSourceTableAndQuery();
    void gridSourceFetchesOnlyItsColumns();
    void gridSourceMissingQueryIsAStoreError();
    void gridSourceKeepsEveryValueExactly();
    void gridSourceWholeTableShownAgain();

    void missingDatabaseCreatesNoFile();
    void fileThatIsNoDatabaseIsAStoreError();

    void recordsPlaceFollowsTheProgramFolder_data();
    void recordsPlaceFollowsTheProgramFolder();
    void confOfCommentsOnlyLeavesTheRecordsInTheFile();
};

void TestDataAccess::schemaHasTablesColumnsAndLevels()
{
    TestDatabase db;
    if (TestDatabase::onServer()) QSKIP("the file's own schema (the server's: tst_server_tool)");
    // The lists are compared as a whole, so the order and letter case of the columns count as well
    // as their presence. Inserts in this program that name no columns, such as INSERT INTO Tbl_no
    // VALUES (1, 10, 15), depend on that order.
    const QHash<QString, QStringList> tables = {
        {"Tbl_base", {"Bid", "basename"}},
        {"Tbl_lessen", {"Cid", "booknam", "Bid", "vahed"}},
        {"Tbl_techer", {"Tid", "name", "madrak", "tel", "cid", "addres"}},
        {"Tbl_student",
         {"Sid", "lname", "fname", "fader", "brithdate", "code", "jabfader", "telfader", "telhome", "adres", "Bid",
          "vdate", "Picture"}},
        {"Tbl_select", {"Sid", "Cid", "Tid"}},
        {"Tbl_no", {"Sid", "Cid", "No"}},
    };
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        data::Statement q("SELECT name FROM pragma_table_info(?)", {it.key()});
        QStringList columns;
        while (q.next()) columns << q.cell(0).text();
        QCOMPARE(columns, it.value());
        // Looks for the keyword in the stored CREATE TABLE text. Without STRICT, SQLite would keep
        // a text such as 'abc' in a number column as it is, and the refusals that
        // numberColumnsRefuseText expects from the engine would not come.
        QVERIFY2(db.scalar("SELECT sql FROM sqlite_master WHERE name = ?", {it.key()}).toString().contains("STRICT"),
                 qPrintable(it.key()));
    }
    QCOMPARE(db.count("Tbl_base"), 12);
    QCOMPARE(db.scalar("SELECT basename FROM Tbl_base WHERE Bid = 12").toString(), QStringLiteral("دوازدهم"));
    // Standard Persian letters: no Arabic yeh or kaf in the grade levels.
    QCOMPARE(db.count("Tbl_base", "basename LIKE '%' || char(0x64A) || '%' OR basename LIKE '%' || char(0x643) || '%'"),
             0);
    // In this mode SQLite removes its rollback journal after each transaction, so between writes
    // the records are one single file. WAL mode would set further files beside it.
    QCOMPARE(db.scalar("PRAGMA journal_mode").toString(), QStringLiteral("delete"));
}

void TestDataAccess::namesMatchInAnyLetterCase()
{
    TestDatabase db;
    // The table is created as Tbl_techer, and its columns as Tid, name and cid; the spellings here
    // differ on purpose. The check below reads the row back under the created names.
    RecordCursor teachers("Tbl_Techer");
    teachers.addNew();
    teachers.setField("TID", "7");
    teachers.setField("Name", QStringLiteral("مریم"));
    teachers.setField("CID", "3");
    teachers.update();
    QCOMPARE(db.scalar("SELECT name FROM Tbl_techer WHERE Tid = 7").toString(), QStringLiteral("مریم"));

    addStudent(db, 5, "A");
    RecordCursor students("Tbl_Student");
    // The key's name goes through the same matching as the field names, here "sid" for Sid.
    QVERIFY(students.findFirst({{"sid", 5}}));
    QCOMPARE(students.fieldText("LNAME"), QStringLiteral("A"));
    QVERIFY(students.field("picture").isNull());
}

void TestDataAccess::numberColumnsRefuseText()
{
    TestDatabase db;
    // The engine itself refuses text in a number column, whatever slips past the program.
    for (const char* sql : {"INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (1, 'x', 'abc', 2)",
                            "INSERT INTO Tbl_no (Sid, Cid, No) VALUES (1, 1, 'twenty')"})
        QVERIFY_THROWS_EXCEPTION(StoreError, data::Statement(sql).run());
    // Both statements went to the engine without a cursor, one with a bad level and one with a bad
    // grade.
    QCOMPARE(db.count("Tbl_lessen"), 0);

    // The cursor refuses earlier than the engine does: setField itself throws, before any update()
    // is sent.
    RecordCursor courses("Tbl_lessen");
    courses.addNew();
    courses.setField("Cid", "1");
    try {
        courses.setField("vahed", "دو");
        // QFAIL records the failure and returns from the test. It throws no StoreError, so the
        // catch below cannot take a wrongly accepted value for the expected refusal.
        QFAIL("text in vahed was accepted");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::NotANumber);
        // The message names the field by its Persian label and not by the column name vahed,
        // because it is meant for the person at the window.
        QVERIFY(e.message().contains(QStringLiteral("تعداد واحد")));
    }
    // The pending row still holds Cid 1 after the refused field. Dropping it here ends the
    // addNew() without a write.
    courses.cancelUpdate();
    QCOMPARE(db.count("Tbl_lessen"), 0);
}

void TestDataAccess::photoBytesComeBackWhole()
{
    TestDatabase db;
    QByteArray bytes;
    // 7 and 256 have no common factor, so any 256 steps in a row give each byte value once: 0, 7,
    // 14 and so on, wrapping past 255. 70,000 bytes make 273 such rounds and 112 bytes more.
    for (int i = 0; i < 70000; ++i) bytes.append(char(i * 7 % 256));  // every byte value, NULs included
    RecordCursor students("Tbl_student");
    students.addNew();
    students.setField("Sid", "1");
    // Two pieces of 1,000 and 69,000 bytes. The second call must add to the first and not replace
    // it, or only the tail would be stored.
    students.appendChunk("Picture", bytes.left(1000));
    students.appendChunk("Picture", bytes.mid(1000));
    students.update();
    students.addNew();
    students.setField("Sid", "2");
    // An invalid QVariant must arrive as a Null and not as an empty photo. The last check of this
    // test asks the database itself, since an empty blob IS NULL gives false.
    students.setField("Picture", QVariant());
    students.update();

    // A second cursor reads the bytes from the database, so nothing the first one still holds from
    // its pending row can stand in for them.
    RecordCursor again("Tbl_student");
    QVERIFY(again.findFirst({{"Sid", 1}}));
    QCOMPARE(again.field("Picture").toByteArray(), bytes);
    QVERIFY(again.findFirst({{"Sid", 2}}));
    QVERIFY(again.field("Picture").isNull());
    QVERIFY(db.scalar("SELECT Picture IS NULL FROM Tbl_student WHERE Sid = 2").toBool());
}

void TestDataAccess::deleteWithDependantsSucceeds()
{
    TestDatabase db;
    // Course 10 is referred to from three tables: by its teacher, by a selection and by a grade.
    // None of these may block the delete, and none may be deleted along with the course.
    db.exec("INSERT INTO Tbl_lessen VALUES (10, 'ریاضی', 1, 3)");
    db.exec("INSERT INTO Tbl_techer VALUES (101, 'T', 'ليسانس', '', 10, '')");
    addStudent(db, 1, "A");
    db.exec("INSERT INTO Tbl_select VALUES (1, 10, 101)");
    db.exec("INSERT INTO Tbl_no VALUES (1, 10, 18.5)");

    RecordCursor courses("Tbl_lessen");
    QVERIFY(courses.findFirst({{"Cid", "10"}}));
    courses.deleteRow();
    // The deleted course was the only one, so the cursor is left on no row.
    QVERIFY(courses.eof());
    QCOMPARE(db.count("Tbl_lessen"), 0);
    QCOMPARE(db.count("Tbl_techer", "cid = 10"), 1);
    QCOMPARE(db.count("Tbl_select", "Cid = 10"), 1);
    QCOMPARE(db.count("Tbl_no", "Cid = 10"), 1);

    RecordCursor students("Tbl_student");
    QVERIFY(students.findFirst({{"Sid", "1"}}));
    students.deleteRow();
    // The grade outlives its student as well, so Tbl_no can hold a Sid and a Cid that no longer
    // exist elsewhere.
    QCOMPARE(db.count("Tbl_no"), 1);
}

void TestDataAccess::query1YieldsGradeRows()
{
    TestDatabase db;
    // Student 2 and course 11 are inserted ahead of student 1 and course 10, so the order checked
    // below cannot come from the order of the inserts.
    db.exec("INSERT INTO Tbl_lessen VALUES (10, 'ریاضی', 1, 3), (11, 'علوم', 1, 2)");
    db.exec("INSERT INTO Tbl_student (Sid, lname, fname, fader, Bid) VALUES (2, 'B', 'BB', 'PB', 1), "
            "(1, 'A', 'AA', 'PA', 2)");
    db.exec("INSERT INTO Tbl_no VALUES (2, 11, 0), (1, 10, 15), (2, 10, 18.5)");
    data::GridSource q1;
    q1.setRecordSource("SELECT * FROM Query1");
    q1.refresh();
    // columnIndex gives -1 for a column the result lacks; the failing name is printed.
    for (const char* c : {"lname", "fname", "fader", "basename", "booknam", "vahed", "No", "Sid"})
        QVERIFY2(q1.columnIndex(c) >= 0, c);
    QCOMPARE(q1.recordCount(), 3);
    // Grouped by student, a grade of 0 included.
    QCOMPARE(q1.value(0, "lname").toString(), QStringLiteral("A"));
    // Student 1 has Bid 2, so this text shows that the view takes the level's name from Tbl_base.
    QCOMPARE(q1.value(0, "basename").toString(), QStringLiteral("دوم ابتدایی"));
    // Rows 1 and 2 belong to student 2: 18.5 in course 10, then 0 in course 11.
    QCOMPARE(data::displayText(q1.value(1, "No")), QStringLiteral("18.5"));
    QCOMPARE(data::displayText(q1.value(2, "No")), QStringLiteral("0"));
    // Only course 11 has 2 units, which ties the grade of 0 to its own course.
    QCOMPARE(data::displayText(q1.value(2, "vahed")), QStringLiteral("2"));
}

void TestDataAccess::numbersShowAsTyped_data()
{
    // The rules are: a real without a fraction shows none (15.0 as 15), a Null shows as an empty
    // text, and a text keeps its blanks. Trimming belongs to reading a key and not to showing a
    // value.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole real") << QVariant(15.0) << "15";
    QTest::newRow("half") << QVariant(18.5) << "18.5";
    QTest::newRow("quarter") << QVariant(19.75) << "19.75";
    QTest::newRow("zero") << QVariant(0.0) << "0";
    QTest::newRow("integer") << QVariant(qint64(101)) << "101";
    QTest::newRow("null") << QVariant() << "";
    QTest::newRow("text") << QVariant(QStringLiteral(" متن ")) << " متن ";
}

void TestDataAccess::numbersShowAsTyped()
{
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QCOMPARE(data::displayText(value), shown);
}

void TestDataAccess::typedKeys_data()
{
    // Rows with ok false carry 0 as their key. It is only a filler, since toKey has to throw
    // before any number comes back.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("key");
    QTest::newRow("plain") << "12" << true << qint64(12);
    QTest::newRow("blanks around") << "  12 " << true << qint64(12);
    // Persian digits typed on a Persian keyboard give the same number as Latin ones.
    QTest::newRow("Persian digits") << QStringLiteral("۱۲") << true << qint64(12);
    QTest::newRow("letters after") << "12abc" << false << qint64(0);
    QTest::newRow("sql") << "1 or 1=1" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("spaces only") << "   " << false << qint64(0);
    // A fraction is refused and not rounded, since rounding 1.5 would lead to some other person's
    // record.
    QTest::newRow("fraction") << "1.5" << false << qint64(0);
    // Twenty digits, while the largest 64-bit key, 9223372036854775807, has nineteen. The overflow
    // must be refused and not wrapped or cut off.
    QTest::newRow("too long") << "99999999999999999999" << false << qint64(0);
}

void TestDataAccess::typedKeys()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, key);
    try {
        QCOMPARE(data::toKey(text, "Sid"), key);
        // Needed for the refused rows: if toKey gave 0 for an empty text, the comparison with the
        // filler key 0 would pass, and this line would still fail the test.
        QVERIFY(ok);
    } catch (const StoreError& e) {
        // A good key that was refused lands here and fails with the typed text printed.
        QVERIFY2(!ok, qPrintable(text));
        QCOMPARE(e.kind(), StoreError::Kind::NotANumber);
        QVERIFY(e.message().contains(QStringLiteral("کد دانش‌آموز")));
    }
}

void TestDataAccess::cursorFindAddEditDelete()
{
    TestDatabase db;
    RecordCursor courses("Tbl_lessen");
    QVERIFY(courses.eof());
    // A key that is well formed but absent is no error: findFirst returns false and noMatch() is
    // set. Only a malformed key throws.
    QVERIFY(!courses.findFirst({{"Cid", "10"}}));
    QVERIFY(courses.noMatch());

    courses.addNew();
    // The blanks are typed on purpose; the look-up below finds the row as 10.
    courses.setField("Cid", " 10 ");
    courses.setField("booknam", QStringLiteral("ریاضی"));
    courses.setField("Bid", "1");
    courses.setField("vahed", "2.5");
    courses.update();
    QCOMPARE(courses.recordCount(), 1);
    QVERIFY(courses.findFirst({{"Cid", "10"}}));
    QVERIFY(!courses.noMatch());
    QCOMPARE(courses.fieldText("vahed"), QStringLiteral("2.5"));
    QCOMPARE(courses.field("Cid").toLongLong(), 10);

    // edit() works on the row that findFirst made current. The fields are gathered until update()
    // writes them, and the cursor stays on the row, so it can be read and deleted afterwards
    // without another look-up.
    courses.edit();
    courses.setField("booknam", QStringLiteral("هندسه"));
    courses.setField("vahed", "3");
    courses.update();
    QCOMPARE(db.scalar("SELECT booknam FROM Tbl_lessen").toString(), QStringLiteral("هندسه"));
    // The same column held 2.5 before. The whole number is equal to 3.0 in the store and is still
    // shown as 3.
    QCOMPARE(db.scalar("SELECT vahed FROM Tbl_lessen"), QVariant(3.0));
    QCOMPARE(courses.fieldText("vahed"), QStringLiteral("3"));

    courses.deleteRow();
    QCOMPARE(db.count("Tbl_lessen"), 0);
    QVERIFY(!courses.findFirst({{"Cid", 10}}));
    // By now the cursor has searched, added, changed and deleted. None of these may leave a read
    // open on the shared connection, because an open read can hold a lock on the file.
    QCOMPARE(busyStatements(), 0);
}

void TestDataAccess::badKeyIsRefusedAndChangesNothing_data()
{
    // Each text would do harm if taken loosely: read up to the first letter, 12abc is student 12;
    // pasted into a condition, the second would match every row and the third would end the
    // statement and start another.
    QTest::addColumn<QString>("typed");
    QTest::newRow("letters") << "12abc";
    QTest::newRow("always true") << "1 or 1=1";
    QTest::newRow("drop table") << "'; drop table Tbl_student; --";
}

void TestDataAccess::badKeyIsRefusedAndChangesNothing()
{
    QFETCH(QString, typed);
    TestDatabase db;
    // Student 12 exists so that a lenient reading of 12abc would find a row instead of failing by
    // luck.
    addStudent(db, 12, "A");
    addStudent(db, 13, "B");

    RecordCursor students("Tbl_student");
    // The key is checked at three entrances: the look-up, the field of a new row and the parameter
    // of a grid source. The third throws from setRecordSource, before any refresh.
    QVERIFY_THROWS_EXCEPTION(StoreError, students.findFirst({{"Sid", typed}}));
    students.addNew();
    QVERIFY_THROWS_EXCEPTION(StoreError, students.setField("Sid", typed));
    // Ends the addNew() above, whose Sid was refused.
    students.cancelUpdate();
    data::GridSource one;
    QVERIFY_THROWS_EXCEPTION(StoreError, one.setRecordSource("SELECT * FROM Tbl_student WHERE Sid = ?", {typed}));

    QCOMPARE(db.count("Tbl_student"), 2);
    QVERIFY(db.scalar("SELECT count(*) FROM Tbl_student").isValid());  // the table is still there
}

void TestDataAccess::failedUpdateAbandonsThePendingRow()
{
    TestDatabase db;
    addStudent(db, 1, QStringLiteral("اول"));
    RecordCursor students("Tbl_student");
    // The cursor takes the repeated number without complaint; the clash shows only when update()
    // sends the row to the store, as the kind Duplicate.
    students.addNew();
    students.setField("Sid", "1");
    students.setField("lname", QStringLiteral("دوم"));
    try {
        students.update();
        QFAIL("a second student 1 was stored");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::Duplicate);
    }
    QCOMPARE(db.count("Tbl_student"), 1);
    QCOMPARE(db.scalar("SELECT lname FROM Tbl_student").toString(), QStringLiteral("اول"));
    // The pending row is gone: the next write starts afresh.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, students.update());
    // A failed update() leaves the cursor usable, but the caller has to begin again with addNew()
    // and set every field anew.
    students.addNew();
    students.setField("Sid", "2");
    students.update();
    QCOMPARE(db.count("Tbl_student"), 2);
    // Only Sid was set this time. A Null name shows that the text from the failed row did not slip
    // into this one.
    QVERIFY(db.scalar("SELECT lname IS NULL FROM Tbl_student WHERE Sid = 2").toBool());
}

void TestDataAccess::editOfAVanishedRowIsReported()
{
    TestDatabase db;
    db.exec("INSERT INTO Tbl_no VALUES (1, 10, 12), (1, 11, 13)");
    RecordCursor grades("Tbl_no");
    // A grade is found by student and course together, as neither alone is unique in Tbl_no.
    QVERIFY(grades.findFirst({{"Sid", 1}, {"Cid", 10}}));
    // The row goes away after the look-up, through the program's own connection. Neither edit()
    // nor setField() notices; the error comes from update().
    db.exec("DELETE FROM Tbl_no WHERE Cid = 10");
    grades.edit();
    grades.setField("No", "20");
    QVERIFY_THROWS_EXCEPTION(StoreError, grades.update());
    QCOMPARE(db.count("Tbl_no"), 1);
    // The grade that is left is the 13 of course 11, so the 20 was not written to the same
    // student's other row.
    QCOMPARE(db.scalar("SELECT No FROM Tbl_no"), QVariant(13.0));
}

// Another program (its own connection to the file) removes the row or moves its key between
// the look-up and the write: the write finds nothing to change, and says so.
void TestDataAccess::writeThatChangesNothingIsReported_data()
{
    // The column meanwhile holds the SQL that the other connection runs, and deleting chooses
    // whether the cursor then deletes or edits.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("deleting");
    QTest::newRow("grade deleted, edit") << "Tbl_no"
                                         << "DELETE FROM Tbl_no WHERE Sid = 1 AND Cid = 10" << false;
    QTest::newRow("grade deleted, delete") << "Tbl_no"
                                           << "DELETE FROM Tbl_no WHERE Sid = 1 AND Cid = 10" << true;
    // The student still exists, now as number 9. The cursor looks for number 1 and must not follow
    // the row or write to it.
    QTest::newRow("student renumbered, edit") << "Tbl_student"
                                              << "UPDATE Tbl_student SET Sid = 9 WHERE Sid = 1" << false;
    QTest::newRow("student deleted, delete") << "Tbl_student"
                                             << "DELETE FROM Tbl_student WHERE Sid = 1" << true;
    QTest::newRow("selection deleted, edit") << "Tbl_select"
                                             << "DELETE FROM Tbl_select WHERE Cid = 10" << false;
}

void TestDataAccess::writeThatChangesNothingIsReported()
{
    QFETCH(QString, table);
    QFETCH(QString, meanwhile);
    QFETCH(bool, deleting);
    TestDatabase db;
    addStudent(db, 1, "A");
    // Each table gets a second row, for course 11, that shares the student's number. A write
    // matching on Sid alone would hit it and show up in the comparison at the end.
    db.exec("INSERT INTO Tbl_no VALUES (1, 10, 12), (1, 11, 13)");
    db.exec("INSERT INTO Tbl_select VALUES (1, 10, 5), (1, 11, 6)");

    RecordCursor cursor(table);
    // Students are found by their number alone, grades and selections by student and course.
    QVERIFY(table == "Tbl_student" ? cursor.findFirst({{"Sid", 1}}) : cursor.findFirst({{"Sid", 1}, {"Cid", 10}}));
    {
        // The inner block closes this connection before the cursor writes, so the write fails for
        // lack of a row and not because the file is locked.
        std::unique_ptr<data::Connection> other = db.otherConnection();
        data::Statement(*other, meanwhile).run();
    }
    // Taken after the other program's change, so a difference at the end can only come from the
    // cursor.
    const QStringList before = rowsOf({"Tbl_student", "Tbl_no", "Tbl_select"});
    try {
        if (deleting) {
            cursor.deleteRow();
        } else {
            cursor.edit();
            // One field that is not part of the key for each table; "7" is valid as a name, a
            // grade and a teacher's number, so the value itself cannot cause the refusal.
            cursor.setField(table == "Tbl_student" ? "lname" : table == "Tbl_no" ? "No" : "Tid", "7");
            cursor.update();
        }
        QFAIL("a write that changed nothing was reported as done");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::NothingChanged);
        QCOMPARE(e.message(), data::messages::rowDeletedMeanwhile());
    }
    // After the failed write the cursor stands on no row, so a caller cannot repeat the write on a
    // row that is gone without looking it up again.
    QVERIFY(cursor.eof());
    QCOMPARE(rowsOf({"Tbl_student", "Tbl_no", "Tbl_select"}), before);
    QCOMPARE(busyStatements(), 0);
}

void TestDataAccess::newRowAndChangedKeyStayCurrent()
{
    TestDatabase db;
    // A table addressed by the engine's row number: the new row is the current one.
    RecordCursor selections("Tbl_select");
    selections.addNew();
    selections.setField("Sid", "4");
    selections.setField("Cid", "10");
    selections.setField("Tid", "101");
    selections.update();
    // No findFirst comes between update() and this read: the cursor must stand on the row it has
    // just added, and the edit below starts from there.
    QCOMPARE(selections.fieldText("Tid"), QStringLiteral("101"));
    selections.edit();
    selections.setField("Tid", "102");
    selections.update();
    QCOMPARE(db.scalar("SELECT Tid FROM Tbl_select WHERE Sid = 4 AND Cid = 10").toInt(), 102);

    // A changed key moves the cursor with the row.
    addStudent(db, 1, "A");
    RecordCursor students("Tbl_student");
    QVERIFY(students.findFirst({{"Sid", 1}}));
    students.edit();
    students.setField("Sid", "8");
    students.update();
    QVERIFY(!students.eof());
    // The key went from 1 to 8. If the cursor still remembered 1, the second edit below would
    // match no row and end in NothingChanged.
    QCOMPARE(students.fieldText("Sid"), QStringLiteral("8"));
    QCOMPARE(students.fieldText("lname"), QStringLiteral("A"));
    students.edit();
    students.setField("lname", "B");
    students.update();
    QCOMPARE(db.scalar("SELECT lname FROM Tbl_student WHERE Sid = 8").toString(), QStringLiteral("B"));
}

void TestDataAccess::lookUpReadsAPhotoOnlyWhenAsked()
{
    TestDatabase db;
    if (TestDatabase::onServer()) QSKIP("watches the file's engine run its statements");
    const QByteArray photo(200 * 1024, 'p');
    addStudent(db, 1, "A", photo);
    addStudent(db, 2, "B", photo);
    // Every statement the engine runs, as it runs it.
    QStringList statements;
    // The lambda captures nothing, since SQLite takes a plain C function. The list therefore comes
    // in as the context pointer given at registration, and for this kind of event the third
    // argument is the statement about to run. sqlite3_sql gives its text with the placeholders
    // still in it.
    auto trace = [](unsigned, void* list, void* stmt, void*) -> int {
        static_cast<QStringList*>(list)->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))));
        return 0;
    };
    // Switched on before the cursor is opened, so the statements of the opening are watched as
    // well as those of the look-up.
    sqlite3_trace_v2(data::Database::handle(), SQLITE_TRACE_STMT, trace, &statements);
    RecordCursor students("Tbl_student");
    QVERIFY(students.findFirst({{"Sid", 2}}));
    QCOMPARE(students.fieldText("lname"), QStringLiteral("B"));
    // Worked out before the photo is asked for below, because that read is expected to name the
    // column.
    const bool photoRead = std::any_of(statements.begin(), statements.end(),
                                       [](const QString& s) { return s.contains("Picture", Qt::CaseInsensitive); });
    QVERIFY2(!photoRead, qPrintable(statements.join('\n')));
    QCOMPARE(students.field("Picture").toByteArray(), photo);
    // An edit that does not touch the photo keeps it.
    students.edit();
    students.setField("lname", "C");
    // Reading a field during an edit gives the stored value if the edit has not set that field.
    QCOMPARE(students.field("Picture").toByteArray().size(), photo.size());
    students.update();
    // The callback writes into the local list, so it must be taken off before the list goes out of
    // scope.
    sqlite3_trace_v2(data::Database::handle(), 0, nullptr, nullptr);
    QCOMPARE(db.scalar("SELECT length(Picture) FROM Tbl_student WHERE Sid = 2").toInt(), photo.size());
}

void TestDataAccess::requerySeesOtherWrites()
{
    TestDatabase db;
    addStudent(db, 1, "A");
    RecordCursor students("Tbl_student");
    QVERIFY(students.findFirst({{"Sid", 1}}));
    // The cursor has already found the row. Only requery() obliges it to read again and show the
    // new name.
    db.exec("UPDATE Tbl_student SET lname = 'Z' WHERE Sid = 1");
    students.requery();
    QCOMPARE(students.fieldText("lname"), QStringLiteral("Z"));
    students.close();
    QVERIFY(!students.isOpen());
}

void TestDataAccess::gridSourceTableAndQuery()
{
    TestDatabase db;
    db.exec("INSERT INTO Tbl_lessen VALUES (10, 'ریاضی', 1, 3), (11, 'علوم', 2, 2), (12, 'ادبیات', 1, 1.5)");
    data::GridSource all;
    // The missing blank after the star is deliberate: the source must accept this spelling as
    // well.
    all.setRecordSource("select *from Tbl_lessen");
    all.refresh();
    QCOMPARE(all.recordCount(), 3);
    // A refresh that brings rows makes the first one current; with no rows the current row is -1,
    // as the empty table below shows.
    QCOMPARE(all.currentRow(), 0);
    all.setCurrentRow(2);
    // Row 2 is course 12, the one with 1.5 units. Here too the field's name matches in any letter
    // case.
    QCOMPARE(all.fieldText("VAHED"), QStringLiteral("1.5"));
    // refresh() has read all rows by the time it returns, so moving between them needs no open
    // statement.
    QCOMPARE(busyStatements(), 0);

    data::GridSource level;
    level.setRecordSource("SELECT * FROM Tbl_lessen WHERE Bid = ? ORDER BY Cid", {"1"});
    level.refresh();
    // Courses 10 and 12 are of level 1; course 11 is of level 2. The parameter is the text "1", as
    // a window would pass it.
    QCOMPARE(level.recordCount(), 2);
    QCOMPARE(level.fieldText("booknam"), QStringLiteral("ریاضی"));

    // A write elsewhere shows after the next refresh.
    db.exec("INSERT INTO Tbl_lessen VALUES (13, 'ورزش', 1, 1)");
    level.refresh();
    QCOMPARE(level.recordCount(), 3);

    data::GridSource empty;
    empty.setRecordSource("Tbl_techer");
    empty.refresh();
    QCOMPARE(empty.recordCount(), 0);
    QCOMPARE(empty.currentRow(), -1);
    // Reading a field without a current row gives a Null and does not throw.
    QVERIFY(empty.field("name").isNull());
}

void TestDataAccess::gridSourceFetchesOnlyItsColumns()
{
    TestDatabase db;
    addStudent(db, 1, "A", QByteArray(5000, 'x'));
    data::GridSource students;
    students.setRecordSource("Tbl_student");
    // Set before refresh(), because it decides which columns are fetched. The photo of 5,000 bytes
    // is then not part of the list at all.
    students.requireFields({"Sid", "lname"});
    students.refresh();
    QCOMPARE(students.columns(), QStringList({"Sid", "lname"}));
    QCOMPARE(students.columnIndex("Picture"), -1);

    data::GridSource query;
    // The narrowing holds for a query with a condition too: Sid selects the row and yet is not
    // among the columns that come back.
    query.setRecordSource("SELECT * FROM Tbl_student WHERE Sid = ?", {1});
    query.requireFields({"fname"});
    query.refresh();
    QCOMPARE(query.columns(), QStringList({"fname"}));
    QCOMPARE(query.fieldText("fname"), QStringLiteral("F"));
}

void TestDataAccess::gridSourceMissingQueryIsAStoreError()
{
    TestDatabase db;
    db.exec("INSERT INTO Tbl_lessen VALUES (10, 'ریاضی', 1, 3)");
    data::GridSource q;
    q.setRecordSource("Tbl_lessen");
    q.refresh();
    db.execAsOwner("DROP VIEW Query1");  // on a server the clerks may not
    // Naming a missing view raises nothing yet; the store is asked only at refresh(), which is why
    // this line stands outside the try.
    q.setRecordSource("SELECT * FROM Query1");
    try {
        q.refresh();
        QFAIL("a missing Query1 was read");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::NoSuchTable);
    }
    QCOMPARE(q.recordCount(), 1);  // the earlier rows stay
}

// The rows a list holds come back exactly as the engine gave them, whatever their type and size.
void TestDataAccess::gridSourceKeepsEveryValueExactly()
{
    TestDatabase db;
    // Numbers at their extremes; texts of 0, 30, 31 and 400 bytes (the last needs a two-byte
    // length); bytes with NULs and of 70,000 bytes; and Nulls among them.
    const QString long400 = QString(QStringLiteral("ک")).repeated(200);
    // Each entry is Sid, lname, adres, Picture, Bid. The numbers 127 and 128 lie on either side of
    // what one signed byte can hold, and the last two entries are the ends of the 64-bit range.
    // Bid also chooses the course joined below, so each student brings a different real number
    // with it.
    const QList<QVariantList> students = {
        {qint64(0), QString(), QString(30, 'x'), QByteArray("\0\xff\0", 3), 1},
        {qint64(-1), QStringLiteral(""), QString(31, 'y'), QByteArray(70000, 'z'), 2},
        {qint64(127), long400, QStringLiteral("ب"), QVariant(QMetaType(QMetaType::QByteArray)), 3},
        {qint64(128), QStringLiteral("a"), QString(), QByteArray("b"), QVariant(QMetaType(QMetaType::LongLong))},
        {std::numeric_limits<qint64>::max(), QStringLiteral("m"), long400, QByteArray(1, 'c'), 4},
        {std::numeric_limits<qint64>::min(), QStringLiteral("n"), QStringLiteral(" "), QByteArray(200, 'd'), 5},
    };
    for (const QVariantList& s : students)
        db.exec("INSERT INTO Tbl_student (Sid, lname, adres, Picture, Bid) VALUES (?, ?, ?, ?, ?)", s);
    db.exec("INSERT INTO Tbl_lessen (Cid, booknam, vahed) VALUES (1, 'a', 18.5), (2, 'b', -0.25), (3, 'c', 1e300), "
            "(4, 'd', 2.0), (5, 'e', NULL)");
    // The left join adds Nulls of two origins: the student with no Bid matches no course, and
    // course 5 matches but has a Null vahed. Sorting by Sid lets the two reads be compared row by
    // row.
    const QString sql = "SELECT s.Sid, s.lname, s.adres, s.Picture, s.Bid, l.vahed, l.booknam FROM Tbl_student s "
                        "LEFT JOIN Tbl_lessen l ON l.Cid = s.Bid ORDER BY s.Sid";
    data::GridSource list;
    list.setRecordSource(sql);
    list.refresh();
    QCOMPARE(list.recordCount(), students.size());
    // The engine's own answer to the same query is the yardstick, stepped in time with the stored
    // rows.
    data::Statement direct(sql);
    for (int row = 0; row < students.size(); ++row) {
        QVERIFY(direct.next());
        for (int c = 0; c < direct.columnCount(); ++c) {
            const QVariant expected = direct.value(c);
            const QVariant stored = list.value(row, c);
            // Equality alone is not enough: QVariant compares numbers across types, so an integer
            // 2 would pass for a real 2.0. The type and the Null state are therefore compared as
            // well.
            QVERIFY2(stored == expected && stored.typeId() == expected.typeId() && stored.isNull() == expected.isNull(),
                     qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(c)));
            QCOMPARE(list.text(row, c), data::displayText(expected));
        }
    }
    // The longest cells of each column, picked from the stored sizes alone, are the longest
    // texts shown (a blob shows none); longest first; a column beyond the row picks none.
    const QList<int> columns = {0, 1, 2, 3, 4, 5, 6, 9};
    // One list of row numbers for each requested column, in the order requested, with at most
    // three rows in each.
    const std::vector<std::vector<int>> longest = list.longestRows(columns, 3);
    QCOMPARE(longest.size(), size_t(columns.size()));
    for (int k = 0; k < columns.size(); ++k) {
        const int c = columns[k];
        int widest = 0;
        for (int row = 0; row < list.recordCount(); ++row) widest = qMax(widest, int(list.text(row, c).size()));
        const std::vector<int>& picked = longest[size_t(k)];
        // Nothing may be picked exactly when the widest text is empty, as for the photos in column
        // 3 and for column 9, which does not exist.
        QVERIFY2(picked.size() <= 3 && (widest == 0) == picked.empty(), qPrintable(QStringLiteral("column %1").arg(c)));
        for (size_t i = 0; i < picked.size(); ++i) {
            const int length = int(list.text(picked[i], c).size());
            // The first pick must reach the full width, and each later one may be no longer than
            // the one before. Which of several equally long rows is picked is left open here.
            QVERIFY2(
                i == 0 ? length == widest : length <= list.text(picked[i - 1], c).size(),
                qPrintable(QStringLiteral("column %1: row %2 of %3 characters").arg(c).arg(picked[i]).arg(length)));
        }
    }
    // Positions outside the list give a Null and do not throw: a row past the end, a column past
    // the seventh, and a row before the first.
    QVERIFY(list.value(int(students.size()), 0).isNull());
    QVERIFY(list.value(0, 7).isNull());
    QVERIFY(list.text(-1, 0).isNull());
}

void TestDataAccess::missingDatabaseCreatesNoFile()
{
    if (TestDatabase::onServer()) QSKIP("the file (a server out of reach: tst_server_engine)");
    QTemporaryDir folder;
    // The folder is empty, without even a data folder in it.
    data::Database::setProgramFolder(folder.path());
    try {
        data::Database::shared();
        QFAIL("a missing database was opened");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::Missing);
        QVERIFY(e.message().contains(QStringLiteral("بانک اطلاعات")));
    }
    QVERIFY_THROWS_EXCEPTION(StoreError, RecordCursor("Tbl_student"));
    // SQLite creates a missing file by default when it opens one. An empty records file made that
    // way would look like a school without students, so nothing at all may appear in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // Also with the data folder present but no file in it.
    QDir(folder.path()).mkpath("data");
    QVERIFY_THROWS_EXCEPTION(StoreError, data::Database::handle());
    QVERIFY(!QFile::exists(folder.filePath("data/DataBase.mdb")));
    // The program folder is a static setting that outlives this test, while the temporary folder
    // is deleted on return, so the setting must not go on naming it.
    data::Database::setProgramFolder(QString());
}

void TestDataAccess::fileThatIsNoDatabaseIsAStoreError()
{
    if (TestDatabase::onServer()) QSKIP("the file");
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("data");
    QFile text(folder.filePath("data/DataBase.mdb"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // The content is 33 bytes repeated 200 times, 6,600 in all. The file must not be empty,
    // because SQLite takes an empty file for a new database.
    text.write(QByteArray("this is a letter, not a database\n").repeated(200));
    text.close();
    data::Database::setProgramFolder(folder.path());
    try {
        // SQLite does not look at the content when it opens a file, only at the first access. The
        // error is nevertheless expected from shared() itself, before any window has asked for a
        // row.
        data::Database::shared();
        QFAIL("a letter was opened as the database");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::Damaged);
        QCOMPARE(e.message(), data::messages::databaseDamaged(data::Database::databasePath()));
    }
    // The failed opening leaves no half-open connection behind for the next caller to use.
    QVERIFY(!data::Database::isOpen());
    data::Database::setProgramFolder(QString());
}

namespace {

QStringList textsOf(const data::GridSource& g)
{
    // Builds the rows as they are shown, in list order, so comparing two results checks the order
    // as well as the contents. A Null and an empty text look alike here.
    QStringList rows;
    for (int r = 0; r < g.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < g.columns().size(); ++c) cells << g.text(r, c);
        rows << cells.join('|');
    }
    return rows;
}

// A fresh read of the students' list: the yardstick of a list shown again.
std::unique_ptr<data::GridSource> freshList()
{
    // The same three columns in the same order as the list under test, so that texts and column
    // numbers can be compared directly.
    auto g = std::make_unique<data::GridSource>();
    g->setRecordSource("Tbl_student");
    g->requireFields({"Sid", "lname", "fname"});
    g->refresh();
    return g;
}

}  // namespace

void TestDataAccess::gridSourceWholeTableShownAgain()
{
    TestDatabase db;
    // Numbers far apart (the file reads such a table in ranges side by side) and one below
    // zero, with the longest names in the middle ranges.
    for (int sid : {-3, 1, 60000, 60001, 130000, 200000, 260000, 330000})
        addStudent(db, sid, QString(sid % 7 + 1, QChar(0x0628)) + QString::number(sid));
    data::GridSource list;
    list.setRecordSource("select * from Tbl_student");
    list.requireFields({"Sid", "lname", "fname"});
    list.refresh();
    QCOMPARE(list.recordCount(), 8);
    QCOMPARE(textsOf(list), textsOf(*freshList()));
    QCOMPARE(list.text(0, 0), QStringLiteral("-3"));
    QCOMPARE(list.text(7, 0), QStringLiteral("330000"));
    QCOMPARE(busyStatements(), 0);
    // The longest cells, picked while reading, are those a scan of every row finds.
    auto longestByScan = [](const data::GridSource& g, int column, int count) {
        // The lengths are negated so that an ascending sort puts the longest first. The stable
        // sort leaves equal lengths in row order, which makes the lowest row the expected one in a
        // tie.
        std::vector<std::pair<int, int>> all;
        for (int r = 0; r < g.recordCount(); ++r) all.push_back({-int(g.text(r, column).size()), r});
        std::stable_sort(all.begin(), all.end(), [](auto a, auto b) { return a.first < b.first; });
        std::vector<int> rows;
        for (int i = 0; i < count && i < int(all.size()); ++i) rows.push_back(all[size_t(i)].second);
        return rows;
    };
    // Column 1 is the name: sid % 7 + 1 letters followed by the number. Students 260000 and 330000
    // have 7 + 6 = 13 characters, and 60001 has 5 + 5 = 10, as do two students after it. The three
    // longest are therefore rows 6, 7 and 3.
    QCOMPARE(list.longestRows({1}, 3)[0], longestByScan(list, 1, 3));

    // Kept and shown again: without a write in between, as they are.
    const data::GridSource::KeptRows kept = list.keep();
    // The list now goes on to hold a single row; what keep() returned must still have all eight.
    list.setRecordSource("SELECT * FROM Tbl_student WHERE Sid = ?", {"60000"});
    list.refresh();
    QCOMPARE(list.recordCount(), 1);
    const bool file = !TestDatabase::onServer();
    // Only the file's rows can be shown again. On a server showAgain returns false and the caller
    // has to refresh.
    QCOMPARE(list.showAgain(kept, "Tbl_student"), file);
    if (file) QCOMPARE(list.recordCount(), 8);
    // Not for another table, nor for part of one.
    QVERIFY(!list.showAgain(kept, "Tbl_lessen"));
    // Kept rows stand for the whole table, so a source with a condition is refused, whatever rows
    // it would give.
    QVERIFY(!list.showAgain(kept, "SELECT * FROM Tbl_student WHERE Sid > 0"));

    // This program's own edit (a number moved) and delete: only those rows read again.
    if (file) {
        // The stamp has to be taken before the write it is meant to vouch for.
        data::WriteStamp before = data::GridSource::writeStamp();
        db.exec("UPDATE Tbl_student SET Sid = 250000, lname = ? WHERE Sid = 60001", {QString(20, QChar(0x067E))});
        // A moved number counts as two changed keys: 60001, whose row must go, and 250000, whose
        // row must come in between 200000 and 260000. Keys may be given as text or as numbers.
        QVERIFY(list.showAgain(list.keep(), "select *from Tbl_student", {"60001", 250000}, before));
        QCOMPARE(textsOf(list), textsOf(*freshList()));
        // The new name has 20 letters and is now the longest, so the picked rows must be brought
        // up to date along with the texts, not just carried over.
        QCOMPARE(list.longestRows({0, 1}, 3), freshList()->longestRows({0, 1}, 3));
        // Taken anew, so that the single write following it is the delete that the key 130000
        // describes.
        before = data::GridSource::writeStamp();
        db.exec("DELETE FROM Tbl_student WHERE Sid = 130000");
        // Reading the key again finds no row, so the student has to disappear from the list.
        QVERIFY(list.showAgain(list.keep(), "Tbl_student", {130000}, before));
        QCOMPARE(textsOf(list), textsOf(*freshList()));
        // Seven rows are left, so a count of 8 asks for more than there are. Column 2 is F in
        // every row, which makes the whole column one tie.
        for (int count : {1, 3, 8}) QCOMPARE(list.longestRows({1, 2}, count), freshList()->longestRows({1, 2}, count));
        // A stamp taken after the change does not pass for one taken before it.
        db.exec("DELETE FROM Tbl_student WHERE Sid = 1");
        QVERIFY(!list.showAgain(list.keep(), "Tbl_student", {1}, data::GridSource::writeStamp()));
    }

    // Another connection's write: the kept rows are not shown again, changed keys or not.
    list.setRecordSource("Tbl_student");
    list.refresh();
    const data::GridSource::KeptRows current = list.keep();
    // The kept rows and this stamp both come before the other connection's insert.
    const data::WriteStamp before = data::GridSource::writeStamp();
    {
        std::unique_ptr<data::Connection> other = db.otherConnection();
        data::Statement(*other, "INSERT INTO Tbl_student (Sid, lname, fname, Bid) VALUES (7, 'x', 'y', 1)").run();
    }
    QVERIFY(!list.showAgain(current, "Tbl_student"));
    db.exec("DELETE FROM Tbl_student WHERE Sid = 330000");
    // The key and the stamp are right for the program's own delete, but the stamp also precedes
    // student 7, whom the keys do not mention. Showing the rows again would leave that student
    // out.
    QVERIFY(!list.showAgain(current, "Tbl_student", {330000}, before));
    // A refused showAgain leaves the list as it was, so the caller can still refresh it.
    QCOMPARE(list.keep(), current);  // nothing changed
    list.refresh();
    QCOMPARE(textsOf(list), textsOf(*freshList()));
}

// Makes a main() with a QCoreApplication, so the tests need no display. The class with Q_OBJECT is
// declared in a .cpp file, hence the include of its .moc file after it. The slots defined further
// down run all the same, as they are declared in the class.
QTEST_GUILESS_MAIN(TestDataAccess)
#include "tst_data_access.moc"

void TestDataAccess::recordsPlaceFollowsTheProgramFolder_data()
{
    // Each row gives a program folder and what must follow from it: the records folder, the server
    // conf and whether the program counts as installed.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("conf");
    QTest::addColumn<bool>("installed");
#ifdef Q_OS_WIN
    // Installed by the setup program (its marker beside the program): the machine's shared
    // records folder; named with a slash, the same.
    static QTemporaryDir installedFolder;
    // The marker counts by its presence; nothing is written into it. The folder is static because
    // this function returns before the rows are tested, and the marker must still be there then.
    QFile(installedFolder.filePath(QLatin1String(data::kInstalledMarker))).open(QIODevice::WriteOnly);
    const QString shared = QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData")) + "/Vorlan1";
    QTest::newRow("installed") << installedFolder.path() << shared << shared + "/server.conf" << true;
    QTest::newRow("installed, named with a slash")
        << installedFolder.path() + "/" << shared << shared + "/server.conf" << true;
#else
    const QString lib = QString::fromLatin1(data::kDebianProgramFolder);
    QTest::newRow("the package's folder") << lib << "/var/lib/vorlan1"
                                          << "/etc/vorlan1/server.conf" << true;
    QTest::newRow("named with a slash") << lib + "/"
                                        << "/var/lib/vorlan1"
                                        << "/etc/vorlan1/server.conf" << true;
    // The path is cleaned before it is compared: /usr/lib/x/../vorlan1 becomes /usr/lib/vorlan1.
    QTest::newRow("named with ..") << "/usr/lib/x/../vorlan1"
                                   << "/var/lib/vorlan1"
                                   << "/etc/vorlan1/server.conf" << true;
#endif
    // A folder that is not an installed one keeps its records and its conf in its own data folder.
    // It need not exist here, since only paths are worked out.
    QTest::newRow("portable") << "/home/clerk/Vorlan1"
                              << "/home/clerk/Vorlan1/data"
                              << "/home/clerk/Vorlan1/data/server.conf" << false;
    // The package unpacked somewhere else is a portable folder, with its own records.
    QTest::newRow("the package's tree elsewhere") << "/tmp/root/usr/lib/vorlan1"
                                                  << "/tmp/root/usr/lib/vorlan1/data"
                                                  << "/tmp/root/usr/lib/vorlan1/data/server.conf" << false;
    // The name begins with the installed folder's full path, so a test for a mere prefix would
    // wrongly send it to the shared records.
    QTest::newRow("a folder beside it") << "/usr/lib/vorlan10"
                                        << "/usr/lib/vorlan10/data"
                                        << "/usr/lib/vorlan10/data/server.conf" << false;
}

void TestDataAccess::recordsPlaceFollowsTheProgramFolder()
{
    QFETCH(QString, program);
    QFETCH(QString, records);
    QFETCH(QString, conf);
    QFETCH(bool, installed);
    const data::RecordsPlace place = data::recordsPlace(program);
    // Both sides are compared as cleaned paths, so a doubled or trailing slash makes no
    // difference.
    QCOMPARE(QDir::cleanPath(place.folder), records);
    QCOMPARE(QDir::cleanPath(place.serverConf), conf);
    QCOMPARE(place.installed, installed);

    // The database, its safety copies and the conf all follow it.
    data::Database::setProgramFolder(program);
    QCOMPARE(QDir::cleanPath(data::Database::databasePath()), records + "/DataBase.mdb");
    QCOMPARE(QDir::cleanPath(data::Database::serverConfPath()), conf);
    data::Database::setProgramFolder(QString());
}

void TestDataAccess::confOfCommentsOnlyLeavesTheRecordsInTheFile()
{
    if (TestDatabase::onServer()) QSKIP("the file");
    TestDatabase db;
    db.exec("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (3, 'x', 1, 2)");
    // Asked for while the test database is in place, so this is the conf that belongs to its
    // folder.
    const QString conf = data::Database::serverConfPath();
    auto write = [&](const QByteArray& text) {
        // Closing first makes the next access open the records again, under the conf that is about
        // to be written. Truncate removes the earlier text.
        data::Database::close();
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };

    // As the package installs it: words for the administrator, no connection line.
    write("# one libpq connection line, e.g.\n#   host=records.school.lan dbname=school\n\n   \n");
    QVERIFY(!data::Database::onServer());
    // The commented line also contains host=, and one line holds only blanks; neither counts as a
    // connection line. The course stored above is found, so the records still come from the file.
    QCOMPARE(RecordCursor("Tbl_lessen").recordCount(), 1);

    // A line that says something: the records are on the server it names.
    write("# the school's server\nhost=/nonexistent-socket-folder dbname=school connect_timeout=1\n");
    // The conf alone decides this; no connection has succeeded yet.
    QVERIFY(data::Database::onServer());
    // A host that begins with a slash is a socket folder to libpq, and this one does not exist, so
    // the attempt fails without any network. The program must report that and not quietly fall
    // back to the file, where new entries would be kept apart from the server's records.
    QVERIFY_THROWS_EXCEPTION(StoreError, data::Database::handle());
    QFile::remove(conf);
}
