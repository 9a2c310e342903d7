#pragma once
// Where the database lives and the one connection the whole program shares.
//
// The database is DataBase.mdb in the records folder of records_place.h: /var/lib/vorlan1 for
// the installed program, <program folder>/data for a portable one. The program never creates it:
// opening a missing or unreadable file is a StoreError and leaves no new file behind.
// Every record cursor, grid source, report and the backup run their statements on this
// one connection, and no statement stays open between events (the file's connection keeps
// its compiled statements, reset, for their next use). The connection follows the file: when
// another instance has renamed a restored file over the path, the next statement that finds
// the connection at rest (no transaction, no statement in use) reopens it on the new file,
// its kept statements finalized first; a write already under way on the old file is refused
// by the engine and reported.
//
// shared() is where the engine is chosen: the file, opened and probed by the SQLite engine's
// one opener (sqlite_engine.h, openSqliteFile), or, when the server conf names one, a records
// server (its own Connection, engine.h); everything above this layer runs unchanged on
// either. handle() is the file's own and exists only in file mode.
#include <QString>
#include <QVariantList>

#include <mutex>

struct sqlite3;

namespace data {

class Connection;

class Database {
public:
    // The folder of the running program unless a test has set another one.
    static QString programFolder();
    static void setProgramFolder(const QString& folder);
    // The folder of the records: <program folder>/data, but for a program that a setup program
    // installed on Windows (its folder holds the file installedMarker()), where the machine's
    // clerks share %ProgramData%\Vorlan1 (never the program's own folder under Program Files).
    static QString dataFolder();
    static QString installedMarker();
    static QString databasePath();
    // Opening a file of an older schema upgrades it after keeping its old form here
    // (DataBase.before-upgrade.mdb beside the database). takeUpgradeNotice() gives that path once after an
    // upgrade (empty otherwise), for the program to tell the clerk.
    static QString upgradeCopyPath();
    static QString takeUpgradeNotice();

    // The connection every statement runs on; opens it on first use. Throws StoreError.
    static Connection& shared();
    // Whether the records live on a server: the server conf (data/server.conf beside a portable
    // program, /etc/vorlan1/server.conf when installed) names one. Then the file DataBase.mdb
    // is never opened, created or needed.
    static bool onServer();
    static QString serverConfPath();
    // Whether the records server that the conf at `conf` names answers: opens a session of
    // its own and closes it. Throws StoreError (out of reach, login refused, ...). Touches no
    // shared state, so it may run on any thread.
    static void probeServer(const QString& conf);

    // The SQLite handle under the shared connection of the file, opened (or followed to a
    // restored file) as shared() does: for the file's own work that the door has no call for
    // (whether a transaction is open, the history's row of an import) and for tests and
    // benchmarks. Throws StoreError, Refused on a server.
    static sqlite3* handle();
    // Whether the shared connection of the file is open.
    static bool isOpen();
    // Closes the shared connection; the next use opens it again.
    static void close();
};

// One whole number read from the records file over a read-only connection of its own (a count
// of millions of rows, say), on the calling thread; stop() from another thread interrupts it,
// and a read asked for after stop() gives nothing. File mode only.
class SideCount {
public:
    // The first column of the first row, or -1 when stopped or the file cannot be read.
    qint64 run(const QString& sql, const QVariantList& params);
    void stop();

private:
    std::mutex m_lock;
    void* m_reading = nullptr;  // the connection's handle while it reads, under m_lock
    bool m_stopped = false;  // under m_lock
};

}  // namespace data
