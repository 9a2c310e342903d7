// vorlan-server, run as a separate program against fresh databases of the test cluster:
// init, import and export, what each refuses, what the clerks' role may do, and that no line
// it prints shows a password or the connection line.
#include "data_access/backup/backup.h"
#include "data_access/pg/server_rows.h"
#include "data_access/store_messages.h"
#include "data_access/pg/pg_client.h"
#include "data_access/store_error.h"
#include "tests/support/row_dump.h"
#include "data_access/database.h"
#include "data_access/sqlite_engine.h"
#include "tests/support/jet_writer.h"
#include "tests/support/server_database.h"
#include "tests/support/test_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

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
QStringList dumpFile(const QString& path) { return testing_support::dumpFile(path); }

// Runs statements on an SQLite file (a copy of the program's fresh database), through the
// program's own opening: its history functions are there for the file's triggers. A statement
// with placeholders takes the values given.
void execFile(const QString& path, const QStringList& statements, const QVariantList& photo = {})
{
    auto db = data::openSqliteFile(path);
    for (const QString& s : statements) {
        const QString failed = testing_support::runOn(*db, s, s.contains(QLatin1Char('?')) ? photo : QVariantList());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
}

// Roles of the whole cluster a test makes, dropped again at the end (declared before the test's
// database, so that they go after it).
class ClusterRoles {
public:
    explicit ClusterRoles(QStringList names) : m_names(std::move(names)) {}
    ~ClusterRoles()
    {
        try {
            data::pg::Session admin(QStringLiteral("dbname=postgres"), testing_support::serverAdminRole());
            for (const QString& n : m_names) admin.execScript("DROP ROLE IF EXISTS " + admin.quotedIdentifier(n));
        } catch (const data::StoreError& e) {
            qWarning("cannot drop the test roles: %s", qPrintable(e.detail()));
        }
    }
    // A name of this run: a role made by one test never meets another run's.
    static QString name(const QString& base)
    {
        return base + QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
    }

private:
    QStringList m_names;
};

// Runs statements as the cluster's superuser in the given database.
void asAdmin(const QString& database, const QStringList& statements)
{
    data::pg::Session admin(QStringLiteral("dbname=") + database, testing_support::serverAdminRole());
    for (const QString& sql : statements) admin.execScript(sql.toUtf8());
}

// The test cluster's one password, as its password file holds it.
QByteArray clusterPassword()
{
    QFile f(qEnvironmentVariable("PGPASSFILE"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray line = f.readLine().trimmed();
    return line.mid(line.lastIndexOf(':') + 1);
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
    void initMakesAGroupThatCannotLogInAndClosesTheSchema();
    void eachClerkHasALoginOfHisOwn();
    void addClerkAsksForThePasswordOnTheTerminal();
    void clerksRoleWritesRowsButCannotChangeTables_data();
    void clerksRoleWritesRowsButCannotChangeTables();
    void importThenExportBringsBackEveryRecordExactly();
    void exportIsAFileTheRestoreAccepts();
    void importReplacesTheServersRecords();
    void importRefusesAFileARestoreRefuses_data();
    void importRefusesAFileARestoreRefuses();
    void importTakesTheOldProgramsJetFile();
    void aLongCopyIsNotCutButAHeldLockIsToldAsATimeout();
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
    const Run r = runTool({"--conf", conf, "--user", testing_support::serverOwnerRole(), "--clerks",
                           testing_support::serverClerksGroup(), "init"});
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
    // The clerks' group as the test makes it ("G" stands for its name, "DB" for the database's).
    QTest::addColumn<QStringList>("setUp");
    QTest::addColumn<QString>("clerks");  // empty: the group the test made
    QTest::addColumn<QString>("says");
    const QString owner = testing_support::serverOwnerRole(), admin = testing_support::serverAdminRole();
    QTest::newRow("the owner itself") << QStringList {} << owner << "would own the tables";
    QTest::newRow("no such role") << QStringList {} << "nobody_here"
                                  << "does not exist";
    QTest::newRow("a superuser") << QStringList {} << admin << "superuser";
    QTest::newRow("a login") << QStringList {} << testing_support::serverClerkRole() << "can log in";
    QTest::newRow("a member of the owner")
        << QStringList {"CREATE ROLE G NOLOGIN IN ROLE " + owner} << QString() << "would own the tables";
    QTest::newRow("a member of a superuser, through another role")
        << QStringList {"CREATE ROLE G_mid NOLOGIN IN ROLE " + admin, "CREATE ROLE G NOLOGIN IN ROLE G_mid"}
        << QString() << "member of a superuser";
    QTest::newRow("CREATEROLE") << QStringList {"CREATE ROLE G NOLOGIN CREATEROLE"} << QString() << "CREATEROLE";
    QTest::newRow("CREATEDB") << QStringList {"CREATE ROLE G NOLOGIN CREATEDB"} << QString() << "CREATEDB";
    QTest::newRow("BYPASSRLS") << QStringList {"CREATE ROLE G NOLOGIN BYPASSRLS"} << QString() << "BYPASSRLS";
    QTest::newRow("owns the database") << QStringList {"CREATE ROLE G NOLOGIN", "ALTER DATABASE DB OWNER TO G"}
                                       << QString() << "owns the database";
    QTest::newRow("owns the schema") << QStringList {"CREATE ROLE G NOLOGIN", "\\c", "ALTER SCHEMA public OWNER TO G"}
                                     << QString() << "owns the schema";
}

void TestServerTool::initRefusesAClerksRoleThatWouldOwnOrRuleTheTables()
{
    QFETCH(QStringList, setUp);
    QFETCH(QString, clerks);
    QFETCH(QString, says);
    const QString group = ClusterRoles::name(QStringLiteral("vt_group"));
    ClusterRoles roles({group, group + QStringLiteral("_mid")});
    ServerDatabase db(ServerDatabase::Schema::None);
    // Statements after "\\c" run in the test's database, those before it in the cluster's.
    QStringList cluster, inDatabase;
    bool there = false;
    for (QString sql : setUp) {
        if (sql == QLatin1String("\\c")) {
            there = true;
            continue;
        }
        sql.replace(QLatin1String("G_mid"), group + QStringLiteral("_mid"));
        sql.replace(QRegularExpression(QStringLiteral("\\bG\\b")), group);
        sql.replace(QRegularExpression(QStringLiteral("\\bDB\\b")), db.name());
        (there ? inDatabase : cluster) << sql;
    }
    asAdmin(QStringLiteral("postgres"), cluster);
    asAdmin(db.name(), inDatabase);
    // The roles init could have made: the group's and the database's names (other tests make
    // roles of their own in the same cluster meanwhile).
    const QString rolesOfThisTest =
        QStringLiteral("SELECT count(*) FROM pg_roles WHERE starts_with(rolname, '%1') OR starts_with(rolname, '%2')")
            .arg(group, db.name());
    const QString roleBefore = db.connect()->exec(rolesOfThisTest.toUtf8()).value(0, 0).toString();
    const Run r = runTool({"--conf", db.writeConf(m_dir.path()), "--user", testing_support::serverOwnerRole(),
                           "--clerks", clerks.isEmpty() ? group : clerks, "init"});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    auto c = db.connect();
    QCOMPARE(c->exec("SELECT count(*) FROM pg_class WHERE relname = 'tbl_base'").value(0, 0).toInt(), 0);
    QCOMPARE(c->exec(rolesOfThisTest.toUtf8()).value(0, 0).toString(), roleBefore);
}

void TestServerTool::initMakesAGroupThatCannotLogInAndClosesTheSchema()
{
    // An owner that may make roles; a database whose schema lets everyone create, as one
    // upgraded from an older server does.
    const QString owner = ClusterRoles::name(QStringLiteral("vt_maker"));
    ClusterRoles roles({owner});
    {
        ServerDatabase db(ServerDatabase::Schema::None);
        const QString made = db.name() + QStringLiteral("_clerks");
        ClusterRoles alsoMade({made});
        asAdmin(QStringLiteral("postgres"),
                {"CREATE ROLE " + owner + " LOGIN CREATEROLE PASSWORD '" + clusterPassword() + "'",
                 "ALTER DATABASE " + db.name() + " OWNER TO " + owner});
        asAdmin(db.name(), {"GRANT CREATE ON SCHEMA public TO PUBLIC"});
        const Run r = runTool({"--conf", db.writeConf(m_dir.path()), "--user", owner, "init"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        auto c = db.connect(owner);
        const data::pg::Result g =
            c->exec("SELECT rolcanlogin, has_table_privilege(rolname, 'tbl_student', 'UPDATE'), "
                    "has_schema_privilege(rolname, 'public', 'CREATE') FROM pg_roles WHERE rolname = $1",
                    {made});
        QCOMPARE(g.rows(), 1);
        QCOMPARE(g.value(0, 0).toBool(), false);
        QCOMPARE(g.value(0, 1).toBool(), true);
        QCOMPARE(g.value(0, 2).toBool(), false);
        // A clerk of the group may not create in the schema, whatever the upgrade left.
        asAdmin(QStringLiteral("postgres"), {"GRANT " + made + " TO " + testing_support::serverClerkRole()});
        auto clerk = db.connect(testing_support::serverClerkRole());
        clerk->exec("INSERT INTO Tbl_lessen (Cid, booknam) VALUES (1, 'x')");
        try {
            clerk->exec("CREATE TABLE public.mine (x int)");
            QFAIL("a clerk created a table in the program's schema");
        } catch (const data::StoreError& e) {
            QVERIFY2(e.detail().contains(QLatin1String("[42501]")), qPrintable(e.detail()));
        }
        clerk.reset();
        c.reset();
        asAdmin(QStringLiteral("postgres"), {"REVOKE " + made + " FROM " + testing_support::serverClerkRole()});
        asAdmin(db.name(), {"DROP OWNED BY " + made});
    }
}

// Each clerk logs in as himself: one clerk's session can neither change another's password or
// settings nor end his session, and the program's rows still work for the other.
void TestServerTool::eachClerkHasALoginOfHisOwn()
{
    const QString a = ClusterRoles::name(QStringLiteral("vt_clerk_a")),
                  b = ClusterRoles::name(QStringLiteral("vt_clerk_b"));
    ClusterRoles roles({a, b});
    ServerDatabase db;
    const QString conf = db.writeConf(m_dir.path());
    const QString pwFile = m_dir.filePath(QStringLiteral("pw.txt"));
    {
        QFile f(pwFile);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(clusterPassword() + "\n");
    }
    for (const QString& name : {a, b}) {
        const Run r = runTool({"--conf", conf, "--user", testing_support::serverAdminRole(), "--password-file", pwFile,
                               "add-clerk", name});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY(!(r.out + r.err).contains(QString::fromUtf8(clusterPassword())));
    }
    // A second clerk of the same name is refused.
    Run r = runTool(
        {"--conf", conf, "--user", testing_support::serverAdminRole(), "--password-file", pwFile, "add-clerk", a});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QLatin1String("exists already")), qPrintable(r.err));

    auto clerkA = db.connect(a);
    auto clerkB = db.connect(b);
    const QVariant pidB = clerkB->exec("SELECT pg_backend_pid()").value(0, 0);
    const QStringList refused = {
        "ALTER ROLE " + b + " PASSWORD 'taken'",
        "ALTER ROLE " + b + " SET default_transaction_read_only = on",
        "ALTER ROLE " + testing_support::serverClerksGroup() + " SET default_transaction_read_only = on",
        "SELECT pg_terminate_backend(" + pidB.toString() + ")",
        "CREATE ROLE vt_sneaky LOGIN",
    };
    for (const QString& sql : refused) {
        try {
            clerkA->exec(sql.toUtf8());
            QFAIL(qPrintable("clerk A was allowed: " + sql));
        } catch (const data::StoreError& e) {
            QVERIFY2(e.detail().contains(QLatin1String("[42501]")), qPrintable(e.detail()));
        }
    }
    clerkB->exec("INSERT INTO Tbl_lessen (Cid, booknam) VALUES (5, 'b')");
    QCOMPARE(db.connect(b)->exec("SHOW default_transaction_read_only").value(0, 0).toString(), QStringLiteral("off"));

    // remove-clerk ends A's login and his session; it refuses a role that is no clerk's login.
    r = runTool({"--conf", conf, "--user", testing_support::serverAdminRole(), "remove-clerk", a});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QVERIFY_THROWS_EXCEPTION(data::StoreError, clerkA->exec("SELECT 1"));
    QVERIFY_THROWS_EXCEPTION(data::StoreError, db.connect(a));
    for (const QString& other : {testing_support::serverOwnerRole(), testing_support::serverClerksGroup(),
                                 testing_support::serverAdminRole()}) {
        r = runTool({"--conf", conf, "--user", testing_support::serverAdminRole(), "remove-clerk", other});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QLatin1String("not a clerk")), qPrintable(r.err));
    }
    clerkB->exec("UPDATE Tbl_lessen SET booknam = 'bb' WHERE Cid = 5");
    QCOMPARE(clerkB->exec("SELECT booknam FROM Tbl_lessen WHERE Cid = 5").value(0, 0).toString(), QStringLiteral("bb"));
}

// Without --password-file, add-clerk asks on the terminal, twice, without showing what is
// typed; two different answers make nothing.
void TestServerTool::addClerkAsksForThePasswordOnTheTerminal()
{
    const QString name = ClusterRoles::name(QStringLiteral("vt_clerk_tty"));
    ClusterRoles roles({name});
    ServerDatabase db;
    const QString conf = db.writeConf(m_dir.path());
    const QByteArray password = clusterPassword();
    // The tool under a terminal of its own (script(1)), answering each prompt once it shows.
    auto typeAt = [&](const QByteArray& second) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("script"),
                {"-qec",
                 QStringLiteral("%1 --conf %2 --user %3 add-clerk %4")
                     .arg(QStringLiteral(VORLAN_SERVER_TOOL), conf, testing_support::serverAdminRole(), name),
                 "/dev/null"});
        QByteArray seen;
        auto waitFor = [&](const QByteArray& prompt) {
            QElapsedTimer t;
            t.start();
            while (!seen.contains(prompt) && t.elapsed() < 20000 && p.state() != QProcess::NotRunning) {
                p.waitForReadyRead(200);
                seen += p.readAll();
            }
            return seen.contains(prompt);
        };
        if (waitFor("Password for")) p.write(password + "\n");
        if (waitFor("The same again")) p.write(second + "\n");
        p.waitForFinished(30000);
        seen += p.readAll();
        return Run {p.exitCode(), QString::fromUtf8(seen), QString()};
    };
    Run r = typeAt("something else");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.out.contains(QLatin1String("differ")), qPrintable(r.out));
    QVERIFY_THROWS_EXCEPTION(data::StoreError, db.connect(name));
    r = typeAt(password);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(!r.out.contains(QString::fromUtf8(password)), "the terminal showed the password");
    QVERIFY(db.connect(name)->exec("SELECT count(*) FROM Tbl_base").value(0, 0).toInt() == 12);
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
    QVERIFY2(data::backup::isProgramDatabase(target, &why), qPrintable(why));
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
    QTest::newRow("text holding a NUL character")
        << QStringList {"INSERT INTO Tbl_student (Sid, lname) VALUES (5, 'abc' || char(0) || 'def')"} << "NUL";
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
        w.addTable("Tbl_lessen",
                   {{"Cid", Kind::Long}, {"booknam", Kind::Text}, {"Bid", Kind::Long}, {"vahed", Kind::Int}},
                   QList<QVariantList> {{qint64(2), QStringLiteral("رياضي"), qint64(1), qint64(3)}});
        w.addTable("Tbl_techer",
                   {{"Tid", Kind::Long},
                    {"name", Kind::Text},
                    {"madrak", Kind::Text},
                    {"tel", Kind::Text},
                    {"cid", Kind::Long},
                    {"addres", Kind::Memo}},
                   QList<QVariantList> {});
        QList<Column> student;
        for (const char* c :
             {"lname", "fname", "fader", "brithdate", "code", "jabfader", "telfader", "telhome", "adres"})
            student.append({QString::fromLatin1(c), Kind::Text});
        student.prepend({"SID", Kind::Long});
        student.append({{"bid", Kind::Long}, {"vdate", Kind::Text}, {"PICTURE", Kind::Ole}});
        w.addTable("TBL_STUDENT", student,
                   QList<QVariantList> {{qint64(1), QStringLiteral("علي کيانی"), QVariant(), QVariant(), QVariant(),
                                         QStringLiteral("0033333333"), QVariant(), QVariant(), QVariant(), QVariant(),
                                         qint64(1), QVariant(), oleWrapped(picture)}});
        w.addTable("Tbl_select", {{"Sid", Kind::Long}, {"Cid", Kind::Long}, {"Tid", Kind::Long}},
                   QList<QVariantList> {});
        w.addTable("Tbl_no", {{"Sid", Kind::Long}, {"Cid", Kind::Long}, {"No", Kind::Double}},
                   QList<QVariantList> {{qint64(1), qint64(2), 19.25}});
        QVERIFY2(w.finish(), qPrintable(w.error()));
    }
    const QString conf = db.writeConf(m_dir.path());
    Run r = runTool({"--conf", conf, "import", source});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(db.count("Tbl_student"), 1);
    QVERIFY(db.dumpRows().contains(
        QStringLiteral("Tbl_student|1|علي کيانی|NULL|NULL|NULL|0033333333|NULL|NULL|NULL|NULL|1|NULL|")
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

// A copy slower than a statement may take (a slow disk) is not cut while rows come; one that
// meets a table another session holds says it timed out.
void TestServerTool::aLongCopyIsNotCutButAHeldLockIsToldAsATimeout()
{
    ServerDatabase db;
    // Photos that do not compress: the server keeps (and the copy counts) all their bytes.
    QByteArray photo(256 * 1024, Qt::Uninitialized);
    QRandomGenerator random(23);
    for (char& c : photo) c = char(random.generate());
    for (int sid = 1; sid <= 40; ++sid)
        db.exec("INSERT INTO Tbl_student (Sid, lname, Picture) VALUES ($1, 'x', $2)", {qint64(sid), photo});
    data::pg::setStatementTimeoutSeconds(1);
    struct Restore {
        ~Restore() { data::pg::setStatementTimeoutSeconds(30); }
    } restore;
    data::pg::Session server(db.conninfo(testing_support::serverOwnerRole()));
    QElapsedTimer took;
    took.start();
    const QString target = m_dir.filePath(QStringLiteral("slow.mdb"));
    int calls = 0;
    // A disk far slower than the server, while the students (nearly all the bytes) are copied.
    const data::backup::BackupResult slow = data::pg::backupServerRecords(server, target, [&calls](double done) {
        if (done > 0.1 && done < 0.9 && ++calls <= 5) QThread::msleep(400);
        return true;
    });
    QVERIFY2(slow, qPrintable(slow.detail));
    QVERIFY2(took.elapsed() > 1500, "the copy was not slower than a statement may take");
    QCOMPARE(dumpFile(target).filter(QStringLiteral("Tbl_student|")).size(), 40);

    auto other = db.connect();
    other->execScript("BEGIN; LOCK TABLE Tbl_student IN ACCESS EXCLUSIVE MODE");
    data::pg::Session again(db.conninfo(testing_support::serverOwnerRole()));
    const data::backup::BackupResult held =
        data::pg::backupServerRecords(again, m_dir.filePath(QStringLiteral("held.mdb")));
    QVERIFY(!held);
    QCOMPARE(held.message, data::messages::serverTimedOut(1));
    QVERIFY2(!held.detail.contains(QLatin1String("aborted")), qPrintable(held.detail));
    const data::backup::BackupResult restoreHeld = data::pg::restoreServerRecords(again, target, QString());
    QVERIFY(!restoreHeld);
    QCOMPARE(restoreHeld.message, data::messages::serverTimedOut(1));
    other->execScript("ROLLBACK");
}

void TestServerTool::confWithAPasswordIsRefusedWithoutShowingIt()
{
    ServerDatabase db;
    const QStringList lines = {
        db.conninfo() + QStringLiteral(" password=Secr3tWord"),
        QStringLiteral("postgresql://%1:Secr3tWord@localhost/%2").arg(testing_support::serverClerkRole(), db.name()),
        // Lines libpq cannot read: what it says about them quotes them.
        QStringLiteral("postgresql://clerk:Secr3tWord@[::1:5432/vorlan"),
        QStringLiteral("postgresql://clerk:Secr3tWord@host/db?nosuchoption=1"),
        QStringLiteral("postgresql://clerk:Secr3tWord@host:5432/db?sslmode=verify-full&%zz"),
        QStringLiteral("host=x password'Secr3tWord"),
    };
    for (const QString& line : lines) {
        const QString conf = m_dir.filePath(QStringLiteral("pw.conf"));
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(line.toUtf8() + "\n");
        f.close();
        const Run r = runTool({"--conf", conf, "export", m_dir.filePath(QStringLiteral("pw.mdb"))});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QLatin1String("password file")) || r.err.contains(QLatin1String("cannot use the conf")),
                 qPrintable(r.err));
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        QVERIFY2(!(r.err + r.out).contains(QLatin1String("Secr3tWord")), qPrintable(r.err));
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
