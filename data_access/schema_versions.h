#pragma once
// The versions of the program's schema, the same numbers in both homes of the records: the
// file says its version in PRAGMA user_version (0, from before versions were written, is
// version 1), a server in the one row of Tbl_version (no such table: version 1).
//
// Version 1 is the schema of schema.sql (and pg/schema.sql); each later version N is one
// step, schema_vN.sql (pg/schema_vN.sql), run over version N-1 inside one transaction. A
// fresh database is version 1 followed by every step. Version 2's two files are written by
// the build (history_triggers.cmake). To add a version, add its two files to the steps in
// data_access/CMakeLists.txt.
//
// Opening a file of an older version upgrades it (Database::shared()); a file or server
// of a newer version than this program knows is refused as it is.
#include <QByteArray>
#include <QString>

#include <vector>

struct sqlite3;

namespace data {

namespace pg {
class Session;
}

struct SchemaStep {
    int version;  // the version the step makes
    const char* fileSql;  // for the file (SQLite)
    const char* serverSql;  // for a server (PostgreSQL)
};

// The version this program's schema has.
int schemaVersion();
// The steps from version 2 up, in order.
const std::vector<SchemaStep>& schemaSteps();

// The schema of version 1 alone, and the whole schema of today (version 1 and every step).
const char* baseFileSchema();
const char* baseServerSchema();
const QByteArray& fileSchema();
const QByteArray& serverSchema();

// The version of an open file.
int fileVersion(sqlite3* db);

// Upgrades the open file at path to the program's version, when it is older: after a safety
// copy at copyPath, in one transaction, writing one "upgrade" history row. Returns the
// version the file had. Throws StoreError: a newer file (nothing changed), a failed copy or
// step (the file stays as it was). The connection must have the history functions.
int upgradeFile(sqlite3* db, const QString& copyPath);

// The version of a server's database (1 when it has no Tbl_version).
int serverVersion(pg::Session& server);
// Upgrades a server's database in one transaction, as its owner; returns the version it had.
// Throws StoreError (a newer database, a failed step: nothing changed).
int upgradeServer(pg::Session& server);
// Lets every role that writes the records read the history and the version (after init
// and after an upgrade).
void grantHistoryReading(pg::Session& server);

}  // namespace data
