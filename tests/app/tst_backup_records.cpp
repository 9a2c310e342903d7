// Records in, records out, apart from any file: the type rules every value passes, and a
// backup file written from and read into a store that is not a file (as a records server's).
#include "tst_backup_support.h"

#include "data_access/backup/records.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

using namespace backup_tests;
using data::ColumnType;
using data::records::Column;
using data::records::Row;
using testing_support::TestDatabase;

// Lets a ColumnType travel inside a QVariant, as the "type" column of fitValue_data needs. It
// stands at global scope, outside the anonymous namespace, because the macro specialises a Qt
// template.
Q_DECLARE_METATYPE(ColumnType)

namespace {

// A store in memory: rows by table name.
using Rows = std::map<QString, QList<Row>>;

// Plays the store for writeBackupFile: open() picks a table and rewinds, then each next() hands
// over one row until it returns false.
class MemorySource : public data::records::RowSource {
public:
    explicit MemorySource(const Rows& rows) : m_rows(rows) {}
    bool open(const data::records::Table& table, QString*) override
    {
        m_table = QString::fromLatin1(table.name);
        m_next = 0;
        return true;
    }
    bool next(Row* row, QString*) override
    {
        // find() leaves the const map alone, and a table without an entry simply yields no rows
        // instead of an error.
        const auto found = m_rows.find(m_table);
        // False here means the end of the table; the error string stays untouched.
        if (found == m_rows.end() || m_next >= found->second.size()) return false;
        *row = found->second[m_next++];
        return true;
    }

private:
    // A reference, not a copy: the Rows passed in must outlive the source, so the tests declare
    // them first.
    const Rows& m_rows;
    QString m_table;
    int m_next = 0;
};

class MemorySink : public data::records::RowSink {
public:
    bool begin(const data::records::Table& table, QString*) override
    {
        m_table = QString::fromLatin1(table.name);
        // Creates the entry even if no row follows, so a table that was begun shows up in the sink
        // as an empty list.
        rows[m_table];
        return true;
    }
    bool write(const Row& row, QString*) override
    {
        rows[m_table] << row;
        return true;
    }
    bool end(QString*) override { return true; }
    Rows rows;

private:
    QString m_table;
};

// Values stand in column order. They mix NULL (an invalid QVariant) with empty text and an empty
// photo, so a round trip that confuses the two is caught. The fractions 2.5 and 19.75 are exact in
// binary, so they can be compared with ==.
Rows school()
{
    Rows rows;
    rows["Tbl_base"] = {{qint64(1), QStringLiteral("اول")}, {qint64(2), QStringLiteral("دوم")}};
    rows["Tbl_lessen"] = {{qint64(101), QStringLiteral("رياضي"), qint64(1), 2.5}};
    rows["Tbl_techer"] = {
        {qint64(7), QStringLiteral("احمدي"), QVariant(), QStringLiteral(""), qint64(101), QVariant()}};
    rows["Tbl_student"] = {{qint64(1), QStringLiteral("علي"), QStringLiteral("رضايي"), QVariant(), QVariant(),
                            QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), qint64(1), QVariant(),
                            photo(4, 5000)},
                           {qint64(2), QStringLiteral("مريم"), QVariant(), QVariant(), QVariant(), QVariant(),
                            QVariant(), QVariant(), QVariant(), QVariant(), qint64(1), QVariant(), QByteArray("")}};
    rows["Tbl_select"] = {{qint64(1), qint64(101), qint64(7)}};
    rows["Tbl_no"] = {{qint64(1), qint64(101), 19.75}};
    return rows;
}

}  // namespace

class TestBackupRecords : public QObject {
    Q_OBJECT
private slots:
    void fitValue_data();
    void fitValue();
    void aBackupFileOfRecordsFromAnotherStore();
    void aValueThatDoesNotFitWritesNoFile();
};

// Where "fits" is false, the "stored" column is not looked at: the value must then be unchanged.
void TestBackupRecords::fitValue_data()
{
    QTest::addColumn<ColumnType>("type");
    QTest::addColumn<bool>("notNull");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QVariant>("stored");
    const auto I = ColumnType::Integer, R = ColumnType::Real, T = ColumnType::Text, B = ColumnType::Blob;
    QTest::newRow("whole number, key") << I << false << QVariant(qint64(42)) << true << QVariant(qint64(42));
    // A double without a fraction is accepted as a key, but must come out as qint64 7, not as 7.0.
    QTest::newRow("whole fraction-typed value, key") << I << false << QVariant(7.0) << true << QVariant(qint64(7));
    QTest::newRow("fraction, key") << I << false << QVariant(7.5) << false << QVariant();
    // 1e19 is a whole number, yet lies above the largest qint64, about 9.22e18.
    QTest::newRow("beyond 64 bits, key") << I << false << QVariant(1e19) << false << QVariant();
    // Text is not parsed: "12" is refused although it reads as a number.
    QTest::newRow("text, key") << I << false << QVariant(QStringLiteral("12")) << false << QVariant();
    QTest::newRow("bytes, key") << I << false << QVariant(QByteArray("1")) << false << QVariant();
    QTest::newRow("NULL, key") << I << false << QVariant() << true << QVariant();
    QTest::newRow("NULL, NOT NULL key") << I << true << QVariant() << false << QVariant();
    QTest::newRow("whole number, grade") << R << false << QVariant(qint64(18)) << true << QVariant(18.0);
    QTest::newRow("fraction, grade") << R << false << QVariant(18.25) << true << QVariant(18.25);
    QTest::newRow("text, grade") << R << false << QVariant(QStringLiteral("18")) << false << QVariant();
    QTest::newRow("text, name") << T << false << QVariant(QStringLiteral(" علي ")) << true
                                << QVariant(QStringLiteral(" علي "));
    QTest::newRow("number, name") << T << false << QVariant(qint64(5)) << false << QVariant();
    QTest::newRow("bytes, name") << T << false << QVariant(QByteArray("\xc3", 1)) << false << QVariant();
    // The length is given because the data starts with a zero byte; without it the array would end
    // there and be empty.
    QTest::newRow("bytes, photo") << B << false << QVariant(QByteArray("\0\1", 2)) << true
                                  << QVariant(QByteArray("\0\1", 2));
    QTest::newRow("text, photo") << B << false << QVariant(QStringLiteral("x")) << false << QVariant();
}

void TestBackupRecords::fitValue()
{
    QFETCH(ColumnType, type);
    QFETCH(bool, notNull);
    QFETCH(QVariant, value);
    QFETCH(bool, fits);
    QFETCH(QVariant, stored);
    const Column column {"c", type, notNull};
    // fitValue may convert in place, so it works on a copy and the original stays for the
    // comparison after a refusal.
    QVariant v = value;
    QCOMPARE(data::records::fitValue(column, &v), fits);
    if (fits) {
        QCOMPARE(v.isValid(), stored.isValid());
        if (stored.isValid()) {
            // QVariant's == converts between number types, so 7.0 equals qint64 7. Only the type
            // check shows that the conversion took place.
            QCOMPARE(v.typeId(), stored.typeId());
            QCOMPARE(v, stored);
        }
    } else {
        QCOMPARE(v, value);  // left as it was
    }
}

void TestBackupRecords::aBackupFileOfRecordsFromAnotherStore()
{
    TestDatabase db;  // the program folder (nothing of it is read)
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("server.mdb");
    // A file already stands at the target, so the run also covers replacing an older backup.
    writeFile(target, "the backup of last week");
    const Rows rows = school();
    MemorySource source(rows);

    const data::backup::BackupResult written = data::backup::writeBackupFile(source, target);
    QVERIFY2(written, qPrintable(written.detail));
    QVERIFY(data::backup::isProgramDatabase(target));
    // Nothing but the target may remain in the folder, such as a temporary file from the writing.
    QCOMPARE(entries(elsewhere.path()), QStringList {"server.mdb"});
    const QStringList records = recordsOfFile(target);
    QCOMPARE(records.filter(QRegularExpression("^Tbl_base\\|")).size(), 2);  // the store's, not the schema's
    QVERIFY(records.contains(QStringLiteral("Tbl_no|1|101|19.75")));

    // Read back into another store: exactly what went out, types included.
    MemorySink sink;
    const data::backup::BackupResult read = data::backup::readBackupFile(target, sink);
    QVERIFY2(read, qPrintable(read.detail));
    for (const auto& [table, list] : rows) {
        // A table that never reached the sink gives an empty list here, so the sizes differ and
        // the test stops before indexing rows.
        QCOMPARE(sink.rows[table].size(), list.size());
        for (int i = 0; i < list.size(); ++i) {
            for (int c = 0; c < list[i].size(); ++c) {
                const QVariant& a = sink.rows[table][i][c];
                const QVariant& b = list[i][c];
                // Two NULLs match; otherwise both type and value must agree. The teacher's empty
                // text coming back as NULL would fail here.
                QVERIFY2(a.isValid() == b.isValid() && (!a.isValid() || (a.typeId() == b.typeId() && a == b)),
                         qPrintable(QStringLiteral("%1 row %2 column %3").arg(table).arg(i).arg(c)));
            }
        }
    }
}

void TestBackupRecords::aValueThatDoesNotFitWritesNoFile()
{
    TestDatabase db;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("server.mdb");
    const QByteArray old = "the backup of last week";
    writeFile(target, old);
    Rows rows = school();
    // Only the middle value, the Cid, is of the wrong type. The row follows a valid one in the
    // same table, so the refusal has to hold for the whole file and not just the first record.
    rows["Tbl_no"] << Row {qint64(2), QStringLiteral("not a key"), 10.0};
    MemorySource source(rows);
    const data::backup::BackupResult written = data::backup::writeBackupFile(source, target);
    QVERIFY(!written);
    // The report must name both table and column, so that the offending value can be found.
    QVERIFY2(written.detail.contains("Tbl_no.Cid"), qPrintable(written.detail));
    // The refusal leaves the earlier backup byte for byte as it was, with no partial file beside
    // it.
    QCOMPARE(fileBytes(target), old);
    QCOMPARE(entries(elsewhere.path()), QStringList {"server.mdb"});
}

QTEST_MAIN(TestBackupRecords)
#include "tst_backup_records.moc"
