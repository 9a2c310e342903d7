#include "data_access/database.h"

#include "data_access/engine.h"
#include "data_access/pg/pg_client.h"
#include "data_access/pg/pg_engine.h"
#include "data_access/records_place.h"
#include "data_access/schema_versions.h"
#include "data_access/sqlite_engine.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <chrono>

namespace data {

namespace {

QString g_programFolder;
// The shared connection: the file's or the server's.
std::unique_ptr<Connection> g_shared;
// The file's handle, owned by g_shared; null on a server.
sqlite3* g_handle = nullptr;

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
    if (!handle || !sqlite3_get_autocommit(handle) || !statementsAtRest(handle)) return false;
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

bool Database::isOpen() { return g_handle != nullptr; }

sqlite3* Database::handle()
{
    if (onServer())
        throw StoreError(StoreError::Kind::Refused, messages::refused(),
                         QStringLiteral("the records live on the server: the file is not used"));
    shared();
    return g_handle;
}

bool Database::onServer() { return pg::confNamesServer(serverConfPath()); }

QString Database::serverConfPath() { return recordsPlace(programFolder()).serverConf; }

void Database::probeServer(const QString& conf)
{
    // A session of its own, closed again at once: the shared connection is not touched.
    pg::Session server(pg::readConf(conf));
}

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
    // The records live in the file. A file of an older schema is upgraded before anything
    // reads it; a newer one is refused as it is. Its statements are kept between uses; they
    // go with the connection, before the handle closes.
    std::unique_ptr<Connection> file = openSqliteFile(databasePath(), true);
    sqlite3* opened = sqliteHandle(*file);
    if (upgradeFile(opened, upgradeCopyPath()) < schemaVersion()) g_upgradeCopy = upgradeCopyPath();
    g_shared = std::move(file);
    g_handle = opened;
    return *g_shared;
}

void Database::close()
{
    g_handle = nullptr;
    g_shared.reset();
}

qint64 SideCount::run(const QString& sql, const QVariantList& params)
{
    const QByteArray path = QFile::encodeName(Database::databasePath());
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return -1;
    }
    sqlite3_busy_timeout(db, 3000);
    {
        const std::lock_guard lock(m_lock);
        if (m_stopped) {
            sqlite3_close_v2(db);
            return -1;
        }
        m_reading = db;
    }
    qint64 count = -1;
    try {
        const std::unique_ptr<Connection> reader = sqliteConnection(db, false);
        const std::unique_ptr<PreparedStatement> q = reader->prepare(sql, params);
        if (q->step()) count = q->cell(0).integer;
    } catch (const StoreError&) {
        count = -1;  // interrupted, or the file could not be read
    }
    {
        const std::lock_guard lock(m_lock);
        m_reading = nullptr;
    }
    sqlite3_close_v2(db);
    return count;
}

void SideCount::stop()
{
    const std::lock_guard lock(m_lock);
    m_stopped = true;
    if (m_reading) sqlite3_interrupt(static_cast<sqlite3*>(m_reading));
}

}  // namespace data
