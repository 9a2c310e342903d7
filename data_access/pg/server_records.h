#pragma once
// The school's records on a server: making the program's tables. (Moving the records between
// the server and a backup file is the backup's: app/backup.h.)
//
// Throws StoreError; a failure leaves the database as it was.
#include <QString>

namespace data::pg {

class Connection;

// Makes the program's tables, Query1 and the twelve grade levels in an empty database, owned
// by the connection's role, with the history and its triggers (schema_versions.h), and grants
// the clerks' role reading and writing rows of the six tables and reading the history only. Refuses a database that holds any table or view already, a clerks' role that does not
// exist, that is the connection's own role or a superuser.
void initDatabase(Connection& server, const QString& clerksRole);

}  // namespace data::pg
