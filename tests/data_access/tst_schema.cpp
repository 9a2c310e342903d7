// The schema's description against the tables both engines really make from their DDL (the
// file the build makes, a server set up as `vorlan-server init` sets it up): the same tables
// and query, their columns in order, types, NULL refused, keys. And what the program derives
// from the description: the server's spelling of names and the columns' titles.
#include "data_access/pg/pg_client.h"
#include "data_access/schema.h"
#include "data_access/statement.h"
#include "tests/support/server_database.h"
#include "tests/support/test_database.h"

#include <QTest>

#include <functional>

using data::ColumnType;
namespace schema = data::schema;

namespace {

// The ways the two engines differ when they report the same table. expectedTable is written once
// and takes one of these, so a new difference between engines belongs here and not in the tests.
struct Engine {
    std::function<QString(ColumnType)> typeName;
    bool keysRefuseNull;  // a primary key column is NOT NULL, declared or not
    bool foldsNames;  // unquoted names come back in lower case
};

// SQLite reports a column's type as the DDL spelt it, so these are compared letter by letter,
// capitals included. Text leaves the switch to reach the return below it. With no default branch,
// a compiler that warns about unhandled enumerators can point here when ColumnType grows.
const Engine kFile {[](ColumnType t) {
                        switch (t) {
                        case ColumnType::Integer: return QStringLiteral("INTEGER");
                        case ColumnType::Real: return QStringLiteral("REAL");
                        case ColumnType::Blob: return QStringLiteral("BLOB");
                        case ColumnType::Text: break;
                        }
                        return QStringLiteral("TEXT");
                    },
                    false, false};

// The spellings are those of PostgreSQL's format_type, which the server test asks for: "bigint"
// and "double precision", not the aliases int8 and float8.
const Engine kServer {[](ColumnType t) {
                          switch (t) {
                          case ColumnType::Integer: return QStringLiteral("bigint");
                          case ColumnType::Real: return QStringLiteral("double precision");
                          case ColumnType::Blob: return QStringLiteral("bytea");
                          case ColumnType::Text: break;
                          }
                          return QStringLiteral("text");
                      },
                      true, true};

// The pointers lead to the description's own objects. The loop variable must stay a reference,
// because the address of a copy would dangle after its turn. The tests also tell the query from
// the tables by comparing its address with that of reportQuery().
std::vector<const schema::Table*> describedTables()
{
    std::vector<const schema::Table*> all;
    for (const schema::Table& t : schema::recordTables()) all.push_back(&t);
    all.push_back(&schema::historyTable());
    all.push_back(&schema::reportQuery());
    return all;
}

// One column as both sides write it: "Sid INTEGER NOT NULL".
QString columnLine(const QString& name, const QString& type, bool notNull)
{
    // The space before NOT NULL belongs to the suffix, so a column that takes NULL ends right
    // after its type and the two sides compare equal as plain strings.
    return name + QLatin1Char(' ') + type + (notNull ? QStringLiteral(" NOT NULL") : QString());
}

// A table as the description says the engine makes it: its columns, then its key.
QStringList expectedTable(const schema::Table& t, const Engine& engine)
{
    // PostgreSQL folds unquoted names to lower case, so there "Sid" is expected as "sid"; for the
    // file the name stays as described.
    auto spelt = [&engine](const char* name) {
        const QString n = QString::fromLatin1(name);
        return engine.foldsNames ? n.toLower() : n;
    };
    // Counted before the main loop, because whether a key column stands alone is not known until
    // each column has been seen.
    int keyColumns = 0;
    for (const schema::Column& c : t.columns) keyColumns += c.key;
    QStringList lines;
    QStringList key;
    for (const schema::Column& c : t.columns) {
        // The file's lone INTEGER key is its row number: never NULL without a NOT NULL.
        const bool rowNumber = !engine.keysRefuseNull && c.key && keyColumns == 1 && c.type == ColumnType::Integer;
        // A lone INTEGER key "Sid" gives "Sid INTEGER" for the file, even if described as notNull,
        // and "sid bigint NOT NULL" for the server. In a key of two columns rowNumber is false, so
        // for the file each column's own notNull decides.
        const bool notNull = (c.notNull && !rowNumber) || (c.key && engine.keysRefuseNull);
        lines << columnLine(spelt(c.name), engine.typeName(c.type), notNull);
        // The key is listed in the order of the columns. Both tests read the engine's key in the
        // key's own order, so a DDL that names its key columns in another order fails the
        // comparison.
        if (c.key) key << spelt(c.name);
    }
    // Something without a key, as a view is, gives "key ()". The line is added even then, so a
    // missing key is compared too.
    lines << QStringLiteral("key (%1)").arg(key.join(QStringLiteral(", ")));
    return lines;
}

}  // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data is no test itself: it
// fills the table of rows for the slot of the same name, which then runs once for each row.
class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void theFileIsTheDescription();
    void theServerIsTheDescription();
    void serverNamesAreSpeltAsTheFileSpellsThem_data();
    void serverNamesAreSpeltAsTheFileSpellsThem();
    void columnsHaveTheWindowsTitles_data();
    void columnsHaveTheWindowsTitles();
};

void TestSchema::theFileIsTheDescription()
{
    if (testing_support::TestDatabase::onServer()) QSKIP("the file's schema is read from a file");
    testing_support::TestDatabase db;  // a copy of the database the build makes
    QStringList tables, views;
    {
        // An underscore in LIKE matches any one character, so it is escaped to mean itself. The
        // condition leaves out SQLite's internal tables, whose names begin with "sqlite_".
        data::Statement q("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
                          "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
        while (q.next()) (q.cell(1).text() == "view" ? views : tables) << q.cell(0).text();
    }
    QStringList described;
    for (const schema::Table* t : describedTables())
        if (t != &schema::reportQuery()) described << QString::fromLatin1(t->name);
    // QStringList sorts by character code, as SQLite's default collation does, so both lists come
    // in one order. Comparing them whole catches an extra table in the file as well as a missing
    // one.
    described.sort();
    QCOMPARE(tables, described);
    QCOMPARE(views, QStringList {QString::fromLatin1(schema::reportQuery().name)});

    for (const schema::Table* t : describedTables()) {
        QStringList lines;
        // One slot for each place in the key, so a key of up to eight columns fits. Slots left
        // unused are empty and are dropped after the loop.
        QStringList key(8);
        data::Statement q("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid",
                          {QString::fromLatin1(t->name)});
        while (q.next()) {
            lines << columnLine(q.cell(0).text(), q.cell(1).text(), q.cell(2).integer != 0);
            // pk is 0 outside the key and otherwise the column's place in it, counted from 1. A
            // column with pk 2 goes to slot 1, wherever it stands in the table.
            if (q.cell(3).integer > 0) key[q.cell(3).integer - 1] = q.cell(0).text();
        }
        key.removeAll(QString());
        lines << QStringLiteral("key (%1)").arg(key.join(QStringLiteral(", ")));
        QCOMPARE(lines, expectedTable(*t, kFile));
    }
}

void TestSchema::theServerIsTheDescription()
{
    if (!testing_support::serverAvailable()) QSKIP("needs the test server (./test starts one)");
    testing_support::ServerDatabase db;  // set up as init sets it up
    auto server = db.connect();
    // relkind 'r' is an ordinary table and 'v' a view. relname sorts by bytes whatever the
    // database's locale, which matches the sort of the described names below.
    const data::pg::Result relations =
        server->exec("SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                     "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v') ORDER BY c.relname");
    QStringList tables, views;
    for (int i = 0; i < relations.rows(); ++i)
        (relations.value(i, 1).toString() == "v" ? views : tables) << relations.value(i, 0).toString();
    // The server's own bookkeeping besides the described tables: the schema's version, and the
    // restores under way.
    QStringList described {"tbl_version", "tbl_history_bulk"};
    for (const schema::Table* t : describedTables())
        if (t != &schema::reportQuery()) described << QString::fromLatin1(t->name).toLower();
    // Sorted after the names are folded and the bookkeeping tables are in, because both can change
    // the order.
    described.sort();
    QCOMPARE(tables, described);
    QCOMPARE(views, QStringList {QString::fromLatin1(schema::reportQuery().name).toLower()});

    for (const schema::Table* t : describedTables()) {
        const QString name = QString::fromLatin1(t->name).toLower();
        QStringList lines;
        // System columns have negative numbers, and a dropped column keeps its row in
        // pg_attribute, so both are filtered out. format_type gets the type modifier as well: a
        // length limit would show in the type's name and fail the comparison. For an unknown name
        // to_regclass gives NULL, so no rows come back and the comparison fails.
        const data::pg::Result cols =
            server->exec("SELECT attname, format_type(atttypid, atttypmod), attnotnull FROM pg_attribute "
                         "WHERE attrelid = to_regclass($1) AND attnum > 0 AND NOT attisdropped ORDER BY attnum",
                         {name});
        for (int i = 0; i < cols.rows(); ++i)
            lines << columnLine(cols.value(i, 0).toString(), cols.value(i, 1).toString(), cols.value(i, 2).toBool());
        // ANY finds the key's columns but says nothing of their order; array_position puts them in
        // the order the key declares. A view has no index, so its key stays empty.
        const data::pg::Result keys =
            server->exec("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                         "AND a.attnum = ANY (i.indkey) WHERE i.indrelid = to_regclass($1) AND i.indisprimary "
                         "ORDER BY array_position(i.indkey::int2[], a.attnum)",
                         {name});
        QStringList key;
        for (int i = 0; i < keys.rows(); ++i) key << keys.value(i, 0).toString();
        lines << QStringLiteral("key (%1)").arg(key.join(QStringLiteral(", ")));
        // A failed QCOMPARE leaves the function, so the tables after the first one that differs
        // are not compared in that run.
        QCOMPARE(lines, expectedTable(*t, kServer));
    }
}

void TestSchema::serverNamesAreSpeltAsTheFileSpellsThem_data()
{
    QTest::addColumn<QString>("table");  // as the server gives it; empty: no table
    QTest::addColumn<QString>("folded");
    QTest::addColumn<QString>("spelt");
    QTest::newRow("a key") << "tbl_no"
                           << "sid"
                           << "Sid";
    QTest::newRow("the grade") << "tbl_no"
                               << "no"
                               << "No";
    // This row and the next show why the table is needed: the same folded "cid" is "cid" in one
    // table and "Cid" in the other.
    QTest::newRow("the teachers' course") << "tbl_techer"
                                          << "cid"
                                          << "cid";
    QTest::newRow("the courses' course") << "tbl_lessen"
                                         << "cid"
                                         << "Cid";
    QTest::newRow("the query's grade") << "query1"
                                       << "no"
                                       << "No";
    // With no table to decide between the two spellings, "Cid" is expected.
    QTest::newRow("an expression named as a column") << ""
                                                     << "cid"
                                                     << "Cid";
    QTest::newRow("a name the table lacks") << "tbl_techer"
                                            << "vahed"
                                            << "vahed";
    QTest::newRow("no column of the records") << ""
                                              << "count"
                                              << "count";
    QTest::newRow("the history's columns stay") << "tbl_history"
                                                << "hid"
                                                << "hid";
}

void TestSchema::serverNamesAreSpeltAsTheFileSpellsThem()
{
    QFETCH(QString, table);
    QFETCH(QString, folded);
    QFETCH(QString, spelt);
    // The lookup gets the server's lower-case table name. Rows with an empty name pass on whatever
    // it returns, so columnSpelling has to cope with that as well.
    const schema::Table* described = schema::recordTableOrQuery(table);
    QCOMPARE(schema::columnSpelling(folded, described), spelt);
}

void TestSchema::columnsHaveTheWindowsTitles_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("title");
    QTest::newRow("level") << "Bid"
                           << "پایه تحصیلی";
    QTest::newRow("level's name") << "basename"
                                  << "عنوان پایه تحصیلی";
    QTest::newRow("course, any case") << "CID"
                                      << "کد درس";
    QTest::newRow("teachers' course") << "cid"
                                      << "کد درس";
    QTest::newRow("course's name") << "booknam"
                                   << "نام درس";
    QTest::newRow("units") << "vahed"
                           << "تعداد واحد";
    QTest::newRow("teacher") << "Tid"
                             << "کد معلم";
    QTest::newRow("teacher's name") << "name"
                                    << "نام و نام خانوادگی";
    QTest::newRow("degree") << "madrak"
                            << "مدرک تحصیلی";
    QTest::newRow("phone") << "tel"
                           << "تلفن تماس";
    QTest::newRow("address") << "addres"
                             << "آدرس";
    // The title holds a zero-width non-joiner, written as an escape because it cannot be seen in
    // the source. Without it the strings differ though they look nearly alike.
    QTest::newRow("student") << "Sid"
                             << "کد دانش\u200cآموز";
    // The names run against what they suggest: lname holds the first name and fname, in the next
    // row, the last name.
    QTest::newRow("first name") << "lname"
                                << "نام";
    QTest::newRow("last name") << "fname"
                               << "نام خانوادگی";
    QTest::newRow("grade") << "No"
                           << "نمره";
    // A column without a title is shown under its own name, spelt as it was passed in; the next
    // row expects the same of a name that is not found.
    QTest::newRow("no title") << "fader"
                              << "fader";
    QTest::newRow("no such column") << "Hid"
                                    << "Hid";
}

void TestSchema::columnsHaveTheWindowsTitles()
{
    QFETCH(QString, column);
    QFETCH(QString, title);
    QCOMPARE(schema::columnTitle(column), title);
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
