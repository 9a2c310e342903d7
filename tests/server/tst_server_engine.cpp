// The records on a server: the switch by data/server.conf, the server's dialect of the
// program's SQL, the errors it gives as the program's store errors, a server out of reach at
// start or lost in the middle of work, the statement timeout, and nothing half stored.
#include "data_access/database.h"
#include "data_access/grid_source.h"
#include "data_access/pg/pg_client.h"
#include "data_access/pg/pg_engine.h"
#include "data_access/pg/server_setup.h"
#include "data_access/record_cursor.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"
#include "tests/support/server_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTest>

#include <thread>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using data::StoreError;
using Kind = data::StoreError::Kind;
using testing_support::ServerDatabase;

class TestServerEngine : public QObject {
    Q_OBJECT
private slots:
    void serverDialect_data();
    void serverDialect();

    void init();
    void cleanup();

    void confSwitchesToTheServerAndTheFileIsNeverMade();
    void badConfIsRefusedWithoutShowingIt_data();
    void badConfIsRefusedWithoutShowingIt();
    void serverErrorsAreTheProgramsStoreErrors_data();
    void serverErrorsAreTheProgramsStoreErrors();
    void numbersAndNamesComeBackAsTheFileGivesThem();
    void unreachableAtStartThenTheNextActionConnects();
    void lostInTheMiddleOfWorkThenTheNextActionReconnects();
    void aStatementNeverWaitsForever();
    void aTransactionCutShortStoresNothing();
    void theServerStoppedThenBackTheNextActionStores();
    void eachConnectFailureIsToldForWhatItIs();

private:
    void writeConfLine(const QString& line);
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ServerDatabase> m_db;
};

void TestServerEngine::serverDialect_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("server");
    QTest::newRow("placeholders in order") << "SELECT * FROM Tbl_no WHERE Sid = ? AND Cid = ?"
                                           << "SELECT * FROM Tbl_no WHERE Sid = $1 AND Cid = $2";
    QTest::newRow("quoted names in any case") << "SELECT \"No\" AS \"No\" FROM \"Tbl_No\""
                                              << "SELECT \"no\" AS \"no\" FROM \"tbl_no\"";
    QTest::newRow("bracketed name") << "SELECT [No] FROM Tbl_no"
                                    << "SELECT \"no\" FROM Tbl_no";
    QTest::newRow("a literal is kept whole") << "SELECT 'Why? \"Me\"', ? FROM t WHERE a = 'it''s ?'"
                                             << "SELECT 'Why? \"Me\"', $1 FROM t WHERE a = 'it''s ?'";
    QTest::newRow("doubled quote inside a name") << "SELECT \"A\"\"B\""
                                                 << "SELECT \"a\"\"b\"";
}

void TestServerEngine::serverDialect()
{
    QFETCH(QString, program);
    QFETCH(QString, server);
    QCOMPARE(QString::fromUtf8(data::pg::serverSql(program)), server);
}

void TestServerEngine::init()
{
    if (!testing_support::serverAvailable()) QSKIP("no test server (./test starts one)");
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<ServerDatabase>();
    m_db->writeConf(m_dir->path());
    data::Database::setProgramFolder(m_dir->path());
}

void TestServerEngine::cleanup()
{
    data::Database::close();
    data::Database::setProgramFolder(QString());
    data::pg::setStatementTimeoutSeconds(30);
    m_db.reset();
    m_dir.reset();
}

void TestServerEngine::writeConfLine(const QString& line)
{
    data::Database::close();
    QFile f(data::Database::serverConfPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(line.toUtf8());
}

void TestServerEngine::confSwitchesToTheServerAndTheFileIsNeverMade()
{
    QVERIFY(data::Database::onServer());
    QCOMPARE(data::Database::shared().engineName(), QStringLiteral("postgresql"));
    data::RecordCursor courses("Tbl_lessen");
    courses.addNew();
    courses.setField("Cid", "12");
    courses.setField("booknam", QStringLiteral("هندسه"));
    courses.setField("vahed", "2.5");
    courses.update();
    QCOMPARE(m_db->count("Tbl_lessen"), 1);
    QVERIFY_THROWS_EXCEPTION(StoreError, data::Database::handle());
    QVERIFY(!QFile::exists(data::Database::databasePath()));
    QCOMPARE(QDir(m_dir->path() + "/data").entryList(QDir::Files | QDir::Hidden), QStringList {"server.conf"});
}

void TestServerEngine::badConfIsRefusedWithoutShowingIt_data()
{
    QTest::addColumn<QString>("text");
    // A conf of comments only names no server: the records stay in the file (tst_data_access).
    QTest::newRow("two lines") << "dbname=a\ndbname=b\n";
    QTest::newRow("not a connection line") << "this is not=valid = at all";
    QTest::newRow("a password") << "dbname=x user=y password=Secr3tWord";
    QTest::newRow("a password in a URI") << "postgresql://y:Secr3tWord@localhost/x";
}

void TestServerEngine::badConfIsRefusedWithoutShowingIt()
{
    QFETCH(QString, text);
    writeConfLine(text);
    try {
        data::Statement q("SELECT 1");
        QFAIL("a bad conf was used");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().startsWith(data::messages::serverConfRefused(QString()).trimmed()),
                 qPrintable(e.message()));
        QVERIFY(!e.message().contains(QLatin1String("Secr3tWord")));
        QVERIFY(!e.detail().contains(QLatin1String("Secr3tWord")));
        QVERIFY(!QString::fromUtf8(e.what()).contains(QLatin1String("Secr3tWord")));
    }
    QVERIFY(!QFile::exists(data::Database::databasePath()));
}

void TestServerEngine::serverErrorsAreTheProgramsStoreErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("kind");
    QTest::newRow("a key stored already")
        << "INSERT INTO Tbl_base (Bid, basename) VALUES (1, 'x')" << int(Kind::Duplicate);
    QTest::newRow("text in a number column")
        << "INSERT INTO Tbl_no (Sid, Cid, No) VALUES (1, 1, 'twenty')" << int(Kind::WrongType);
    QTest::newRow("no such table") << "SELECT * FROM Tbl_nothing" << int(Kind::NoSuchTable);
    QTest::newRow("no such column") << "SELECT nothing FROM Tbl_no" << int(Kind::NoSuchTable);
    QTest::newRow("the clerks may not drop") << "DROP TABLE Tbl_no" << int(Kind::Refused);
}

void TestServerEngine::serverErrorsAreTheProgramsStoreErrors()
{
    QFETCH(QString, sql);
    QFETCH(int, kind);
    const QStringList before = m_db->dumpRows();
    try {
        data::Statement(sql).run();
        QFAIL("the server took it");
    } catch (const StoreError& e) {
        QCOMPARE(int(e.kind()), kind);
        QVERIFY(!e.message().isEmpty());
    }
    QCOMPARE(m_db->dumpRows(), before);
    // The connection goes on working.
    QCOMPARE(data::Statement("SELECT count(*) FROM Tbl_base").next(), true);
}

void TestServerEngine::numbersAndNamesComeBackAsTheFileGivesThem()
{
    m_db->exec("INSERT INTO Tbl_lessen VALUES (5, 'ریاضی', 10, 15), (6, 'ورزش', 10, 2.5)");
    m_db->exec("INSERT INTO Tbl_techer (Tid, name, cid) VALUES (1, 'x', 5)");
    m_db->exec("INSERT INTO Tbl_no VALUES (1, 5, 18.5)");
    data::GridSource courses;
    courses.setRecordSource("Tbl_lessen");
    courses.refresh();
    QCOMPARE(courses.columns(), (QStringList {"Cid", "booknam", "Bid", "vahed"}));
    QCOMPARE(courses.fieldText("vahed"), QStringLiteral("15"));
    courses.setCurrentRow(1);
    QCOMPARE(courses.fieldText("vahed"), QStringLiteral("2.5"));
    data::GridSource teachers;
    teachers.setRecordSource("SELECT * FROM Tbl_techer");
    teachers.refresh();
    QCOMPARE(teachers.columns(), (QStringList {"Tid", "name", "madrak", "tel", "cid", "addres"}));
    data::Statement grade("SELECT \"No\", count(*) AS n, sum(Cid) AS s FROM Tbl_no GROUP BY \"No\"");
    QVERIFY(grade.next());
    QCOMPARE(grade.columnName(0), QStringLiteral("No"));
    QCOMPARE(grade.cell(0).text(), QStringLiteral("18.5"));
    QCOMPARE(grade.cell(1).type, data::CellType::Integer);
    QCOMPARE(grade.cell(2).type, data::CellType::Integer);  // a sum of whole numbers is whole
    QCOMPARE(grade.cell(2).integer, 5);
}

void TestServerEngine::unreachableAtStartThenTheNextActionConnects()
{
    const QString good = m_db->conninfo();
    writeConfLine("host=/nonexistent-vorlan-socket connect_timeout=3 " + good);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            data::RecordCursor courses("Tbl_lessen");
            QFAIL("an unreachable server was used");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), Kind::Unreachable);
            QCOMPARE(e.message(), data::messages::serverNotReachable());
            QVERIFY(!e.message().contains(QLatin1String("dbname")));
            QVERIFY(!e.detail().contains(good));
        }
    }
    // The server is back (the conf mended): the next action connects, with no restart.
    QFile f(data::Database::serverConfPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(good.toUtf8());
    f.close();
    data::RecordCursor courses("Tbl_lessen");
    QVERIFY(!courses.findFirst({{"Cid", 1}}));
}

void TestServerEngine::lostInTheMiddleOfWorkThenTheNextActionReconnects()
{
    data::RecordCursor courses("Tbl_lessen");
    data::Statement who("SELECT pg_backend_pid()");
    QVERIFY(who.next());
    const qint64 backend = who.cell(0).integer;
    // The administrator ends the program's session (as a restarted or unplugged server would)
    // and waits until it has ended, so that the next write meets a lost connection however
    // busy the machine is.
    auto admin = std::make_unique<data::pg::Session>("dbname=postgres", testing_support::serverAdminRole());
    QVERIFY(admin->exec("SELECT pg_terminate_backend($1::int, 10000)", {backend}).value(0, 0).toBool());

    courses.addNew();
    courses.setField("Cid", "7");
    courses.setField("booknam", QStringLiteral("شیمی"));
    try {
        courses.update();
        QFAIL("a write on a lost connection was reported saved");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), Kind::Unreachable);
        QCOMPARE(e.message(), data::messages::serverNotReachable());
    }
    QCOMPARE(m_db->count("Tbl_lessen"), 0);

    // The next action reconnects and works.
    courses.addNew();
    courses.setField("Cid", "7");
    courses.setField("booknam", QStringLiteral("شیمی"));
    courses.update();
    QCOMPARE(m_db->count("Tbl_lessen"), 1);
}

void TestServerEngine::aStatementNeverWaitsForever()
{
    data::pg::setStatementTimeoutSeconds(1);
    data::Database::close();
    m_db->exec("INSERT INTO Tbl_no VALUES (1, 1, 10)");
    // Another session holds the table and does not let go.
    auto other = m_db->connect();
    other->execScript("BEGIN; LOCK TABLE Tbl_no IN ACCESS EXCLUSIVE MODE");
    QElapsedTimer t;
    t.start();
    try {
        data::RecordCursor grades("Tbl_no");
        grades.findFirst({{"Sid", 1}, {"Cid", 1}});
        QFAIL("a statement waited without end");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), Kind::Busy);
        QCOMPARE(e.message(), data::messages::serverTimedOut(1));
    }
    QVERIFY(t.elapsed() < 10000);
    other->execScript("ROLLBACK");
    // The timeout and a search path of the program's schema only come with the connection,
    // beside the conf's own options.
    writeConfLine(m_db->conninfo() + " options='-c work_mem=8MB'");
    for (const auto& [setting, value] :
         {std::pair {"statement_timeout", "1s"}, {"search_path", "public"}, {"work_mem", "8MB"}}) {
        data::Statement show(QStringLiteral("SHOW %1").arg(QLatin1String(setting)));
        QVERIFY(show.next());
        QCOMPARE(show.value(0).toString(), QLatin1String(value));
    }
    data::RecordCursor grades("Tbl_no");
    QVERIFY(grades.findFirst({{"Sid", 1}, {"Cid", 1}}));
}

void TestServerEngine::aTransactionCutShortStoresNothing()
{
    try {
        data::Transaction tx;
        data::Statement("INSERT INTO Tbl_student (Sid, lname) VALUES (1, 'a')").run();
        data::Statement("INSERT INTO Tbl_student (Sid, lname) VALUES (1, 'again')").run();
        tx.commit();
        QFAIL("a duplicate key was stored");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), Kind::Duplicate);
    }
    QCOMPARE(m_db->count("Tbl_student"), 0);
    // And the shared connection is ready for the next action.
    data::Statement("INSERT INTO Tbl_student (Sid, lname) VALUES (2, 'b')").run();
    QCOMPARE(m_db->count("Tbl_student"), 1);
}

namespace {

// A cluster of this test's own (tests/server/own_cluster.sh), which it may stop and start.
class OwnCluster {
public:
    OwnCluster() : m_port(QString::number(41000 + QCoreApplication::applicationPid() % 20000))
    {
        m_ok = run({"init", m_dir.path(), m_port});
    }
    // The script stops the server and removes the folder; whatever is left goes with m_dir.
    ~OwnCluster() { run({"remove", m_dir.path()}); }
    bool ok() const { return m_ok; }
    bool stop() { return run({"stop", m_dir.path()}); }
    bool tls() { return run({"tls", m_dir.path(), m_port}); }
    QString port() const { return m_port; }
    bool start(const QStringList& settings = {}) { return run(QStringList {"start", m_dir.path(), m_port} + settings); }
    QString folder() const { return m_dir.path(); }
    QString conninfo(const QString& db, const QString& user) const
    {
        return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 connect_timeout=3")
            .arg(m_dir.path(), m_port, db, user);
    }

private:
    static bool run(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral("bash"), QStringList {QStringLiteral(VORLAN_OWN_CLUSTER)} + args);
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QTemporaryDir m_dir;
    QString m_port;
    bool m_ok = false;
};

}  // namespace

// The server stopped at once while the program works (a power cut, pg_ctl stop -m immediate):
// the next action says the server is out of reach and stores nothing; once the server is back,
// the action after connects and stores.
void TestServerEngine::theServerStoppedThenBackTheNextActionStores()
{
    OwnCluster cluster;
    QVERIFY(cluster.ok());
    try {
        data::pg::Session admin(cluster.conninfo("postgres", "vorlan_admin"));
        admin.execScript("CREATE DATABASE school");
        admin.execScript("CREATE ROLE school_clerks NOLOGIN; CREATE ROLE sara LOGIN IN ROLE school_clerks");
        data::pg::Session owner(cluster.conninfo("school", "vorlan_admin"));
        data::pg::initDatabase(owner, "school_clerks");
    } catch (const StoreError& e) {
        QFAIL(qPrintable(e.detail()));
    }
    writeConfLine(cluster.conninfo("school", "sara"));
    auto save = [](int cid) {
        data::RecordCursor courses("Tbl_lessen");
        courses.addNew();
        courses.setField("Cid", QString::number(cid));
        courses.setField("booknam", QStringLiteral("هندسه"));
        courses.update();
    };
    try {
        save(1);
    } catch (const StoreError& e) {
        QFAIL(qPrintable(e.detail()));
    }
    QVERIFY(cluster.stop());
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            save(2);
            QFAIL("a save was reported done with the server stopped");
        } catch (const StoreError& e) {
            QVERIFY2(e.kind() == Kind::Unreachable, qPrintable(e.detail()));
            QCOMPARE(e.message(), data::messages::serverNotReachable());
        }
    }
    QVERIFY(cluster.start());
    try {
        save(2);
        data::pg::Session check(cluster.conninfo("school", "vorlan_admin"));
        QCOMPARE(check.exec("SELECT count(*) FROM tbl_lessen").value(0, 0).toInt(), 2);
    } catch (const StoreError& e) {
        QFAIL(qPrintable(e.detail()));
    }
}

// Each way a connection fails has its own sentence; the wait is named only when there was one.
void TestServerEngine::eachConnectFailureIsToldForWhatItIs()
{
    auto failure = [](const QString& conninfo) -> StoreError {
        QElapsedTimer t;
        t.start();
        try {
            data::pg::Session c(conninfo);
        } catch (const StoreError& e) {
            if (e.message() != data::messages::serverUnreachableAfter(2) && t.elapsed() > 1500)
                qWarning("a failure without a wait took %lld ms", t.elapsed());
            return e;
        }
        return StoreError(Kind::Refused, QStringLiteral("connected"));
    };
    const QString good = m_db->conninfo();
    QTemporaryDir scratch;
    // A wrong password, and none at all, on the test server.
    const QByteArray passfile = qgetenv("PGPASSFILE");
    {
        QFile f(scratch.filePath("wrong.pgpass"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("*:*:*:*:not-the-password\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    qputenv("PGPASSFILE", scratch.filePath("wrong.pgpass").toUtf8());
    const StoreError wrong = failure(good);
    qputenv("PGPASSFILE", scratch.filePath("none.pgpass").toUtf8());
    const StoreError none = failure(good);
    qputenv("PGPASSFILE", passfile);
    QCOMPARE(wrong.message(), data::messages::serverLoginRefused());
    QCOMPARE(none.message(), data::messages::serverLoginRefused());
    QCOMPARE(failure(good + " user=nobody_of_ours").message(), data::messages::serverLoginRefused());

    // Nothing listens where the conf points: at once, and no wait named.
    QCOMPARE(failure("host=/nonexistent-vorlan-socket connect_timeout=2 dbname=x").message(),
             data::messages::serverNotReachable());

    // Something takes the connection and never answers: the wait, and its length.
    const QString silent = scratch.filePath("silent");
    QDir().mkpath(silent);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = (silent + "/.s.PGSQL.5999").toUtf8();
    std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(listener, 4) == 0);
    QElapsedTimer waited;
    waited.start();
    const QString nowhere = "host=" + silent + " port=5999 connect_timeout=2 dbname=x user=y";
    const StoreError never = failure(nowhere);
    QCOMPARE(never.message(), data::messages::serverUnreachableAfter(2));
    QVERIFY(waited.elapsed() >= 1900 && waited.elapsed() < 8000);
    // The next step of the same action does not wait a second time.
    waited.restart();
    QCOMPARE(failure(nowhere).message(), data::messages::serverUnreachableAfter(2));
    QVERIFY(waited.elapsed() < 1000);
    ::close(listener);

    // A role pg_hba.conf turns away, and a server with no room for one more connection.
    OwnCluster cluster;
    QVERIFY(cluster.ok());
    try {
        data::pg::Session admin(cluster.conninfo("postgres", "vorlan_admin"));
        admin.execScript("CREATE ROLE vorlan_refused LOGIN; CREATE ROLE sara LOGIN");
    } catch (const StoreError& e) {
        QFAIL(qPrintable(e.detail()));
    }
    QCOMPARE(failure(cluster.conninfo("postgres", "vorlan_refused")).message(), data::messages::serverLoginRefused());
    QVERIFY(cluster.stop());
    QVERIFY(cluster.start({"max_connections=3", "superuser_reserved_connections=0"}));
    std::vector<std::unique_ptr<data::pg::Session>> held;
    try {
        for (int i = 0; i < 3; ++i)
            held.push_back(std::make_unique<data::pg::Session>(cluster.conninfo("postgres", "sara")));
    } catch (const StoreError& e) {
        QFAIL(qPrintable(e.detail()));
    }
    QCOMPARE(failure(cluster.conninfo("postgres", "sara")).message(), data::messages::serverTooManyConnections());
    held.clear();

    // By TLS on the loopback address: a certificate for another host name, one no trusted
    // authority signed, and (to be sure of the set-up) the right one.
    QVERIFY(cluster.tls());
    const QString tcp = QStringLiteral("port=%1 dbname=postgres user=sara connect_timeout=3 ").arg(cluster.port());
    const QString ours = cluster.folder() + "/server.crt", other = cluster.folder() + "/other.crt";
    QCOMPARE(failure("host=127.0.0.1 sslmode=verify-full sslrootcert=" + ours + " " + tcp).message(),
             data::messages::serverCertificateMismatch());
    QCOMPARE(failure("host=localhost hostaddr=127.0.0.1 sslmode=verify-ca sslrootcert=" + other + " " + tcp).message(),
             data::messages::serverCertificateMismatch());
    const StoreError right =
        failure("host=localhost hostaddr=127.0.0.1 sslmode=verify-full sslrootcert=" + ours + " " + tcp);
    QVERIFY2(right.message() == QLatin1String("connected"), qPrintable(right.detail()));
}

QTEST_GUILESS_MAIN(TestServerEngine)
#include "tst_server_engine.moc"
