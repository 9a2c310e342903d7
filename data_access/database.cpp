#include "data_access/database.h"

#include "data_access/engine.h"
#include "data_access/file_guard.h"
#include "data_access/history.h"
#include "data_access/pg/pg_client.h"
#include "data_access/pg/pg_engine.h"
#include "data_access/records_place.h"
#include "data_access/schema_versions.h"
#include "data_access/sqlite_engine.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

#include <sqlite3.h>

#include <chrono>

namespace data {

namespace {

const char* const kConnection = "vorlan";
QString g_programFolder;
// The door's connection over the open shared connection; dropped before that closes.
std::unique_ptr<Connection> g_shared;
// The file's handle under g_shared; null on a server.
sqlite3* g_handle = nullptr;

sqlite3* driverHandle(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0) return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

// Whether the file behind the database's path is no longer the one the connection has open
// (another instance restored a backup and renamed a new file over it, or the file is gone).
// Only a connection at rest is reopened: no transaction and no statement on it, so nothing
// pending is lost and no caller holds a cursor into the old file. Looking costs a stat() of
// the path, so it is done at most once in kFollowInterval (far shorter than between two
// actions of a clerk), and at once after a write the engine refused for a moved file.
constexpr auto kFollowInterval = std::chrono::milliseconds(10);
std::chrono::steady_clock::time_point g_lastLook;
// Where the last upgrade of the file kept its old form, until the program has said so.
QString g_upgradeCopy;

bool replacedAtRest(sqlite3* handle)
{
    if (!handle || !sqlite3_get_autocommit(handle) || sqlite3_next_stmt(handle, nullptr)) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - g_lastLook < kFollowInterval && sqlite3_extended_errcode(handle) != SQLITE_READONLY_DBMOVED) return false;
    g_lastLook = now;
    int moved = 0;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
    return moved != 0;
}

}  // namespace

QString Database::programFolder()
{
    if (!g_programFolder.isEmpty()) return g_programFolder;
    return QCoreApplication::applicationDirPath();
}

void Database::setProgramFolder(const QString& folder)
{
    close();
    g_programFolder = folder;
}

QString Database::databasePath()
{
    return QDir(recordsPlace(programFolder()).folder).filePath(QStringLiteral("DataBase.mdb"));
}

QString Database::upgradeCopyPath()
{
    return QFileInfo(databasePath()).absoluteDir().filePath(QStringLiteral("DataBase.before-upgrade.mdb"));
}

QString Database::takeUpgradeNotice()
{
    QString copy;
    std::swap(copy, g_upgradeCopy);
    return copy;
}

QSqlDatabase Database::openExisting(const QString& path, const QString& connectionName)
{
    guardDatabaseFiles();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // mode=rw opens read-write and never creates the file.
    db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                       + QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open()) throw StoreError(StoreError::Kind::Missing, messages::databaseMissing(path), db.lastError().text());
    // Opening is lazy in the engine: reading the schema tells a database from another file,
    // and a locked file from a damaged one.
    sqlite3* handle = driverHandle(db);
    const int probe =
        handle ? sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) : SQLITE_MISUSE;
    if (probe != SQLITE_OK) {
        const StoreError e = sqliteError(handle, probe, false, QStringLiteral("open"), path);
        db.close();
        throw e;
    }
    // The file's triggers write the history through these.
    history::installFunctions(handle, true);
    return db;
}

QSqlDatabase Database::connection()
{
    if (onServer())
        throw StoreError(StoreError::Kind::Refused, messages::refused(),
                         QStringLiteral("the records live on the server: the file is not used"));
    if (QSqlDatabase::contains(kConnection)) {
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        if (db.isOpen() && !replacedAtRest(driverHandle(db))) return db;
    }
    close();
    try {
        QSqlDatabase db = openExisting(databasePath(), kConnection);
        // A file of an older schema is upgraded before anything reads it; a newer one is
        // refused as it is.
        if (upgradeFile(driverHandle(db), upgradeCopyPath()) < schemaVersion()) g_upgradeCopy = upgradeCopyPath();
        return db;
    } catch (...) {
        close();
        throw;
    }
}

bool Database::isOpen()
{
    return QSqlDatabase::contains(kConnection) && QSqlDatabase::database(kConnection, false).isOpen();
}

sqlite3* Database::handle()
{
    if (sqlite3* h = driverHandle(connection())) return h;
    throw StoreError(StoreError::Kind::Missing, messages::databaseMissing(databasePath()),
                     QStringLiteral("no sqlite3 handle"));
}

bool Database::onServer() { return pg::confNamesServer(serverConfPath()); }

QString Database::serverConfPath() { return recordsPlace(programFolder()).serverConf; }

Connection& Database::shared()
{
    // In file mode the connection follows the file: after a restore by another instance the
    // next statement opens the restored file instead of reading the old one, kept as the
    // safety copy.
    if (g_shared) {
        if (!g_handle || !replacedAtRest(g_handle)) return *g_shared;
        close();
    }
    if (onServer()) {
        // The records live on the server the conf names.
        g_shared = pg::openServer(serverConfPath());
        return *g_shared;
    }
    // The records live in the file.
    sqlite3* opened = handle();
    g_shared = sqliteConnection(opened, false);
    g_handle = opened;
    return *g_shared;
}

void Database::close()
{
    g_shared.reset();
    g_handle = nullptr;
    if (!QSqlDatabase::contains(kConnection)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
}

}  // namespace data
