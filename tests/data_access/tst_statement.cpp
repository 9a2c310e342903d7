// The one door into the records: statements with bound values, typed cells, rows changed,
// the new row's id, transactions, and the engine's failures translated into store errors by
// their codes.
#include "data_access/database.h"
#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"
#include "tests/support/test_database.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <cstdio>  // rename
#include <functional>
#include <memory>

using data::CellType;
using data::Statement;
using data::StoreError;
using testing_support::TestDatabase;

class TestStatement : public QObject {
    Q_OBJECT
private slots:
    void boundValuesAndTypedCells();
    void visitorSeesEachType();
    void writesReportRowsChangedAndNewId();
    void finishedStatementNeverRunsAgain();
    void valuesMustMatchPlaceholders();
    void transactionRollsBackUnlessCommitted();
    void failuresAreTranslatedByCode_data();
    void failuresAreTranslatedByCode();
    void lockedDatabaseIsBusyNotDamaged();
    void secondFileThroughTheSameDoor();
    void tableInfoDescribesTheSchema();
    void keptStatementsFollowTheSchemaAndTheFile();
};

void TestStatement::boundValuesAndTypedCells()
{
    TestDatabase db;
    // The length is given because the bytes hold a zero, at which a plain C string would end. The
    // last byte, 0xff, is not valid UTF-8, so a detour through text would spoil the value.
    const QByteArray bytes("a\0b\xff", 4);
    // The name carries a quote and a whole SQL command. Bound as a value it must come back letter
    // for letter, and the count at the end shows the table still there. The empty QVariant stands
    // for NULL.
    Statement("INSERT INTO Tbl_student (Sid, lname, Bid, Picture) VALUES (?, ?, ?, ?)",
              {qint64(7), QStringLiteral("نام ' ; DROP TABLE Tbl_student; --"), QVariant(), bytes})
        .run();
    Statement q("SELECT Sid, lname, Bid, Picture, 18.5 FROM Tbl_student WHERE Sid = ?", {7});
    QVERIFY(q.next());
    QCOMPARE(q.columnCount(), 5);
    QCOMPARE(q.columnName(1), QStringLiteral("lname"));
    QCOMPARE(q.cell(0).type, CellType::Integer);
    QCOMPARE(q.cell(0).integer, 7);
    QCOMPARE(q.cell(1).type, CellType::Text);
    QCOMPARE(q.cell(1).text(), QStringLiteral("نام ' ; DROP TABLE Tbl_student; --"));
    QVERIFY(q.cell(2).isNull());
    QVERIFY(q.value(2).isNull());
    QCOMPARE(q.cell(3).type, CellType::Blob);
    QCOMPARE(q.cell(3).bytes(), bytes);
    QCOMPARE(q.value(3).toByteArray(), bytes);
    QCOMPARE(q.cell(4).type, CellType::Real);
    QCOMPARE(q.cell(4).text(), QStringLiteral("18.5"));
    QVERIFY(!q.next());
    QCOMPARE(db.count("Tbl_student"), 1);
}

void TestStatement::visitorSeesEachType()
{
    TestDatabase db;
    Statement q("SELECT NULL, 3, 2.5, 'متن', ?", {QByteArray("\x01\x02")});
    QVERIFY(q.next());
    QStringList seen;
    // One overload for each type a cell can have, so visit picks the branch by the cell's stored
    // type. Text and blobs arrive as a pointer with a size, and the size is used rather than a
    // closing zero.
    struct Describe {
        QString operator()(std::nullptr_t) const { return "null"; }
        QString operator()(qint64 v) const { return "int " + QString::number(v); }
        QString operator()(double v) const { return "real " + QString::number(v); }
        QString operator()(data::TextView t) const { return "text " + QString::fromUtf8(t.data, t.size); }
        QString operator()(data::BlobView b) const { return "blob " + QString::number(b.size); }
    };
    for (int i = 0; i < q.columnCount(); ++i) seen << q.visit(i, Describe {});
    QCOMPARE(seen, QStringList({"null", "int 3", "real 2.5", QStringLiteral("text متن"), "blob 2"}));
}

void TestStatement::writesReportRowsChangedAndNewId()
{
    TestDatabase db;
    Statement insert("INSERT INTO Tbl_select (Sid, Cid, Tid) VALUES (?, ?, ?), (?, ?, ?)", {1, 10, 5, 1, 11, 6});
    QCOMPARE(insert.run(), 2);
    // SQLite numbers new rows upwards here, so of the two rows inserted the second has the highest
    // rowid, and that is the id expected.
    if (!TestDatabase::onServer())  // a server's keys are typed, never made: no row ids
        QCOMPARE(insert.lastInsertId(), db.scalar("SELECT max(rowid) FROM Tbl_select").toLongLong());
    // A write that matches no row is no error for run(): it reports 0. runChangingOneRow, below,
    // is the strict form.
    Statement none("UPDATE Tbl_select SET Tid = 9 WHERE Sid = ?", {99});
    QCOMPARE(none.run(), 0);
    Statement two("UPDATE Tbl_select SET Tid = 9 WHERE Sid = ?", {1});
    QCOMPARE(two.run(), 2);
    // A read changes nothing, whatever the write before it did.
    Statement read("SELECT * FROM Tbl_select");
    // SQLite's own change counter still stands at 2 from the update above, so a read has to report
    // 0 on its own account.
    QCOMPARE(read.run(), 0);

    try {
        Statement("DELETE FROM Tbl_select WHERE Sid = ?", {99}).runChangingOneRow();
        QFAIL("a delete of nothing was taken for done");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::NothingChanged);
        QCOMPARE(e.message(), data::messages::rowGone());
    }
    // Two rows have Sid 1, so the strict form refuses here as well: more than one row is as wrong
    // as none.
    QVERIFY_THROWS_EXCEPTION(StoreError, Statement("DELETE FROM Tbl_select WHERE Sid = ?", {1}).runChangingOneRow());
}

void TestStatement::finishedStatementNeverRunsAgain()
{
    TestDatabase db;
    Statement insert("INSERT INTO Tbl_base (Bid, basename) VALUES (?, ?)", {20, "x"});
    // An INSERT has no rows to give, so next() runs it and returns false. SQLite would start a
    // finished statement over on the next step, and the second insert of key 20 would fail as a
    // duplicate. run() after that only reports the 1 row already changed.
    QVERIFY(!insert.next());
    QVERIFY(!insert.next());
    QCOMPARE(insert.run(), 1);
    QCOMPARE(db.count("Tbl_base", "Bid = 20"), 1);
}

void TestStatement::valuesMustMatchPlaceholders()
{
    TestDatabase db;
    // Too few values, too many, and a value where no placeholder stands. SQLite takes an unbound
    // placeholder as NULL without complaint, so the count has to be compared by the Statement.
    QVERIFY_THROWS_EXCEPTION(StoreError, Statement("SELECT * FROM Tbl_base WHERE Bid = ?", {}));
    QVERIFY_THROWS_EXCEPTION(StoreError, Statement("SELECT * FROM Tbl_base WHERE Bid = ?", {1, 2}));
    QVERIFY_THROWS_EXCEPTION(StoreError, Statement("DELETE FROM Tbl_base", {1}));
    // All 12 levels remain, so the DELETE with a surplus value was refused before it ran.
    QCOMPARE(db.count("Tbl_base"), 12);
}

void TestStatement::transactionRollsBackUnlessCommitted()
{
    TestDatabase db;
    {
        // The block ends without commit(), so the transaction's destructor undoes the delete.
        // Inside it the count is already 0, because a connection sees its own changes.
        data::Transaction t;
        Statement("DELETE FROM Tbl_base").run();
        QCOMPARE(db.count("Tbl_base"), 0);
    }
    QCOMPARE(db.count("Tbl_base"), 12);
    {
        data::Transaction t;
        // Takes levels 11 and 12 of the 12 and keeps them gone, which leaves 10 for the checks
        // below.
        Statement("DELETE FROM Tbl_base WHERE Bid > 10").run();
        t.commit();
    }
    QCOMPARE(db.count("Tbl_base"), 10);
    // A failure inside leaves everything as it was.
    try {
        // Level 30 goes in, then level 1 clashes with an existing key. The transaction is
        // destroyed while the exception leaves the block, before the handler runs, so 30 is gone
        // too. If nothing were thrown, the count below would be 12 instead of 10.
        data::Transaction t;
        Statement("INSERT INTO Tbl_base VALUES (30, 'a')").run();
        Statement("INSERT INTO Tbl_base VALUES (1, 'b')").run();
        t.commit();
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::Duplicate);
    }
    QCOMPARE(db.count("Tbl_base"), 10);
}

void TestStatement::failuresAreTranslatedByCode_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    using K = StoreError::Kind;
    QTest::newRow("same key") << "INSERT INTO Tbl_base VALUES (?, 'x')" << QVariantList {1} << int(K::Duplicate)
                              << data::messages::duplicateKey();
    // The two rows clash with each other, not with stored ones: both have the pair 1, 10. The
    // table must be empty afterwards, so the first row may not stay behind.
    QTest::newRow("same pair") << "INSERT INTO Tbl_no VALUES (1, 10, 1), (1, 10, 2)" << QVariantList {}
                               << int(K::Duplicate) << data::messages::duplicateKey();
    // An ordinary SQLite table would keep "abc" in an INTEGER column as text, so this row also
    // checks that the value is refused at all.
    QTest::newRow("text in a number column")
        << "INSERT INTO Tbl_lessen (Cid, Bid) VALUES (1, ?)" << QVariantList {"abc"} << int(K::WrongType)
        << data::messages::wrongType();
    // Sid is left out of a key of two columns. SQLite lets NULL into such a key unless the column
    // is declared NOT NULL.
    QTest::newRow("missing key") << "INSERT INTO Tbl_no (Cid, No) VALUES (1, 2)" << QVariantList {} << int(K::Refused)
                                 << data::messages::refused();
    QTest::newRow("no such table") << "SELECT * FROM Tbl_nothing" << QVariantList {} << int(K::NoSuchTable)
                                   << data::messages::tableOrQueryMissing();
    QTest::newRow("no such column") << "SELECT nothing FROM Tbl_base" << QVariantList {} << int(K::NoSuchTable)
                                    << data::messages::tableOrQueryMissing();
    // This text is not the statement that fails but the setting made before it; the test
    // recognises it by its beginning and then tries an insert of its own.
    QTest::newRow("read-only") << "PRAGMA query_only = 1; " << QVariantList {} << int(K::ReadOnly)
                               << data::messages::readOnly();
}

void TestStatement::failuresAreTranslatedByCode()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(int, kind);
    QFETCH(QString, message);
    TestDatabase db;
    if (TestDatabase::onServer() && sql.startsWith("PRAGMA")) QSKIP("a setting of the file's engine");
    const int before = db.count("Tbl_base");
    QString run = sql;
    if (sql.startsWith("PRAGMA query_only")) {
        // A connection that may only read: the write is refused as read-only.
        Statement(sql.trimmed().chopped(1)).run();
        run = "INSERT INTO Tbl_base VALUES (40, 'y')";
    }
    try {
        Statement q(run, params);
        q.run();
        QFAIL("the engine's refusal went unnoticed");
    } catch (const StoreError& e) {
        QCOMPARE(int(e.kind()), kind);
        QCOMPARE(e.message(), message);
        QVERIFY(!e.detail().isEmpty());
    }
    // The setting belongs to the connection and not to the file, so it is taken back before the
    // connection is used further.
    if (!TestDatabase::onServer()) Statement("PRAGMA query_only = 0").run();
    QCOMPARE(db.count("Tbl_base"), before);
    QCOMPARE(db.count("Tbl_no"), 0);
    QCOMPARE(db.count("Tbl_lessen"), 0);
}

void TestStatement::lockedDatabaseIsBusyNotDamaged()
{
    TestDatabase db;
    if (TestDatabase::onServer()) QSKIP("the file's lock (a server waits, then times out: tst_server_engine)");
    data::Database::shared();
    // The timeout is in milliseconds. With 20 the blocked write gives up almost at once; the 3000
    // set at the end would make the test wait three seconds.
    sqlite3_busy_timeout(data::Database::handle(), 20);
    std::unique_ptr<data::Connection> other = data::openSqliteFile(db.path());
    {
        data::Transaction hold(*other);  // another program holds the write lock
        // This write inside the open transaction makes sure the lock is really held when the
        // shared connection tries its own.
        Statement(*other, "INSERT INTO Tbl_base VALUES (50, 'z')").run();
        try {
            Statement("INSERT INTO Tbl_base VALUES (51, 'w')").run();
            QFAIL("a write went through another program's lock");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), StoreError::Kind::Busy);
            QCOMPARE(e.message(), data::messages::databaseBusy());
        }
    }
    // Neither row is there: 51 was refused, and 50 was rolled back when hold ended without a
    // commit.
    QCOMPARE(db.count("Tbl_base"), 12);
    sqlite3_busy_timeout(data::Database::handle(), 3000);
}

void TestStatement::secondFileThroughTheSameDoor()
{
    TestDatabase db;
    if (TestDatabase::onServer()) QSKIP("files of the file's engine");
    const QString copy = db.folder() + "/copy.mdb";
    QVERIFY(QFile::copy(db.path(), copy));
    std::unique_ptr<data::Connection> other = data::openSqliteFile(copy);
    QCOMPARE(other->engineName(), QStringLiteral("sqlite"));
    Statement(*other, "DELETE FROM Tbl_base WHERE Bid = ?", {3}).runChangingOneRow();
    // 12 levels less the one deleted make 11 in the copy, while the shared connection still counts
    // 12 in its own file.
    Statement count(*other, "SELECT count(*) FROM Tbl_base");
    QVERIFY(count.next());
    QCOMPARE(count.cell(0).integer, 11);
    QCOMPARE(db.count("Tbl_base"), 12);

    // Opening never makes a file.
    const QString missing = db.folder() + "/missing.mdb";
    try {
        data::openSqliteFile(missing);
        QFAIL("a missing file was opened");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::Missing);
    }
    QVERIFY(!QFile::exists(missing));
    const QString letter = db.folder() + "/letter.mdb";
    QFile f(letter);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 15 bytes a hundred times make 1500, well past SQLite's header of 100 bytes, so the file is
    // judged by what it holds and not by being empty or short.
    f.write(QByteArray("not a database\n").repeated(100));
    f.close();
    // SQLite reads a file's header at the first access and not on opening, so openSqliteFile has
    // to read something to report the damage here.
    try {
        data::openSqliteFile(letter);
        QFAIL("a letter was opened as a database");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::Damaged);
        QCOMPARE(e.message(), data::messages::databaseDamaged(letter));
    }
}

void TestStatement::tableInfoDescribesTheSchema()
{
    TestDatabase db;
    data::Connection& c = data::Database::shared();
    // The name is asked for in capitals and comes back as the schema spells it.
    const data::TableInfo lessen = c.tableInfo("TBL_LESSEN");
    QCOMPARE(lessen.name, QStringLiteral("Tbl_lessen"));
    QStringList names;
    QList<data::ColumnType> types;
    for (const data::ColumnInfo& col : lessen.columns) {
        names << col.name;
        types << col.type;
    }
    QCOMPARE(names, QStringList({"Cid", "booknam", "Bid", "vahed"}));
    QCOMPARE(types,
             QList<data::ColumnType>({data::ColumnType::Integer, data::ColumnType::Text, data::ColumnType::Integer,
                                      data::ColumnType::Real}));
    QCOMPARE(lessen.rowKey, QStringList({"Cid"}));
    QCOMPARE(c.tableInfo("Tbl_student").columns.last().type, data::ColumnType::Blob);
    // The file addresses a row of a table without a whole-number key by its row number, a
    // server by its key.
    QCOMPARE(c.tableInfo("Tbl_no").rowKey,
             TestDatabase::onServer() ? QStringList({"Sid", "Cid"}) : QStringList({"rowid"}));
    // An unknown table is no error: the caller gets an empty description and has to check for it.
    // A name with SQL in it is treated the same way, and the levels are still there afterwards.
    QVERIFY(c.tableInfo("Tbl_nothing").name.isEmpty());
    QVERIFY(c.tableInfo("Tbl_base'; DROP TABLE Tbl_base; --").columns.isEmpty());
    QCOMPARE(db.count("Tbl_base"), 12);
}

// The shared connection keeps its compiled statements for the next use of the same text:
// one kept over a change of the schema by another program sees the new schema, and kept ones
// never hold the connection on a file another instance replaced; one still in use does,
// until it is done.
void TestStatement::keptStatementsFollowTheSchemaAndTheFile()
{
    TestDatabase db;
    if (TestDatabase::onServer()) QSKIP("the file's own statements and its replacement by a restore");
    // Both helpers use the same text at each call, so later calls can take the kept statement.
    // They return -1 when no row comes, which matches none of the counts expected.
    auto columns = [] {
        Statement q("SELECT * FROM Tbl_base WHERE Bid = ?", {1});
        return q.next() ? q.columnCount() : -1;
    };
    auto levels = [] {
        Statement q("SELECT count(*) FROM Tbl_base");
        return q.next() ? int(q.cell(0).integer) : -1;
    };
    QCOMPARE(columns(), 2);
    QCOMPARE(levels(), 12);
    QCOMPARE(levels(), 12);  // the kept statement again
    {
        std::unique_ptr<data::Connection> other = data::openSqliteFile(db.path());
        Statement(*other, "ALTER TABLE Tbl_base ADD COLUMN note TEXT").run();
    }
    // The shared connection compiled this text when the table had two columns. The third is the
    // note column the other connection has just added.
    QCOMPARE(columns(), 3);

    // Another instance puts a file of 11 levels in place, as a restore does.
    const QString restored = db.folder() + "/restored.mdb";
    // Copied after the column was added, so the restored file has three columns too; less level 12
    // it holds 11 levels.
    QVERIFY(QFile::copy(db.path(), restored));
    {
        std::unique_ptr<data::Connection> other = data::openSqliteFile(restored);
        Statement(*other, "DELETE FROM Tbl_base WHERE Bid = ?", {12}).runChangingOneRow();
    }
    {
        Statement held("SELECT count(*) FROM Tbl_base");  // a statement in use
        // rename() puts the new file in place of the old under the same path, where QFile::rename
        // would refuse to overwrite. On POSIX systems a file already open stays readable through
        // its handle, so the old 12 levels can still be counted.
        QCOMPARE(::rename(QFile::encodeName(restored).constData(), QFile::encodeName(db.path()).constData()), 0);
        // Gives the connection time to notice the new file, so that the 12 below shows it held
        // back and was not merely asked too early.
        QTest::qWait(30);
        QCOMPARE(levels(), 12);  // still the file the statement in use reads
        // held is stepped for the first time here, after the replacement. Being alive was enough
        // to keep the connection on the old file.
        QVERIFY(held.next());
        QCOMPARE(held.cell(0).integer, 12);
    }
    QTest::qWait(30);
    // held is gone with its block, so no statement is in use and the same text now counts the
    // restored file's 11 levels.
    QCOMPARE(levels(), 11);  // at rest: the connection follows the file
    QCOMPARE(columns(), 3);
}

QTEST_GUILESS_MAIN(TestStatement)
#include "tst_statement.moc"
