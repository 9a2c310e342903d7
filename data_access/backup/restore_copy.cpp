// The restore of a chosen file: checked, copied page for page (or, for another schema, its
// records brought into the program's own), and then the swap: the live file kept beside
// itself and the fresh file renamed over it, under the live file's write lock.
#include "data_access/backup/steps.h"

#include "data_access/backup/records.h"
#include "data_access/database.h"
#include "data_access/history.h"
#include "data_access/backup/jet_rows.h"
#include "data_access/pg/server_rows.h"
#include "data_access/schema_versions.h"
#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <future>

#include <sqlite3.h>

namespace data::backup {

namespace steps {

namespace {

// Keeps the live file (held under the write lock of `lock`) as the safety copy: a second
// name for it when the file system gives one, else a copy of its bytes.
bool keepSafetyCopy(const QString& live, Connection& lock, BackupResult* r)
{
    QString linked;
    int error = 0;
#ifdef Q_OS_WIN
    // Windows shares a file's open state among all its names: a second name of the live file,
    // which the engine holds open, could not be renamed. The copy of its bytes it is.
    const bool secondName = false;
    error = EOPNOTSUPP;
#else
    const bool secondName = linkTemporary(live, &linked, &error, r);
#endif
    if (!secondName) {
        if (!platform::noHardLinks(error)) return false;
        qint64 bytes = 0;
        if (!pageGeometry(lock, &bytes, r)) return false;
        TemporaryFile copy;
        if (!copy.create(liveFolder(), r) || !copyDatabaseFile(lock, bytes, copy.path(), {}, r)) return false;
        if (!renameOver(copy.path(), safetyCopyPath(), r)) return false;
        copy.kept();
        return true;
    }
    if (!renameOver(linked, safetyCopyPath(), r)) {
        platform::removeFile(linked);
        return false;
    }
    return true;
}

// Ends the connection's transaction, whatever it is; a failure changes nothing of the file.
void rollBack(Connection& db)
{
    try {
        runSqliteScript(db, "ROLLBACK");
    } catch (const StoreError&) {
        // No transaction was open.
    }
}

// The write lock of the live file, when it is a sound database: *sound tells. False (with
// *r) only when the file is held by another program or may not be written; a file that
// cannot be read as a database is kept as it is, with no connection on it.
bool lockLive(const QString& live, std::unique_ptr<Connection>* lock, bool* sound, BackupResult* r)
{
    *sound = false;
    auto heldOrProtected = [](const StoreError& e) {
        const Outcome outcome = outcomeOf(e);
        return outcome == Outcome::Busy || outcome == Outcome::ReadOnly;
    };
    try {
        *lock = openSqliteFileConnection(live, SQLITE_OPEN_READWRITE);
    } catch (const StoreError& e) {
        if (heldOrProtected(e)) return storeFail(r, e, QStringLiteral("cannot lock the live file"));
        return true;
    }
    // The header first, read without a lock: the engine would take a journal beside a file
    // that is not a database for its own and play it back or delete it.
    QString why;
    if (liveHeaderIsOurs(**lock, &why)) {
        try {
            runSqliteScript(**lock, "BEGIN IMMEDIATE");
        } catch (const StoreError& e) {
            if (heldOrProtected(e)) return storeFail(r, e, QStringLiteral("cannot lock the live file"));
            lock->reset();
            return true;
        }
        try {
            Statement probe(**lock, QStringLiteral("SELECT count(*) FROM sqlite_master"));
            *sound = probe.next() && checkTables(**lock, &why);
        } catch (const StoreError& e) {
            if (e.kind() == StoreError::Kind::Busy) return storeFail(r, e, QStringLiteral("cannot read the live file"));
        }
    }
    // It cannot be read as a database: no engine works on it, and it is kept as it is.
    if (!*sound) lock->reset();
    return true;
}

}  // namespace

bool carryHistory(const QString& freshPath, const QString& livePath, const QString& sourceName,
                  const QByteArray& sourceSha, const QByteArray& counts, BackupResult* r)
{
    const auto db = openFile(freshPath, SQLITE_OPEN_READWRITE, r, QStringLiteral("cannot open the fresh database"));
    if (!db) return false;
    const QByteArray c("At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue");
    bool liveHistory = false;
    if (!livePath.isEmpty()) {
        try {
            Statement(*db, QStringLiteral("ATTACH DATABASE ? AS live"), {livePath}).run();
            Statement has(*db,
                          QStringLiteral("SELECT count(*) FROM live.sqlite_master "
                                         "WHERE type = 'table' AND name = 'Tbl_history'"));
            liveHistory = has.next() && has.cell(0).integer > 0;
        } catch (const StoreError& e) {
            return storeFail(r, e, QStringLiteral("cannot read the live history"));
        }
    }
    QByteArrayList steps {"BEGIN"};
    if (liveHistory) {
        steps << "CREATE TEMP TABLE carried AS SELECT " + c + " FROM main.Tbl_history ORDER BY Hid"
              << "DELETE FROM main.Tbl_history"
              << "INSERT INTO main.Tbl_history (Hid, " + c + ") SELECT Hid, " + c
                + " FROM live.Tbl_history ORDER BY Hid"
              << "INSERT INTO main.Tbl_history (" + c + ") SELECT " + c + " FROM (SELECT " + c
                + " FROM temp.carried EXCEPT SELECT " + c + " FROM live.Tbl_history) ORDER BY At"
              << "DROP TABLE temp.carried";
    }
    QString step = QStringLiteral("the live history");
    try {
        runSqliteScript(*db, steps.join(';'));
        try {
            history::writeBulkRow(sqliteHandle(*db), history::Bulk::Restore, sourceName, sourceSha, counts);
        } catch (const StoreError& e) {
            rollBack(*db);
            return fail(r, Outcome::Failed, e.detail());
        }
        step = QStringLiteral("commit of the history");
        runSqliteScript(*db, "COMMIT");
    } catch (const StoreError& e) {
        rollBack(*db);
        return storeFail(r, e, step);
    }
    try {
        if (liveHistory) runSqliteScript(*db, "DETACH DATABASE live");
        closeSqliteConnection(*db);
    } catch (const StoreError& e) {
        return storeFail(r, e, QStringLiteral("close"));
    }
    return true;
}

bool putInPlace(TemporaryFile& fresh, BackupResult* r,
                const std::function<bool(const QString& soundLive, BackupResult*)>& beforeRename)
{
    const QString live = realLivePath();
    const QString folder = QFileInfo(live).absolutePath();
    const bool exists = platform::identity(live, false).exists;
    const QFile::Permissions livePermissions = QFileInfo(live).permissions();

    std::unique_ptr<Connection> lock;
    bool sound = false;
    if (exists) {
        if (!(QFileInfo(live).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)))
            return fail(r, Outcome::ReadOnly, QStringLiteral("the live file is write-protected"));
        if (!lockLive(live, &lock, &sound, r)) return false;
    }

    QStringList moved;  // side files moved along with a damaged file
    QString keptName;  // the name the old live file is kept under
    bool renamedAway = false;  // the damaged file went to its new name, leaving none behind
    // Undoes keeping a damaged file: it and its side files are back under the live name.
    auto putDamagedBack = [&] {
        for (const QString& s : moved) platform::renameReplacing(keptName + s, live + s);
        if (renamedAway)
            platform::renameReplacing(keptName, live);
        else
            platform::removeFile(keptName);
    };
    // While no other writer can change the live file: what must come over from it.
    if (beforeRename && !beforeRename(exists && sound ? live : QString(), r)) return false;
    if (exists && sound) {
        if (!keepSafetyCopy(live, *lock, r)) return false;
        keptName = safetyCopyPath();
    } else if (exists) {
        keptName = damagedPath(liveFolder());
        if (const int error = platform::hardLink(live, keptName)) {
            if (!platform::noHardLinks(error) || platform::renameReplacing(live, keptName) != 0)
                return systemFail(r, error, QStringLiteral("cannot keep the damaged file"));
            renamedAway = true;
        }
        // A journal beside a damaged file belongs to it, never to the fresh one.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            const QString side = live + QLatin1String(suffix);
            if (!QFileInfo::exists(side)) continue;
            if (!renameOver(side, keptName + QLatin1String(suffix), r)) {
                putDamagedBack();
                return false;
            }
            moved << QLatin1String(suffix);
        }
    }

    // The restored file may be used as the replaced one was (by the clerks of a group, say).
    if (exists)
        QFile::setPermissions(fresh.path(), livePermissions);
    else
        platform::setDefaultPermissions(fresh.path());
#ifdef Q_OS_WIN
    // Windows renames nothing over a file that is open, the engine's own handles included: the
    // lock and the program's own connection let go of it first (the safety copy is already a
    // second name of it). Another program that has it open then makes the rename fail, as
    // busy, instead of writing into the file that is replaced.
    lock.reset();
    closeShared();
#endif
    // The one step: the fresh file takes the live file's name.
    if (!renameOver(fresh.path(), live, r)) {
        if (!sound && exists) putDamagedBack();
        return false;
    }
    fresh.kept();
    platform::syncFolder(folder);
    if (lock) rollBack(*lock);
    lock.reset();
    return true;
}

bool makeFreshBesideLive(const QString& folder, const QString& source, TemporaryFile* fresh, BackupResult* r)
{
    // Beside the live file itself (through a link, the folder it really lies in).
    const QString freshFolder = QFileInfo(realLivePath()).absolutePath();
    removeLeftovers(folder);
    if (freshFolder != folder) removeLeftovers(freshFolder);
    if (!sameFile(source, safetyCopyPath())) dropCachedPages(safetyCopyPath());
    return fresh->create(freshFolder, r);
}

}  // namespace steps

BackupResult restoreDatabase(const QString& source, const BackupProgress& progress)
{
    using namespace steps;
    // The records on a server: its records replaced with the file's in one transaction.
    if (Database::onServer()) return pg::restoreOnServer(source, progress);
    BackupResult r;
    if (source.isEmpty()) return fail(&r, Outcome::Failed, QStringLiteral("no source")), r;
    const QString folder = liveFolder();
    if (!QFileInfo(folder).isDir()) return fail(&r, Outcome::Failed, QStringLiteral("no database folder")), r;
    if (jet::looksLikeJet(source)) return restoreFromJet(source, progress);

    // The chosen file, read-only, under a read lock until its records are in.
    std::unique_ptr<Connection> chosen;
    if (!openChosen(source, &chosen, &r)) return r;
    try {
        // A backup of a newer program's schema would lose what this program does not know.
        if (fileVersion(sqliteHandle(*chosen)) > schemaVersion())
            return fail(&r, Outcome::Failed, QStringLiteral("chosen: a newer schema version")), r;
    } catch (const StoreError& e) {
        return fail(&r, Outcome::Failed, QStringLiteral("chosen: ") + e.detail()), r;
    }
    // The restored file is named in the history by its name and its SHA-256, worked out on a
    // thread of its own beside the copy and the check (reading a large file takes as long as
    // copying it).
    std::future<QByteArray> sourceShaLater =
        std::async(std::launch::async, [source] { return history::fileSha256(source); });
    QStringList objects;
    try {
        objects = schemaOf(*chosen);
    } catch (const StoreError& e) {
        return storeFail(&r, e, QStringLiteral("chosen schema")), r;
    }
    qint64 bytes = 0;
    if (!pageGeometry(*chosen, &bytes, &r)) return r;

    TemporaryFile fresh;
    if (!makeFreshBesideLive(folder, source, &fresh, &r)) return r;

    QString why;
    std::future<QByteArray> countsLater;
    if (objects == programSchema() && !objects.isEmpty()) {
        // Exactly the program's schema, as every backup of this program has: the pages are
        // copied whole while the check runs beside the copy.
        BackgroundCheck check;
        check.start(source, true);
        // The fresh file is the chosen file page for page: its tables hold what the chosen
        // file's hold, counted beside the copy instead of after it.
        countsLater = std::async(std::launch::async, [source] {
            try {
                const auto db = openSqliteFileConnection(source, SQLITE_OPEN_READONLY);
                return history::tableCounts(sqliteHandle(*db));
            } catch (const StoreError&) {
                return QByteArray();  // counted in the fresh file instead
            }
        });
        const bool copied = copyDatabaseFile(*chosen, bytes, fresh.path(), part(progress, 0.0, 0.95), &r);
        const bool sound = check.finish(
            [&] {
                if (progress) progress(0.95);
                return true;
            },
            &why);
        if (!copied) return r;
        if (!sound) return fail(&r, Outcome::Failed, QStringLiteral("chosen: ") + why), r;
    } else {
        // Any other schema: its records only, into the program's own schema.
        if (!checkDatabase(*chosen, &why, [&] {
                if (progress) progress(0.0);
                return false;
            }))
            return fail(&r, Outcome::Failed, QStringLiteral("chosen: ") + why), r;
        if (progress) progress(0.2);
        records::SqliteRowSource rows(*chosen);
        if (!buildFromRecords(rows, bytes, fresh.path(), part(progress, 0.2, 0.95), &r)) return r;
    }
    rollBack(*chosen);  // the read ends; nothing was written
    chosen.reset();
    if (!stillAlone(source, &r)) return r;

    const QString freshPath = fresh.path();
    const QString sourceName = QFileInfo(source).fileName();
    const QByteArray sourceSha = sourceShaLater.get();
    const QByteArray counts = countsLater.valid() ? countsLater.get() : QByteArray();
    if (!putInPlace(fresh, &r, [&](const QString& live, BackupResult* result) {
            return carryHistory(freshPath, live, sourceName, sourceSha, counts, result);
        }))
        return r;
    // The program's own connection still reads the file that was replaced: the next use
    // opens the restored one.
    closeShared();
    if (progress) progress(1.0);
    r.outcome = Outcome::Done;
    return r;
}

}  // namespace data::backup
