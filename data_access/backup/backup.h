#pragma once
// Backup and restore of the school database (the engine behind Form14 and Form15).
//
// Backup. The live file is read through an engine connection of its own (never through a
// descriptor of ours: closing one would drop every lock the engine holds on the file), under
// a read lock, so the copy is one consistent moment of the data. It is written to a temporary
// file beside the target, synced, and renamed over the target only once it is complete and
// the live data has passed the same check a restore makes of its file; a failure or a cancel
// leaves the target exactly as it was. A symbolic link as target is written through. A
// journal or log that an older file left beside the target goes when the new file takes its
// place.
//
// Restore. The chosen file must be a sound database of this program, alone: one with a
// journal, log or shared-memory file beside it is refused unopened, and its header must agree
// with the file (checks.h). Its records, never its
// schema objects, are brought into a fresh database of the program's own schema beside the
// live file (records.h); a file whose schema is exactly the program's, as every backup
// of this program is, has its pages copied whole. Then, holding the write lock of the live
// file, the live file is kept beside itself as DataBase.before-restore.mdb (or, when it cannot
// be read as a database, as DataBase.damaged-<date-time>.mdb; when it is missing there
// is nothing to keep) and the fresh file takes its place in one rename. Every other write
// lands before (and is in the kept copy) or after the restore, or fails with a message; a
// connection left on the replaced file never pairs it with the fresh file's journal
// (data_access/file_guard.h).
//
// Leftovers of killed runs (hidden temporary files of our own name pattern) are removed
// before either writes beside its target. Nothing here throws.
#include <QString>

#include <functional>

namespace data::records {
class RowSource;
class RowSink;
}  // namespace data::records

namespace data::backup {

enum class BackupOutcome {
    Done,
    Cancelled,  // the clerk cancelled a backup; the target is as it was
    Failed,  // anything else: the file is not a sound database of the program, a missing
    // or write-protected place, a failed write
    Busy,  // the database is held by another program
    DiskFull,  // no room left on the disk
    ReadOnly,  // the database file or its folder may not be written
    Unreachable,  // the records server cannot be reached (or stopped answering)
};

struct BackupResult {
    BackupOutcome outcome = BackupOutcome::Failed;
    QString detail;  // the engine's or the system's words, for tests and debugging
    QString message;  // for Unreachable: the store's sentence for the clerk
    explicit operator bool() const { return outcome == BackupOutcome::Done; }
};

// Told the share of the work done, from 0 to 1, every few megabytes; the window repaints
// there. Returning false cancels a backup (a restore takes no cancel).
using BackupProgress = std::function<bool(double done)>;

// The copy of the live data that a restore keeps before replacing it, so a clerk who
// restored the wrong backup can restore this file and get back what was there.
QString safetyCopyPath();

// The name a live file that cannot be read as a database is kept under when a restore
// replaces it, beside it: DataBase.damaged-<yyyyMMdd-HHmmss>.mdb.
QString damagedCopyPrefix();

// Writes a complete, consistent copy of the live database to target, replacing a file that
// is there. Refuses the live database file itself (and its journal), a live file that is not
// a sound database of the program, and a write-protected target.
BackupResult backupDatabase(const QString& target, const BackupProgress& progress = {});

// Whether the file at path is a database of this program: an SQLite file in rollback-journal
// mode that passes the integrity check and holds the six tables with their columns and the
// query Query1. The file is opened read-only; nothing is created or changed beside it.
bool isProgramDatabase(const QString& path, QString* detail = nullptr);

// Replaces the live data with the records of the database at source, after checking it and
// keeping the live file beside itself. On failure the live data stays exactly as it was.
BackupResult restoreDatabase(const QString& source, const BackupProgress& progress = {});

// For records kept elsewhere (a records server), whose backups are files of this same
// format. writeBackupFile writes the records of `source` as a backup file at target, with the
// same rules as backupDatabase for the target (complete before it replaces a file, links
// written through, a write-protected file refused); expectedBytes (about the size of the
// records) scales the progress. readBackupFile checks a backup file as a restore does and
// brings its records into `sink`, which its owner then commits, or rolls back on failure.
BackupResult writeBackupFile(records::RowSource& source, const QString& target, qint64 expectedBytes = 0,
                             const BackupProgress& progress = {});
BackupResult readBackupFile(const QString& file, records::RowSink& sink, const BackupProgress& progress = {});

// Whether name is one of the temporary names backup and restore write under.
bool isTemporaryName(const QString& fileName);

}  // namespace data::backup
