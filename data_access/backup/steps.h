#pragma once
// The steps backup and restore are made of (backup.h says how they fit together), for the
// files of this folder:
//
//   files.cpp            the live file and its side files, the temporary files beside a
//                        target, the leftovers of killed runs, the rename that puts a file in
//                        place;
//   page_copy.cpp        reading and writing whole files through the engine's file layer, the
//                        header of a file and the read lock a copy runs under;
//   checks.cpp           whether a file is a sound database of the program (and the check on
//                        threads of its own beside a copy);
//   backup.cpp           the backup, of the file or of records kept elsewhere;
//   restore_copy.cpp     the restore of a chosen file and the swap of the live file;
//   restore_records.cpp  a fresh file built from records, and records read from a file.
//
// A step reports a failure in a BackupResult and returns false, unless it says it throws.
// A failure of the engine is a StoreError first (the engine's one translation,
// sqlite_engine.h), whose kind gives the outcome.
#include "data_access/backup/backup.h"
#include "data_access/engine.h"
#include "data_access/store_error.h"
#include "platform/platform_files.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

struct sqlite3;

namespace data::backup::steps {

using Outcome = BackupOutcome;
using Share = std::function<bool(double)>;

// ---- outcomes -------------------------------------------------------------------------------

bool fail(BackupResult* r, Outcome outcome, const QString& why);
// The outcome a store error stands for.
Outcome outcomeOf(const StoreError& e);
bool storeFail(BackupResult* r, const StoreError& e, const QString& what);
// A system errno.
bool systemFail(BackupResult* r, int error, const QString& what);

// Progress over a part [from, to] of the whole work.
Share part(const BackupProgress& progress, double from, double to);

// ---- files (files.cpp) ----------------------------------------------------------------------

// Closes the program's shared connection (Database::close()) on the thread it belongs to, so
// that its next use opens the file now at the live path. A backup or restore may run on a
// worker while the windows' thread goes on answering.
void closeShared();

bool sameFile(const QString& a, const QString& b);
// The live database file, or one of the engine's side files beside it.
bool isLiveFile(const QString& path);
QString liveFolder();
// The live file itself: where the database path is a symbolic link, the file it points to.
QString realLivePath();
// Drops the cached pages of a file about to be replaced (never the live file).
void dropCachedPages(const QString& path);
// The first of the engine's side files (journal, log, shared memory) beside path; empty when
// there is none. It is looked at, never opened.
QString sideFileBeside(const QString& path);
// Removes what killed runs left in folder.
void removeLeftovers(const QString& folder);
QString temporaryName();

// A file of ours beside a target, created new and held with an advisory lock for as long as
// it is being written, so that another run (in this or another program) never takes it for a
// leftover. Removed unless kept().
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    bool create(const QString& folder, BackupResult* r);
    const QString& path() const { return m_path; }
    // The file has been renamed into place: it is no longer ours to remove.
    void kept() { m_kept = true; }

private:
    platform::LockedFile m_file;
    QString m_path;
    bool m_kept = false;
};

// Where a backup chosen as `chosen` is written: through symbolic links to the file they point
// to, never the live file, in a folder that is there, not over a write-protected file.
bool resolveTarget(const QString& chosen, QString* target, BackupResult* r);
// Renames a complete temporary file over target, keeping the permissions of a file it
// replaces, after removing the side files the older file left.
bool replaceTarget(TemporaryFile& temp, const QString& target, BackupResult* r);
bool renameOver(const QString& from, const QString& to, BackupResult* r);
// A free name for a live file that cannot be read as a database, in folder.
QString damagedPath(const QString& folder);
// A second name for the file at `from`, under a fresh temporary name in its folder; *error
// is the system's errno when it failed.
bool linkTemporary(const QString& from, QString* linked, int* error, BackupResult* r);

// ---- whole files through the engine (page_copy.cpp) ------------------------------------------

// Copies the first `bytes` bytes of the database of `from` (held under a read lock by the
// caller) into the empty file at target, then syncs it. progress gets the share copied.
bool copyDatabaseFile(Connection& from, qint64 bytes, const QString& target, const Share& progress, BackupResult* r);
// The header of a chosen file (SQLite, rollback journal), and its sizes against the file's.
bool checkHeader(const QString& path, BackupResult* r);
// The header of a connection's open database, read through the engine's own descriptor.
bool liveHeaderIsOurs(Connection& db, QString* why);
// The size of a connection's database: its pages.
bool pageGeometry(Connection& db, qint64* bytes, BackupResult* r);
// Starts a read transaction and reads the schema, so the connection holds a read lock.
// Throws StoreError.
void beginRead(Connection& db);
// A connection of its own to path (sqlite_engine.h); the failure is in *r.
std::unique_ptr<Connection> openFile(const QString& path, int flags, BackupResult* r, const QString& what);

// ---- checks (checks.cpp) --------------------------------------------------------------------

// The six tables with their columns, and the query the class report card reads.
bool checkTables(Connection& db, QString* why);
// Sound pages (the integrity check), then the tables. `interrupt` is polled while the check
// runs; an interrupted check says "integrity check: interrupted".
bool checkDatabase(Connection& db, QString* why, const std::function<bool()>& interrupt = {});
// The schema objects of a database, as their creating statements say them. Throws StoreError.
QStringList schemaOf(Connection& db);
// The schema objects of the program's own schema.
const QStringList& programSchema();
// Opens a chosen backup file read-only, checks it as a restore does and holds a read lock on
// it. A file with a side file beside it is refused before the engine sees it.
bool openChosen(const QString& source, std::unique_ptr<Connection>* chosen, BackupResult* r);
// Whether the chosen file still has nothing beside it, now that it has been read.
bool stillAlone(const QString& source, BackupResult* r);

// Runs the soundness check of a database beside the caller's copy of the same file, on
// several read-only connections of its own (soundness_check.h), so the check costs little
// time of its own. The caller holds a read lock on the file from before start() to after
// finish(), so all of them see the same data.
class BackgroundCheck {
public:
    BackgroundCheck() = default;
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;
    ~BackgroundCheck();

    // texts: also that every text is sound UTF-8 (checks::textsAreSound).
    void start(const QString& path, bool texts = false);
    // Waits for the check, telling `wait` every few milliseconds; when it returns false the
    // check is stopped (and counts as failed).
    bool finish(const std::function<bool()>& wait, QString* why);

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel {false};
    std::atomic<bool> m_done {false};
    bool m_sound = false;
    QString m_why;
};

// ---- records (restore_records.cpp) ----------------------------------------------------------

// Builds a database of the program's own schema at path (an empty file) and brings in the
// records of `source` by column name. totalBytes (about the size of the records) scales the
// progress.
bool buildFromRecords(records::RowSource& source, qint64 totalBytes, const QString& path, const Share& progress,
                      BackupResult* r);
// A Jet file of the old program: its records into a fresh file, which then takes the live
// file's place as any restored file does.
BackupResult restoreFromJet(const QString& source, const BackupProgress& progress);

// ---- the swap (restore_copy.cpp) ------------------------------------------------------------

// Clears what earlier restores left beside the live file and makes the fresh file beside the
// live file itself, so that one rename puts it in place.
bool makeFreshBesideLive(const QString& folder, const QString& source, TemporaryFile* fresh, BackupResult* r);
// Brings the history of the live file into the fresh file of a restore, with the one row that
// names the restored file. Runs while the live file's write lock is held.
bool carryHistory(const QString& freshPath, const QString& livePath, const QString& sourceName,
                  const QByteArray& sourceSha, const QByteArray& counts, BackupResult* r);
// Holding the write lock of the live file, keeps it beside itself and renames the fresh file
// over it. beforeRename runs under the lock, given the live file's path when it is sound.
bool putInPlace(TemporaryFile& fresh, BackupResult* r,
                const std::function<bool(const QString& soundLive, BackupResult*)>& beforeRename = {});

}  // namespace data::backup::steps
