/*
 * Sets up an empty database in two stages: the clerks' role is checked first, with nothing
 * written, then the schema and the grants are made inside one transaction. PostgreSQL rolls back
 * table creation and grants like any other change, so an exception before the commit leaves
 * neither behind.
 */
#include "data_access/pg/server_records.h"

#include "data_access/pg/pg_client.h"
#include "data_access/schema_versions.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"

namespace data::pg {

namespace {

// The six tables of the program.
QByteArray tableNames() { return "Tbl_base, Tbl_lessen, Tbl_techer, Tbl_student, Tbl_select, Tbl_no"; }

}  // namespace

void initDatabase(Connection& server, const QString& clerksRole)
{
    if (clerksRole.isEmpty())
        throw StoreError(StoreError::Kind::Refused, messages::serverSetUpRefused(messages::SetUpFault::RoleUnnamed),
                         QStringLiteral("no clerks' role: name it with user= in the conf or with --clerks"));
    const Result role = server.exec("SELECT rolsuper FROM pg_roles WHERE rolname = $1", {clerksRole});
    if (role.rows() != 1)
        throw StoreError(StoreError::Kind::Refused, messages::serverSetUpRefused(messages::SetUpFault::RoleMissing),
                         QStringLiteral("the clerks' role %1 does not exist on the server").arg(clerksRole));
    // A superuser bypasses privilege checks, so the grants below would not limit it.
    if (role.value(0, 0).toBool())
        throw StoreError(
            StoreError::Kind::Refused, messages::serverSetUpRefused(messages::SetUpFault::RoleIsSuperuser),
            QStringLiteral("the clerks' role %1 is a superuser: it could drop the tables").arg(clerksRole));
    // An owner may alter or drop its tables whatever has been granted.
    if (clerksRole == server.user())
        throw StoreError(StoreError::Kind::Refused, messages::serverSetUpRefused(messages::SetUpFault::RoleOwnsTables),
                         QStringLiteral("the clerks' role %1 is the role running init: it would own the tables; "
                                        "run init as another role (--user)")
                             .arg(clerksRole));

    Transaction tx(server, "BEGIN");
    // One name is enough, as it only serves the message. The backslash makes the underscore
    // literal, which LIKE would otherwise take as any character.
    const Result existing = server.exec(
        "SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
        "AND n.nspname NOT LIKE 'pg\\_toast%' ORDER BY 1 LIMIT 1");
    if (existing.rows() > 0)
        throw StoreError(StoreError::Kind::Refused,
                         messages::serverSetUpRefused(messages::SetUpFault::DatabaseNotEmpty),
                         QStringLiteral("the database already holds tables (%1): init needs an empty database")
                             .arg(existing.value(0, 0).toString()));
    // Unqualified names in the schema and the grants now resolve to public; LOCAL ends the setting
    // with the transaction.
    server.execScript("SET LOCAL search_path = public");
    server.execScript(serverSchema());
    // GRANT cannot take a role as a bound parameter, so the name goes into the text quoted.
    const QByteArray clerks = server.quotedIdentifier(clerksRole);
    server.execScript("GRANT USAGE ON SCHEMA public TO " + clerks);
    server.execScript("GRANT SELECT, INSERT, UPDATE, DELETE ON " + tableNames() + " TO " + clerks);
    server.execScript("GRANT SELECT ON Query1 TO " + clerks);
    grantHistoryReading(server);
    tx.commit();
}

}  // namespace data::pg
