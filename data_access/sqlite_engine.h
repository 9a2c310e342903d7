#pragma once
// The database file's engine behind the door (engine.h): SQLite through its C API.
#include "data_access/engine.h"
#include "data_access/store_error.h"

#include <memory>

struct sqlite3;

namespace data {

// A connection over an open handle. With owned false the handle stays its opener's; with
// true it is closed with the connection. With keepStatements, compiled statements are kept
// for the next use of the same SQL text and finalized when the connection goes, before the
// handle closes.
std::unique_ptr<Connection> sqliteConnection(sqlite3* handle, bool owned, bool keepStatements = false);

// Whether no statement of the handle is in use: every one there is is kept by its
// connection for a later use, reset and unbound.
bool statementsAtRest(sqlite3* handle);

// A connection of its own to a database file, for work on whole files (backup, restore and
// their checks) beside the shared connection, through the same opening as openSqliteFile's
// but not probed (the backup reads a file's header before the engine reads anything) and
// with the engine's open flags
// (SQLITE_OPEN_READONLY, SQLITE_OPEN_READWRITE, SQLITE_OPEN_MEMORY, ...) through the program's
// file layer (file_guard.h), with extended result codes, waiting up to 3 s for a lock another
// program holds; the history's triggers record nothing on it (what it writes are whole files
// of records, no clerk's changes). Throws StoreError.
std::unique_ptr<Connection> openSqliteFileConnection(const QString& path, int openFlags);
// Runs SQL of one or more statements (a schema, a list of steps). Throws StoreError.
void runSqliteScript(Connection& connection, const QByteArray& sql);
// Closes the connection's handle now. Closing a connection that wrote is where the engine
// reports a last failure: a StoreError then. The connection is unusable afterwards.
void closeSqliteConnection(Connection& connection);

// The opening of a database file for the records, the program's shared connection's and
// every other's: read-write and never creating it (a missing file stays missing), waiting up to three
// seconds for another writer's lock, then probed by reading its schema (the engine opens
// lazily: this tells a database from another file, and a locked file from a damaged one),
// with the history functions its triggers call. keepStatements: see sqliteConnection (the
// program's shared connection keeps them). Throws StoreError.
std::unique_ptr<Connection> openSqliteFile(const QString& path, bool keepStatements = false);
// The handle under a connection of this engine (for the engine's file-level calls); null for
// another engine's.
sqlite3* sqliteHandle(Connection& connection);

// The one translation of the engine's result codes into store errors: the extended code of
// the handle's last failure decides the kind. `preparing` tells a statement that does not
// fit the database's schema (a missing table, query or column) from a refused step; `path`
// names the file in the Missing and Damaged sentences.
StoreError sqliteError(sqlite3* handle, int resultCode, bool preparing, const QString& what, const QString& path = {});

}  // namespace data
