/*
 * Brings a database file or a server's database from the schema version it has to the one the
 * program knows. Both ways read the version, refuse a newer one, leave an equal one alone, and
 * otherwise run the steps above the found version inside one transaction, then record an upgrade
 * row in the history, whose table must exist by then. The file way first takes a safety copy under
 * the write lock; the server way locks the record tables and renews the roles' rights before it
 * commits. The whole schema texts are put together from the same steps.
 */
#include "data_access/schema_versions.h"

#include "data_access/history.h"
#include "data_access/pg/pg_client.h"
#include "data_access/schema.h"
#include "data_access/sqlite_engine.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"
#include "platform/platform_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>

namespace data {

namespace {

QByteArray joined(const char* base, const char* SchemaStep::*sql)
{
    QByteArray all(base);
    for (const SchemaStep& step : schemaSteps()) {
        // The line break keeps a line comment at the end of one script from swallowing the start
        // of the next.
        all += '\n';
        all += step.*sql;
    }
    return all;
}

StoreError newer(int found)
{
    return StoreError(StoreError::Kind::Refused, messages::schemaTooNew(),
                      QStringLiteral("schema version %1, the program knows up to %2").arg(found).arg(schemaVersion()));
}

// A complete copy of the open database at copyPath, while db holds the write lock: read
// through a second engine connection (a reader beside the lock; a descriptor of our own on
// the live file would drop the engine's locks when closed). Written under a temporary name,
// synced, then renamed into place.
void safetyCopy(sqlite3* db, const QString& copyPath)
{
    sqlite3* from = nullptr;
    if (const int rc = sqlite3_open_v2(sqlite3_db_filename(db, "main"), &from, SQLITE_OPEN_READONLY, nullptr);
        rc != SQLITE_OK) {
        const StoreError e = sqliteError(from, rc, false, QStringLiteral("safety copy before the upgrade"));
        sqlite3_close_v2(from);
        throw e;
    }
    struct Closed {
        sqlite3* db;
        ~Closed() { sqlite3_close_v2(db); }
    } closed {from};
    // The temporary file is in the folder of the copy, so the rename stays within one folder: a
    // copy named old.mdb is first written as .old.mdb.tmp.
    const QString temp = QFileInfo(copyPath).absolutePath() + QStringLiteral("/.") + QFileInfo(copyPath).fileName()
        + QStringLiteral(".tmp");
    QFile::remove(temp);
    sqlite3* out = nullptr;
    int rc =
        sqlite3_open_v2(QFile::encodeName(temp).constData(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* copy = sqlite3_backup_init(out, "main", from, "main");
        if (!copy) {
            rc = sqlite3_errcode(out);
        } else {
            rc = sqlite3_backup_step(copy, -1);
            const int finished = sqlite3_backup_finish(copy);
            // A finished step gives SQLITE_DONE, and the verdict is then finish's. Any other step
            // code is kept, because after SQLITE_BUSY or SQLITE_LOCKED finish can still report
            // SQLITE_OK and a partial copy would pass as whole.
            rc = rc == SQLITE_DONE ? finished : rc;
        }
    }
    StoreError failed = StoreError::of(StoreError::Kind::IoFailed);
    const bool ok = rc == SQLITE_OK;
    if (!ok) failed = sqliteError(out, rc, false, QStringLiteral("safety copy before the upgrade"), copyPath);
    sqlite3_close_v2(out);
    if (!ok) {
        QFile::remove(temp);
        throw failed;
    }
    // The contents are synced before the rename, so that copyPath does not come to name a
    // half-written file after a power cut.
    platform::syncFile(temp);
    if (platform::renameReplacing(temp, copyPath) != 0) {
        QFile::remove(temp);
        throw StoreError(StoreError::Kind::IoFailed, messages::ioFailed(),
                         QStringLiteral("cannot put the safety copy in place: ") + copyPath);
    }
    platform::syncFolder(QFileInfo(copyPath).absolutePath());
}

void execFile(sqlite3* db, const char* sql, const QString& what)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK) throw sqliteError(db, rc, false, what);
}

void writeUpgradeRow(sqlite3* db, int from, int to)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "INSERT INTO main.Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, "
                                "ColumnName, OldValue, NewValue) VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), "
                                "history_clerk(), history_host(), 'upgrade', NULL, NULL, NULL, ?1, ?2)",
                                -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_int(stmt, 1, from);
        sqlite3_bind_int(stmt, 2, to);
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) throw sqliteError(db, rc, false, QStringLiteral("the history row of the upgrade"));
}

}  // namespace

const QByteArray& fileSchema()
{
    static const QByteArray text = joined(baseFileSchema(), &SchemaStep::fileSql);
    return text;
}

const QByteArray& serverSchema()
{
    static const QByteArray text = joined(baseServerSchema(), &SchemaStep::serverSql);
    return text;
}

int fileVersion(sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    int version = -1;
    int rc = sqlite3_prepare_v2(db, "PRAGMA main.user_version", -1, &stmt, nullptr);
    // version stays -1 unless a row was read, so a failed prepare or step throws instead of
    // passing for version 0, which means 1.
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (version < 0) throw sqliteError(db, rc, false, QStringLiteral("schema version"));
    return version == 0 ? 1 : version;
}

int upgradeFile(sqlite3* db, const QString& copyPath)
{
    // This look without the write lock lets a file that is already current return without waiting
    // for another writer.
    const int found = fileVersion(db);
    if (found > schemaVersion()) throw newer(found);
    if (found == schemaVersion()) return found;
    // The write lock first: no other writer changes the file between the copy and the steps;
    // then the steps in the one transaction, so a failure (or the machine stopping) anywhere
    // leaves the file as it was.
    execFile(db, "BEGIN IMMEDIATE", QStringLiteral("upgrade"));
    try {
        // Another program may have upgraded the file while this one waited for the lock.
        const int now = fileVersion(db);
        if (now > schemaVersion()) throw newer(now);
        if (now < schemaVersion()) {
            safetyCopy(db, copyPath);
            for (const SchemaStep& step : schemaSteps())
                if (step.version > now)
                    execFile(db, step.fileSql, QStringLiteral("upgrade to version %1").arg(step.version));
            // With a file at 1 and a program at 2, step 2 has run and the row holds OldValue 1 and
            // NewValue 2. This function does not set user_version, so the steps' own SQL has to
            // raise it.
            writeUpgradeRow(db, now, schemaVersion());
        }
        execFile(db, "COMMIT", QStringLiteral("upgrade"));
        return now;
    } catch (...) {
        // The result is ignored: after some errors, such as a full disk, SQLite may already have
        // rolled back by itself, and the first error is the one to pass on.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

int serverVersion(pg::Session& server)
{
    // to_regclass gives NULL for a missing table where a plain SELECT would fail, and a failed
    // statement would abort the transaction upgradeServer has open.
    const pg::Result has = server.exec("SELECT to_regclass('tbl_version') IS NOT NULL");
    if (!has.value(0, 0).toBool()) return 1;
    // max() over an empty table still yields one row, holding NULL, hence the null test.
    const pg::Result row = server.exec("SELECT max(Version) FROM Tbl_version");
    return row.isNull(0, 0) ? 1 : int(row.value(0, 0).toLongLong());
}

// INSERT on tbl_no is what marks a role as a writer; the current user is left out so that it does
// not revoke its own rights.
void grantHistoryReading(pg::Session& server)
{
    // Whoever may write the records' rows may read the history and the version, nothing more
    // of them; and may run the two functions of a restore.
    const pg::Result roles = server.exec(
        "SELECT DISTINCT grantee FROM information_schema.role_table_grants WHERE table_schema = 'public' AND "
        "table_name = 'tbl_no' AND privilege_type = 'INSERT' AND grantee <> current_user");
    for (int i = 0; i < roles.rows(); ++i) {
        const QByteArray role = server.quotedIdentifier(roles.value(i, 0).toString());
        server.execScript("REVOKE ALL ON Tbl_history, Tbl_version, Tbl_history_bulk FROM " + role);
        server.execScript("GRANT SELECT ON Tbl_history, Tbl_version TO " + role);
        server.execScript("GRANT EXECUTE ON FUNCTION history_bulk_begin(text, text, text), history_bulk_end() TO "
                          + role);
    }
}

int upgradeServer(pg::Session& server)
{
    pg::SessionTransaction tx(server, "BEGIN");
    // One upgrade at a time, and no clerk writes while the schema changes.
    server.execScript("LOCK TABLE " + schema::tableList() + " IN ACCESS EXCLUSIVE MODE");
    const int found = serverVersion(server);
    if (found > schemaVersion()) throw newer(found);
    if (found == schemaVersion()) return found;
    // Lasts until the transaction ends; unqualified names in the steps and in the statements below
    // then resolve in public.
    server.execScript("SET LOCAL search_path = public");
    for (const SchemaStep& step : schemaSteps())
        if (step.version > found) server.execScript(step.serverSql);
    // Comes after the steps because a version 1 database may have no Tbl_version until they have
    // run.
    server.exec("UPDATE Tbl_version SET Version = $1", {qint64(schemaVersion())});
    server.exec("INSERT INTO Tbl_history (At, Clerk, Workstation, Action, OldValue, NewValue) "
                "VALUES (history_now(), session_user, history_workstation(), 'upgrade', $1, $2)",
                {QString::number(found), QString::number(schemaVersion())});
    grantHistoryReading(server);
    tx.commit();
    return found;
}

}  // namespace data
