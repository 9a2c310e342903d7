#pragma once
// The school's records on a server: making the program's tables. (Moving the records between
// the server and a backup file is the backup's: data_access/backup/backup.h and pg/server_rows.h.)
//
// Throws StoreError; a failure leaves the database as it was.
#include <QByteArray>
#include <QString>

namespace data::pg {

class Session;

// Makes the program's tables, Query1 and the twelve grade levels in an empty database, owned
// by the connection's role, with the history and its triggers (schema_versions.h), and grants
// the clerks' group role reading and writing rows of the six tables and reading the history
// only; with makeGroup, the group is made (NOLOGIN) when there is no role of that name. Only the owner may
// create in the schema afterwards. Refuses a database that holds any table or view already,
// and a group that could change the tables or roles: a superuser or a member of one, a member
// of the tables', the database's or the schema's owner, one with CREATEROLE, CREATEDB or
// BYPASSRLS, and one that can log in. Nothing is made when it refuses.
void initDatabase(Session& server, const QString& clerksRole, bool makeGroup = false);
// The group init makes when none is named: "<database>_clerks".
QString defaultClerksGroup(Session& server);
// The clerks' group of the program's tables in this database (the one login-less role they
// are granted to).
QString clerksGroup(Session& server);

// Makes a clerk's own login: a member of the group with no other rights, its password sent to
// the server as a hash only. Refuses a name that exists already, an empty password and an
// unsafe group.
void addClerk(Session& server, const QString& group, const QString& name, const QByteArray& password);
// Ends a clerk's login: no new sessions, its open sessions ended, the role dropped. Refuses
// any role that is not a clerk's login of the group (a member of it and of nothing else).
void removeClerk(Session& server, const QString& group, const QString& name);

}  // namespace data::pg
