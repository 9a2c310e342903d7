// The backup: the live file copied page for page under a read lock while its soundness is
// checked beside the copy, or records kept elsewhere written as a file of the program's
// schema; either is complete before it takes the target's name.
#include "data_access/backup/steps.h"

#include "data_access/database.h"
#include "data_access/pg/server_rows.h"
#include "data_access/sqlite_engine.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace data::backup {

using namespace steps;

BackupResult writeBackupFile(records::RowSource& source, const QString& chosen, qint64 expectedBytes,
                             const BackupProgress& progress)
{
    BackupResult r;
    QString target;
    if (!resolveTarget(chosen, &target, &r)) return r;
    const QString folder = QFileInfo(target).absolutePath();
    removeLeftovers(folder);
    TemporaryFile temp;
    if (!temp.create(folder, &r)) return r;
    if (!buildFromRecords(source, expectedBytes, temp.path(), part(progress, 0.0, 0.98), &r)) return r;
    if (!replaceTarget(temp, target, &r)) return r;
    if (progress) progress(1.0);
    r.outcome = Outcome::Done;
    return r;
}

BackupResult backupDatabase(const QString& chosen, const BackupProgress& progress)
{
    // The records on a server: the same file, written from one snapshot of its records.
    if (Database::onServer()) return pg::backupOnServer(chosen, progress);
    BackupResult r;
    QString target;
    if (!resolveTarget(chosen, &target, &r)) return r;
    const QString folder = QFileInfo(target).absolutePath();

    removeLeftovers(folder);
    dropCachedPages(target);

    // The live file, through a connection of our own, under a read lock from here to the end.
    const QString livePath = Database::databasePath();
    if (!QFileInfo(livePath).isFile()) return fail(&r, Outcome::Failed, QStringLiteral("no live database")), r;
    std::unique_ptr<Connection> live;
    QString why;
    try {
        live = openSqliteFileConnection(livePath, SQLITE_OPEN_READWRITE);
        // The header before the engine reads anything: a file that is not a database is
        // refused as it is, with whatever lies beside it.
        if (!liveHeaderIsOurs(*live, &why)) return fail(&r, Outcome::Failed, QStringLiteral("live: ") + why), r;
        beginRead(*live);
    } catch (const StoreError& e) {
        const Outcome outcome = outcomeOf(e);
        return fail(&r, outcome == Outcome::Busy ? outcome : Outcome::Failed, QStringLiteral("live: ") + e.detail()), r;
    }
    qint64 bytes = 0;
    if (!pageGeometry(*live, &bytes, &r)) return r;

    BackgroundCheck check;
    check.start(livePath);

    TemporaryFile temp;
    if (!temp.create(folder, &r)) {
        if (r.outcome != Outcome::DiskFull) r.outcome = Outcome::Failed;
        return r;
    }
    const bool copied = copyDatabaseFile(*live, bytes, temp.path(), part(progress, 0.0, 0.98), &r);
    // Waiting for the check, the window still repaints and answers a cancel; a failed or
    // cancelled copy stops the check. The thread never outlives the backup.
    bool cancelled = false;
    const bool sound = check.finish(
        [&] {
            cancelled = cancelled || (copied && progress && !progress(0.98));
            return copied && !cancelled;
        },
        &why);
    if (!copied) return r;
    if (cancelled) return fail(&r, Outcome::Cancelled, QStringLiteral("cancelled")), r;
    if (!sound) return fail(&r, Outcome::Failed, QStringLiteral("live: ") + why), r;
    try {
        runSqliteScript(*live, "COMMIT");
    } catch (const StoreError&) {
        // A read ends with its connection all the same.
    }
    live.reset();

    if (!replaceTarget(temp, target, &r)) return r;
    if (progress) progress(1.0);
    r.outcome = Outcome::Done;
    return r;
}

}  // namespace data::backup
