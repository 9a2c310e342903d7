/*
 * Gives each test case fresh records, either a copied database file or a server database emptied
 * between cases, and points the program's data layer at them. On the server, one ServerRecords
 * object is shared by the fixtures of the process; execAsOwner() marks its schema as changed, and
 * the next reset() then rebuilds the database before emptying it. The destructor undoes the setup
 * in a fixed order: windows, connection, program folder.
 */
#include "tests/support/test_database.h"

#include "data_access/database.h"
#include "data_access/pg/pg_client.h"
#include "data_access/pg/pg_engine.h"
#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "tests/support/server_database.h"
#include "forms/form.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace testing_support {

namespace {

// The test program's own database on the test server, with the grade levels it was made with.
struct ServerRecords {
    std::unique_ptr<ServerDatabase> made = std::make_unique<ServerDatabase>();
    QList<QVariantList> levels;
    bool schemaChanged = false;
    // The grade levels are read once, before a test can alter them, in the order of $1 and $2 in
    // the INSERT with which reset() puts them back.
    ServerRecords()
    {
        auto c = made->connect();
        const data::pg::Result r = c->exec("SELECT Bid, basename FROM Tbl_base ORDER BY Bid");
        for (int i = 0; i < r.rows(); ++i) levels << QVariantList {r.value(i, 0), r.value(i, 1)};
    }
    void reset()
    {
        if (schemaChanged) {
            // A test changed the schema: a fresh database of the program's schema in its place.
            data::Database::close();
            // The shared connection is closed first, since the drop forces remaining sessions off
            // the database. Without this line the assignment below would make the new database
            // before dropping the old one.
            made.reset();
            made = std::make_unique<ServerDatabase>();
            schemaChanged = false;
        }
        auto c = made->connect();
        c->execScript("TRUNCATE Tbl_base, Tbl_lessen, Tbl_techer, Tbl_student, Tbl_select, Tbl_no");
        for (const QVariantList& l : levels) c->exec("INSERT INTO Tbl_base (Bid, basename) VALUES ($1, $2)", l);
        // Each test starts with no history, as a fresh file does.
        c->execScript("TRUNCATE Tbl_history RESTART IDENTITY");
    }
};

// Made at first use, so a run on files does not contact the server.
ServerRecords& serverRecords()
{
    static ServerRecords records;
    return records;
}

}  // namespace

bool TestDatabase::onServer() { return qEnvironmentVariable("VORLAN_TEST_ENGINE") == QLatin1String("server"); }

TestDatabase::TestDatabase()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    if (onServer()) {
        if (!serverAvailable()) {
            // ctest alone, without the cluster that ./test starts: the whole program is skipped
            // (its CTest entry takes this exit code for a skip).
            std::fputs("SKIP: the records server variant needs the test server (./test starts one)\n", stderr);
            // _Exit runs no exit handlers and may leave buffers unwritten, so the streams are
            // flushed by hand.
            std::fflush(nullptr);
            std::_Exit(kSkipWithoutServer);
        }
        try {
            serverRecords().reset();
        } catch (const data::StoreError& e) {
            qFatal("cannot empty the test server's database: %s", qPrintable(e.detail()));
        }
        serverRecords().made->writeConf(m_dir.path());
        data::Database::setProgramFolder(m_dir.path());
        return;
    }
    const QString target = path();
    if (!QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), target))
        qFatal("cannot copy the pristine database %s", VORLAN_PRISTINE_DB);
    // QFile::copy carries the source's permissions over, so a read-only pristine file would give a
    // copy the tests could not write.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    data::Database::setProgramFolder(m_dir.path());
}

TestDatabase::~TestDatabase()
{
    // Windows go first, and their deferred deletes are run, while the connection is still open.
    // The temporary folder is removed after this body, when m_dir is destroyed.
    forms::unloadAll();
    processEvents();
    data::Database::close();
    data::Database::setProgramFolder(QString());
}

std::unique_ptr<data::Connection> TestDatabase::otherConnection() const
{
    if (onServer()) return data::pg::openServer(data::Database::serverConfPath());
    return data::openSqliteFile(path());
}

void TestDatabase::execAsOwner(const QString& sql)
{
    if (!onServer()) {
        exec(sql);
        return;
    }
    // Set before the statement runs, so one that fails still leads to a rebuild.
    serverRecords().schemaChanged = true;
    try {
        serverRecords().made->connect()->exec(data::pg::serverSql(sql));
    } catch (const data::StoreError& e) {
        QFAIL(qPrintable(e.detail() + " in " + sql));
    }
}

QString TestDatabase::path() const { return QDir(m_dir.path()).filePath(QStringLiteral("data/DataBase.mdb")); }

void TestDatabase::exec(const QString& sql, const QVariantList& params)
{
    try {
        data::Statement q(sql, params);
        q.run();
    } catch (const data::StoreError& e) {
        QFAIL(qPrintable(e.detail() + " in " + sql));
    }
}

QVariant TestDatabase::scalar(const QString& sql, const QVariantList& params)
{
    try {
        data::Statement q(sql, params);
        return q.next() ? q.value(0) : QVariant();
    } catch (const data::StoreError& e) {
        // A failed query returns the same invalid value as one without rows, and count() turns it
        // into 0; the warning tells them apart.
        qWarning("%s in %s", qPrintable(e.detail()), qPrintable(sql));
        return {};
    }
}

int TestDatabase::count(const QString& table, const QString& where, const QVariantList& params)
{
    return scalar(QStringLiteral("SELECT count(*) FROM ") + table + (where.isEmpty() ? QString() : " WHERE " + where),
                  params)
        .toInt();
}

QString runOn(data::Connection& connection, const QString& sql, const QVariantList& params)
{
    try {
        data::Statement(connection, sql, params).run();
        return {};
    } catch (const data::StoreError& e) {
        return e.detail() + QStringLiteral(" in ") + sql;
    }
}

void processEvents()
{
    // processEvents() alone does not run deferred deletes requested outside an event loop, so they
    // are sent explicitly; the second pass takes those that handlers in between asked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace testing_support
