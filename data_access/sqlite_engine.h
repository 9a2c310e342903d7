#pragma once
// The database file's engine behind the door (engine.h): SQLite through its C API.
#include "data_access/engine.h"
#include "data_access/store_error.h"

#include <memory>

struct sqlite3;

namespace data {

// A connection over an open handle. With owned false the handle stays its opener's; with
// true it is closed with the connection.
std::unique_ptr<Connection> sqliteConnection(sqlite3* handle, bool owned);

// The one opening of a database file, the program's shared connection's and every other's:
// read-write and never creating it (a missing file stays missing), waiting up to three
// seconds for another writer's lock, then probed by reading its schema (the engine opens
// lazily: this tells a database from another file, and a locked file from a damaged one),
// with the history functions its triggers call. Throws StoreError.
std::unique_ptr<Connection> openSqliteFile(const QString& path);
// The handle under a connection of this engine; null for another engine's.
sqlite3* sqliteHandle(Connection& connection);

// The one translation of the engine's result codes into store errors: the extended code of
// the handle's last failure decides the kind. `preparing` tells a statement that does not
// fit the database's schema (a missing table, query or column) from a refused step; `path`
// names the file in the Missing and Damaged sentences.
StoreError sqliteError(sqlite3* handle, int resultCode, bool preparing, const QString& what, const QString& path = {});

}  // namespace data
