/*
 * Creates a uniquely named PostgreSQL database for a test, hands out connections to it and drops
 * it when the object dies. The constructor and destructor work as the admin role through the
 * postgres database. connect() defaults to the owner role, while conninfo() and writeConf()
 * default to the clerk. Role names come from environment variables, and dumpRows(), exec() and
 * count() each open a session of their own.
 */
#include "tests/support/server_database.h"

#include "data_access/pg/pg_client.h"
#include "data_access/pg/server_setup.h"
#include "data_access/store_error.h"
#include "tests/support/row_dump.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>

namespace testing_support {

namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

std::unique_ptr<data::pg::Session> connectTo(const QString& db, const QString& role)
{
    return std::make_unique<data::pg::Session>(QStringLiteral("dbname=") + db, role);
}

}  // namespace

bool serverAvailable() { return env("VORLAN_TEST_SERVER") == QLatin1String("1"); }
QString serverAdminRole() { return env("VORLAN_TEST_PG_ADMIN"); }
QString serverOwnerRole() { return env("VORLAN_TEST_PG_OWNER"); }
QString serverClerkRole() { return env("VORLAN_TEST_PG_CLERK"); }
QString serverClerksGroup() { return env("VORLAN_TEST_PG_CLERKS"); }

ServerDatabase::ServerDatabase(Schema schema)
{
    static std::atomic<int> counter {0};
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // databases of one program apart, as in vt_4242_1 and vt_4242_2.
    m_name = QStringLiteral("vt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    try {
        auto admin = connectTo(QStringLiteral("postgres"), serverAdminRole());
        // CREATE DATABASE cannot run from inside the database it makes, hence the session on
        // postgres. m_name holds lower-case letters, digits and underscores, so it needs no
        // quoting; a role name might.
        admin->execScript("CREATE DATABASE " + m_name.toUtf8() + " OWNER "
                          + admin->quotedIdentifier(serverOwnerRole()));
        if (schema == Schema::Program) {
            auto owner = connect();
            data::pg::initDatabase(*owner, serverClerksGroup());
        }
    } catch (const data::StoreError& e) {
        qFatal("cannot make the test database %s: %s", qPrintable(m_name), qPrintable(e.detail()));
    }
}

ServerDatabase::~ServerDatabase()
{
    try {
        auto admin = connectTo(QStringLiteral("postgres"), serverAdminRole());
        // FORCE ends sessions still open on the database, which would otherwise make the drop
        // fail.
        admin->execScript("DROP DATABASE IF EXISTS " + m_name.toUtf8() + " WITH (FORCE)");
    } catch (const data::StoreError& e) {
        qWarning("cannot drop the test database %s: %s", qPrintable(m_name), qPrintable(e.detail()));
    }
}

QString ServerDatabase::conninfo(const QString& role) const
{
    // The socket folder and port come from PGHOST and PGPORT, the password from PGPASSFILE.
    return QStringLiteral("dbname=%1 user=%2").arg(m_name, role.isEmpty() ? serverClerkRole() : role);
}

QString ServerDatabase::writeConf(const QString& folder, const QString& role) const
{
    QDir(folder).mkpath(QStringLiteral("data"));
    const QString path = QDir(folder).filePath(QStringLiteral("data/server.conf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    f.write("# the school's records server\n\n" + conninfo(role).toUtf8() + "\n");
    return path;
}

std::unique_ptr<data::pg::Session> ServerDatabase::connect(const QString& role) const
{
    return connectTo(m_name, role.isEmpty() ? serverOwnerRole() : role);
}

QStringList ServerDatabase::dumpRows() const
{
    QStringList lines;
    // One session serves all the tables. Nothing is caught here, so a failed query reaches the
    // caller as an exception, unlike the dump of a data::Connection.
    auto c = connect();
    for (const auto& [table, key] : tableKeys()) {
        const data::pg::Result r = c->exec("SELECT * FROM " + table.toUtf8() + " ORDER BY " + key.toUtf8());
        for (int row = 0; row < r.rows(); ++row) {
            QStringList cells;
            for (int col = 0; col < r.columns(); ++col) cells << cellText(r.value(row, col));
            lines << table + QLatin1Char('|') + cells.join(QLatin1Char('|'));
        }
    }
    return lines;
}

void ServerDatabase::exec(const QString& sql, const QVariantList& params) const
{
    try {
        // The session ends with this statement, so settings or an open transaction do not carry
        // over to the next call.
        connect()->exec(sql.toUtf8(), params);
    } catch (const data::StoreError& e) {
        QFAIL(qPrintable(e.detail()));
    }
}

int ServerDatabase::count(const QString& table) const
{
    return connect()->exec("SELECT count(*) FROM " + table.toUtf8()).value(0, 0).toInt();
}

}  // namespace testing_support
