#pragma once
// The school's records on a server: making the tables, and moving all records between the
// server and an SQLite file of the program's own schema (the one backup format).
//
// Every function throws StoreError; a failure leaves the server's records as they were and
// writes no target file.
#include <QString>

#include <functional>

namespace data::pg {

class Connection;

// The server's schema and the file's, as the program makes them.
const char* serverSchemaSql();
const char* fileSchemaSql();

// Makes the program's tables, Query1 and the twelve grade levels in an empty database, owned
// by the connection's role, and grants the clerks' role reading and writing rows of them
// only. Refuses a database that holds any table or view already, a clerks' role that does not
// exist, that is the connection's own role or a superuser.
void initDatabase(Connection& server, const QString& clerksRole);

// Writes every record of the server, from one consistent snapshot, into a new SQLite file of
// the program's schema at target (replacing a file there only once the copy is complete).
void exportRecords(Connection& server, const QString& target);

// Replaces every record on the server with those of the SQLite file at source, in one
// transaction; other connections see the old records or the new, never a mixture. The caller
// has checked the file as a restore checks it. With a safetyCopy path, the server's records
// are first written there from the same locked state: every write that committed before this
// one is in that copy, and none lands in between.
// beforeCommit, when given, is called just before the replacement commits.
void importRecords(Connection& server, const QString& source, const QString& safetyCopy = {},
                   const std::function<void()>& beforeCommit = {});

} // namespace data::pg
