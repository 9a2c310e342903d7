#pragma once
// Where the database lives and the one connection the whole program shares.
//
// The database is always <program folder>/data/DataBase.mdb. The program never creates it:
// opening a missing or unreadable file is a StoreError and leaves no new file behind.
// Every record cursor, grid source, report and the backup run their statements on this
// one connection, and no statement stays open between events.
#include <QSqlDatabase>
#include <QString>

struct sqlite3;

namespace data {

class Database {
public:
    // The folder of the running program unless a test has set another one.
    static QString programFolder();
    static void setProgramFolder(const QString& folder);
    static QString databasePath();

    // The open shared connection; opens it on first use. Throws StoreError.
    static QSqlDatabase connection();
    // The engine handle of the shared connection (for the online-backup API). Throws StoreError.
    static sqlite3* handle();
    static bool isOpen();
    // Closes the shared connection; the next use opens it again.
    static void close();

    // Opens an SQLite file read-write without ever creating it (for tests and checks).
    // The connection gets the given name; the caller removes it.
    static QSqlDatabase openExisting(const QString& path, const QString& connectionName);
};

} // namespace data
