// vorlan-server, run as a separate program against fresh databases of the test cluster:
// init, import and export, what each refuses, what the clerks' role may do, and that no line
// it prints shows a password or the connection line.
#include "app/backup.h"
#include "data_access/pg/pg_client.h"
#include "data_access/store_error.h"
#include "tests/support/row_dump.h"
#include "data_access/database.h"
#include "tests/support/jet_writer.h"
#include "tests/support/server_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using testing_support::ServerDatabase;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run runTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VORLAN_SERVER_TOOL), args);
    if (!p.waitForFinished(60000)) p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Rows of every table of an SQLite file, formatted as ServerDatabase::dumpRows formats them.
QStringList dumpFile(const QString& path)
{
    QStringList lines;
    const QString name = QStringLiteral("dump-") + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) return {QStringLiteral("cannot open ") + path};
        for (const auto& [table, key] : testing_support::tableKeys()) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, key))) {
                lines << table + QStringLiteral(": ") + q.lastError().text();
                continue;
            }
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.record().count(); ++i) cells << testing_support::cellText(q.value(i));
                lines << table + QLatin1Char('|') + cells.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return lines;
}

// Runs statements on an SQLite file (a copy of the program's fresh database).
void execFile(const QString& path, const QStringList& statements, const QVariantList& photo = {})
{
    const QString name = QStringLiteral("fill-") + path;
    {
        // The program's own opening: its history functions are there for the file's triggers.
        QSqlDatabase db = data::Database::openExisting(path, name);
        for (const QString& s : statements) {
            QSqlQuery q(db);
            QVERIFY2(q.prepare(s), qPrintable(q.lastError().text()));
            if (s.contains(QLatin1Char('?')))
                for (int i = 0; i < photo.size(); ++i) q.bindValue(i, photo[i]);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text() + " in " + s));
        }
    }
    QSqlDatabase::removeDatabase(name);
}

QByteArray everyByte()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i) b.append(char(i));
    return b + b;
}

}  // namespace

class TestServerTool : public QObject {
    Q_OBJECT
private slots:
    void init();

    void badUsageExitsTwo_data();
    void badUsageExitsTwo();
    void initMakesTheTablesAndTheGradeLevels();
    void initRefusesADatabaseThatHoldsTables();
    void initRefusesAClerksRoleThatWouldOwnOrRuleTheTables_data();
    void initRefusesAClerksRoleThatWouldOwnOrRuleTheTables();
    void clerksRoleWritesRowsButCannotChangeTables_data();
    void clerksRoleWritesRowsButCannotChangeTables();
    void importThenExportBringsBackEveryRecordExactly();
    void exportIsAFileTheRestoreAccepts();
    void importReplacesTheServersRecords();
    void importRefusesAFileARestoreRefuses_data();
    void importRefusesAFileARestoreRefuses();
    void importTakesTheOldProgramsJetFile();
    void confWithAPasswordIsRefusedWithoutShowingIt();
    void unreachableServerFailsWithOneLineAndNoConnectionLine();

private:
    QString pristine() const;
    QTemporaryDir m_dir;
};

void TestServerTool::init()
{
    if (!testing_support::serverAvailable()) QSKIP("no test server (./test starts one)");
}

QString TestServerTool::pristine() const
{
    const QString copy = m_dir.filePath(QStringLiteral("source-%1.mdb").arg(QDateTime::currentMSecsSinceEpoch()));
    QFile::remove(copy);
    if (!QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), copy)) qFatal("cannot copy the pristine database");
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

void TestServerTool::badUsageExitsTwo_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList {};
    QTest::newRow("unknown command") << QStringList {"drop"};
    QTest::newRow("import without a file") << QStringList {"import"};
    QTest::newRow("export with two files") << QStringList {"export", "a.mdb", "b.mdb"};
    QTest::newRow("init with a file") << QStringList {"init", "a.mdb"};
    QTest::newRow("conf without a path") << QStringList {"init", "--conf"};
    QTest::newRow("unknown option") << QStringList {"--force", "init"};
    QTest::newRow("clerks outside init") << QStringList {"--clerks", "x", "export", "a.mdb"};
}

void TestServerTool::badUsageExitsTwo()
{
    QFETCH(QStringList, args);
    const Run r = runTool(args);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY(r.err.startsWith(QLatin1String("vorlan-server: ")));
}

void TestServerTool::initMakesTheTablesAndTheGradeLevels()
{
    ServerDatabase db(ServerDatabase::Schema::None);
    const QString conf = db.writeConf(m_dir.path());
    const Run r = runTool({"--conf", conf, "--user", testing_support::serverOwnerRole(), "init"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QCOMPARE(db.count("Tbl_base"), 12);
    auto c = db.connect();
    QCOMPARE(c->exec("SELECT basename FROM tbl_base WHERE bid = 12").value(0, 0).toString(), QStringLiteral("دوازدهم"));
    // Owned by the role that ran init; Query1 is a view; any letter case reaches a table.
    const data::pg::Result owners =
        c->exec("SELECT DISTINCT pg_get_userbyid(relowner) FROM pg_class WHERE relname IN "
                "('tbl_base','tbl_lessen','tbl_techer','tbl_student','tbl_select','tbl_no','query1')");
    QCOMPARE(owners.rows(), 1);
    QCOMPARE(owners.value(0, 0).toString(), testing_support::serverOwnerRole());
    QCOMPARE(c->exec("SELECT relkind FROM pg_class WHERE relname = 'query1'").value(0, 0).toString(),
             QStringLiteral("v"));
    QCOMPARE(c->exec("SELECT count(*) FROM TBL_BASE").value(0, 0).toInt(), 12);
}

void TestServerTool::initRefusesADatabaseThatHoldsTables()
{
    ServerDatabase db(ServerDatabase::Schema::None);
    db.exec("CREATE TABLE accounts (id int PRIMARY KEY, owner text)");
    db.exec("INSERT INTO accounts VALUES (1, 'bank')");
    const QString conf = db.writeConf(m_dir.path());
    Run r = runTool({"--conf", conf, "--user", testing_support::serverOwnerRole(), "init"});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(r.err.contains(QLatin1String("already holds tables")), qPrintable(r.err));
    QCOMPARE(db.count("accounts"), 1);
    QCOMPARE(db.connect()->exec("SELECT count(*) FROM pg_class WHERE relname = 'tbl_base'").value(0, 0).toInt(), 0);

    // A second init on the program's own tables is refused too, and changes nothing.
    ServerDatabase ready;
    ready.exec("INSERT INTO Tbl_lessen (Cid, booknam) VALUES (1, 'x')");
    r = runTool({"--conf", ready.writeConf(m_dir.path()), "--user", testing_support::serverOwnerRole(), "init"});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(ready.count("Tbl_lessen"), 1);
}

void TestServerTool::initRefusesAClerksRoleThatWouldOwnOrRuleTheTables_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("says");
    QTest::newRow("clerks run init themselves") << QStringList {} << "would own the tables";
    QTest::newRow("no such role") << QStringList {"--clerks", "nobody_here"} << "does not exist";
    QTest::newRow("a superuser") << QStringList {"--clerks", testing_support::serverAdminRole()} << "superuser";
}

void TestServerTool::initRefusesAClerksRoleThatWouldOwnOrRuleTheTables()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, says);
    ServerDatabase db(ServerDatabase::Schema::None);
    QStringList args {"--conf", db.writeConf(m_dir.path())};
    if (!extra.isEmpty()) args << "--user" << testing_support::serverOwnerRole();
    args << extra << "init";
    const Run r = runTool(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QCOMPARE(db.connect()->exec("SELECT count(*) FROM pg_class WHERE relname = 'tbl_base'").value(0, 0).toInt(), 0);
}

void TestServerTool::clerksRoleWritesRowsButCannotChangeTables_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("insert") << "INSERT INTO Tbl_student (Sid, lname) VALUES (7, 'x')" << true;
    QTest::newRow("update") << "UPDATE Tbl_base SET basename = basename WHERE Bid = 1" << true;
    QTest::newRow("delete") << "DELETE FROM Tbl_no WHERE Sid = 1" << true;
    QTest::newRow("read Query1") << "SELECT * FROM Query1" << true;
    QTest::newRow("drop a table") << "DROP TABLE Tbl_no" << false;
    QTest::newRow("drop the view") << "DROP VIEW Query1" << false;
    QTest::newRow("alter a table") << "ALTER TABLE Tbl_student ADD COLUMN extra text" << false;
    QTest::newRow("rename a column") << "ALTER TABLE Tbl_lessen RENAME COLUMN vahed TO v" << false;
    QTest::newRow("truncate") << "TRUNCATE Tbl_student" << false;
    QTest::newRow("create a table") << "CREATE TABLE public.mine (x int)" << false;
    QTest::newRow("a trigger")
        << "CREATE TRIGGER t BEFORE INSERT ON Tbl_no EXECUTE FUNCTION suppress_redundant_updates_trigger()" << false;
    QTest::newRow("write into Query1") << "DELETE FROM Query1" << false;
}

void TestServerTool::clerksRoleWritesRowsButCannotChangeTables()
{
    QFETCH(QString, sql);
    QFETCH(bool, allowed);
    ServerDatabase db;
    auto clerk = db.connect(testing_support::serverClerkRole());
    try {
        clerk->exec(sql.toUtf8());
        QVERIFY2(allowed, "the clerks' role was allowed a change of the tables");
    } catch (const data::StoreError& e) {
        QVERIFY2(!allowed, qPrintable(e.detail()));
        QVERIFY2(e.detail().contains(QLatin1String("[42501]")) || e.detail().contains(QLatin1String("[42809]"))
                     || e.detail().contains(QLatin1String("[55000]")),
                 qPrintable(e.detail()));
    }
    QCOMPARE(db.connect()
                 ->exec("SELECT count(*) FROM information_schema.columns WHERE table_name = 'tbl_student'")
                 .value(0, 0)
                 .toInt(),
             13);
}

void TestServerTool::importThenExportBringsBackEveryRecordExactly()
{
    ServerDatabase db;
    const QString source = pristine();
    execFile(source,
             {"INSERT INTO Tbl_lessen VALUES (5, 'رياضي ۲', 10, 2.5)",
              "INSERT INTO Tbl_lessen VALUES (6, 'ورزش', 10, 15)",
              "INSERT INTO Tbl_techer VALUES (3, 'کاظم  ', 'ليسانس', '021-1', 5, NULL)",
              "INSERT INTO Tbl_student VALUES (1001, 'علي', 'رضايي', 'حسن', '1390/1/1', '001', 'x', '1', '2', "
              "'تهران', 10, '1400', ?)",
              "INSERT INTO Tbl_student (Sid, lname) VALUES (1002, '')", "INSERT INTO Tbl_select VALUES (1001, 5, 3)",
              "INSERT INTO Tbl_select VALUES (1001, 6, NULL)", "INSERT INTO Tbl_no VALUES (1001, 5, 18.5)",
              "INSERT INTO Tbl_no VALUES (1001, 6, 0)", "DELETE FROM Tbl_base WHERE Bid = 3"},
             {everyByte()});
    const QString conf = db.writeConf(m_dir.path());
    Run r = runTool({"--conf", conf, "import", source});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(db.dumpRows(), dumpFile(source));
    QVERIFY(db.dumpRows().contains(QStringLiteral("Tbl_lessen|5|رياضي ۲|10|2.5")));
    QVERIFY(db.dumpRows().contains(QStringLiteral("Tbl_no|1001|5|18.5")));

    const QString target = m_dir.filePath(QStringLiteral("export.mdb"));
    r = runTool({"--conf", conf, "export", target});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(dumpFile(target), dumpFile(source));
}

void TestServerTool::exportIsAFileTheRestoreAccepts()
{
    ServerDatabase db;
    db.exec("INSERT INTO Tbl_no VALUES (1, 2, 20)");
    const QString target = m_dir.filePath(QStringLiteral("e.mdb"));
    QFile::remove(target);
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older backup");
    }
    const Run r = runTool({"--conf", db.writeConf(m_dir.path()), "export", target});
    QCOMPARE(r.exitCode, 0);
    QString why;
    QVERIFY2(app::isProgramDatabase(target, &why), qPrintable(why));
    QVERIFY(dumpFile(target).contains(QStringLiteral("Tbl_no|1|2|20")));
    // Nothing of the copy is left beside it.
    QCOMPARE(QDir(m_dir.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
}

void TestServerTool::importReplacesTheServersRecords()
{
    ServerDatabase db;
    db.exec("INSERT INTO Tbl_student (Sid, lname) VALUES (1, 'old')");
    db.exec("INSERT INTO Tbl_no VALUES (1, 2, 20)");
    const QString source = pristine();
    execFile(source, {"INSERT INTO Tbl_student (Sid, lname) VALUES (2, 'new')"});
    const Run r = runTool({"--conf", db.writeConf(m_dir.path()), "import", source});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(db.dumpRows(), dumpFile(source));
    QCOMPARE(db.count("Tbl_no"), 0);
}

void TestServerTool::importRefusesAFileARestoreRefuses_data()
{
    QTest::addColumn<QStringList>("damage");
    QTest::addColumn<QString>("says");
    QTest::newRow("not a database") << QStringList {"text"} << "not a database of the program";
    QTest::newRow("a table missing") << QStringList {"DROP TABLE Tbl_select"} << "not a database of the program";
    QTest::newRow("Query1 missing") << QStringList {"DROP VIEW Query1"} << "not a database of the program";
    QTest::newRow("text in a key column")
        << QStringList {"CREATE TABLE t AS SELECT * FROM Tbl_select", "DROP TABLE Tbl_select",
                        "CREATE TABLE Tbl_select (Sid, Cid, Tid)", "INSERT INTO Tbl_select VALUES ('x', 1, 1)"}
        << "import failed";
}

void TestServerTool::importRefusesAFileARestoreRefuses()
{
    QFETCH(QStringList, damage);
    QFETCH(QString, says);
    ServerDatabase db;
    db.exec("INSERT INTO Tbl_student (Sid, lname) VALUES (1, 'kept')");
    const QStringList before = db.dumpRows();
    const QString source = pristine();
    if (damage == QStringList {"text"}) {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a database at all");
    } else {
        execFile(source, damage);
    }
    const Run r = runTool({"--conf", db.writeConf(m_dir.path()), "import", source});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QCOMPARE(db.dumpRows(), before);
}

void TestServerTool::importTakesTheOldProgramsJetFile()
{
    using namespace testsupport::jet;
    ServerDatabase db;
    db.exec("INSERT INTO Tbl_student (Sid, lname) VALUES (9, 'old')");
    const QString source = m_dir.filePath("DataBase.mdb");
    QByteArray picture(9000, 'p');
    picture[0] = 'B';
    picture[1] = 'M';
    {
        Writer w(source, Version::Jet4);
        w.addTable("Tbl_base", {{"Bid", Kind::Long}, {"basename", Kind::Text, 20}},
                   QList<QVariantList> {{qint64(1), QStringLiteral("اول")}});
        w.addTable("Tbl_lessen", {{"Cid", Kind::Long}, {"booknam", Kind::Text}, {"Bid", Kind::Long}, {"vahed", Kind::Int}},
                   QList<QVariantList> {{qint64(2), QStringLiteral("رياضي"), qint64(1), qint64(3)}});
        w.addTable("Tbl_techer",
                   {{"Tid", Kind::Long}, {"name", Kind::Text}, {"madrak", Kind::Text}, {"tel", Kind::Text},
                    {"cid", Kind::Long}, {"addres", Kind::Memo}},
                   QList<QVariantList> {});
        QList<Column> student;
        for (const char* c : {"lname", "fname", "fader", "brithdate", "code", "jabfader", "telfader", "telhome", "adres"})
            student.append({QString::fromLatin1(c), Kind::Text});
        student.prepend({"SID", Kind::Long});
        student.append({{"bid", Kind::Long}, {"vdate", Kind::Text}, {"PICTURE", Kind::Ole}});
        w.addTable("TBL_STUDENT", student,
                   QList<QVariantList> {{qint64(1), QStringLiteral("علي کيانی"), QVariant(), QVariant(), QVariant(),
                                         QStringLiteral("0033333333"), QVariant(), QVariant(), QVariant(), QVariant(),
                                         qint64(1), QVariant(), oleWrapped(picture)}});
        w.addTable("Tbl_select", {{"Sid", Kind::Long}, {"Cid", Kind::Long}, {"Tid", Kind::Long}}, QList<QVariantList> {});
        w.addTable("Tbl_no", {{"Sid", Kind::Long}, {"Cid", Kind::Long}, {"No", Kind::Double}},
                   QList<QVariantList> {{qint64(1), qint64(2), 19.25}});
        QVERIFY2(w.finish(), qPrintable(w.error()));
    }
    const QString conf = db.writeConf(m_dir.path());
    Run r = runTool({"--conf", conf, "import", source});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(db.count("Tbl_student"), 1);
    QVERIFY(db.dumpRows().contains(QStringLiteral("Tbl_student|1|علي کيانی|NULL|NULL|NULL|0033333333|NULL|NULL|NULL|NULL|1|NULL|")
                                   + QString::fromLatin1(picture.toHex())));
    QVERIFY(db.dumpRows().contains(QStringLiteral("Tbl_no|1|2|19.25")));

    // A damaged copy is refused, the server's records as they were.
    const QStringList before = db.dumpRows();
    QFile f(source);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.resize(f.size() / 2);
    f.close();
    r = runTool({"--conf", conf, "import", source});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(r.err.contains("import failed"), qPrintable(r.err));
    QCOMPARE(db.dumpRows(), before);
}

void TestServerTool::confWithAPasswordIsRefusedWithoutShowingIt()
{
    ServerDatabase db;
    const QStringList lines = {
        db.conninfo() + QStringLiteral(" password=Secr3tWord"),
        QStringLiteral("postgresql://%1:Secr3tWord@localhost/%2").arg(testing_support::serverClerkRole(), db.name()),
    };
    for (const QString& line : lines) {
        const QString conf = m_dir.filePath(QStringLiteral("pw.conf"));
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(line.toUtf8() + "\n");
        f.close();
        const Run r = runTool({"--conf", conf, "export", m_dir.filePath(QStringLiteral("pw.mdb"))});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QLatin1String("password file")), qPrintable(r.err));
        QVERIFY(!(r.err + r.out).contains(QLatin1String("Secr3tWord")));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("pw.mdb"))));
    }
}

void TestServerTool::unreachableServerFailsWithOneLineAndNoConnectionLine()
{
    const QString line = QStringLiteral("host=/nonexistent-socket-folder port=5999 dbname=school_x user=clerk_x "
                                        "connect_timeout=2");
    const QString conf = m_dir.filePath(QStringLiteral("far.conf"));
    QFile f(conf);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(line.toUtf8());
    f.close();
    const Run r = runTool({"--conf", conf, "export", m_dir.filePath(QStringLiteral("far.mdb"))});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY(!r.err.contains(line));
    QVERIFY(!r.err.contains(QLatin1String("user=")));
}

QTEST_GUILESS_MAIN(TestServerTool)
#include "tst_server_tool.moc"
