#include "data_access/pg/server_setup.h"

#include "data_access/pg/pg_client.h"
#include "data_access/schema.h"
#include "data_access/schema_versions.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"

#include <libpq-fe.h>

#include <cstring>

namespace data::pg {

namespace {

[[noreturn]] void refuse(messages::SetUpFault fault, const QString& why)
{
    throw StoreError(StoreError::Kind::Refused, messages::serverSetUpRefused(fault), why);
}

bool roleExists(Session& server, const QString& role)
{
    return server.exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {role}).rows() == 1;
}

// Refuses a clerks' group that could change or drop the tables, or ones of other roles: a
// superuser or a member of one, a member of the tables' owner (the connection's role), of the
// database's owner or of its schema's, one that may create roles or databases or pass row
// security, and one that can log in itself.
void checkClerksGroup(Session& server, const QString& group)
{
    using F = messages::SetUpFault;
    const Result r = server.exec(
        "SELECT r.rolsuper, "
        "EXISTS (SELECT 1 FROM pg_roles s WHERE s.rolsuper AND pg_has_role(r.oid, s.oid, 'MEMBER')), "
        "pg_has_role(r.oid, (SELECT oid FROM pg_roles WHERE rolname = current_user), 'MEMBER'), "
        "pg_has_role(r.oid, (SELECT datdba FROM pg_database WHERE datname = current_database()), 'MEMBER'), "
        "pg_has_role(r.oid, (SELECT nspowner FROM pg_namespace WHERE nspname = 'public'), 'MEMBER'), "
        "r.rolcreaterole OR r.rolcreatedb OR r.rolbypassrls, r.rolcanlogin "
        "FROM pg_roles r WHERE r.rolname = $1",
        {group});
    if (r.rows() != 1)
        refuse(F::RoleMissing, QStringLiteral("the clerks' role %1 does not exist on the server").arg(group));
    // What each column of the row above, when true, says of the role: %1 is its name, %2 (where
    // namesOwner) the connection's role.
    struct Refusal {
        F fault;
        const char* why;
        bool namesOwner = false;
    };
    static const Refusal refusals[] = {
        {F::RoleIsSuperuser, "the clerks' role %1 is a superuser: it could drop the tables"},
        {F::RoleIsSuperuser, "the clerks' role %1 is a member of a superuser: it could drop the tables"},
        {F::RoleOwnsTables,
         "the clerks' role %1 is or is a member of %2, which would own the tables: run init as "
         "another role (--user)",
         true},
        {F::RoleOwnsTables, "the clerks' role %1 owns the database or is a member of its owner: it could drop it"},
        {F::RoleOwnsTables, "the clerks' role %1 owns the schema public or is a member of its owner"},
        {F::RoleMayChangeRoles, "the clerks' role %1 has CREATEROLE, CREATEDB or BYPASSRLS: give it none of them"},
        {F::RoleCanLogIn,
         "the clerks' role %1 can log in: it must be a group role (NOLOGIN); give each clerk a "
         "login of his own with add-clerk"},
    };
    for (int column = 0; column < int(std::size(refusals)); ++column) {
        if (!r.value(0, column).toBool()) continue;
        const Refusal& refusal = refusals[column];
        const QString why = QString::fromUtf8(refusal.why);
        refuse(refusal.fault, refusal.namesOwner ? why.arg(group, server.user()) : why.arg(group));
    }
}

}  // namespace

QString defaultClerksGroup(Session& server)
{
    return server.exec("SELECT current_database()").value(0, 0).toString() + QStringLiteral("_clerks");
}

void initDatabase(Session& server, const QString& clerksRole, bool makeGroup)
{
    if (clerksRole.isEmpty())
        refuse(messages::SetUpFault::RoleUnnamed, QStringLiteral("no clerks' role: name it with --clerks"));

    SessionTransaction tx(server, "BEGIN");
    const Result existing = server.exec(
        "SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
        "AND n.nspname NOT LIKE 'pg\\_toast%' ORDER BY 1 LIMIT 1");
    if (existing.rows() > 0)
        refuse(messages::SetUpFault::DatabaseNotEmpty,
               QStringLiteral("the database already holds tables (%1): init needs an empty database")
                   .arg(existing.value(0, 0).toString()));
    const QByteArray clerks = server.quotedIdentifier(clerksRole);
    // A group the connection's role makes here is new: nobody is a member of it yet.
    if (makeGroup && !roleExists(server, clerksRole)) server.execScript("CREATE ROLE " + clerks + " NOLOGIN");
    checkClerksGroup(server, clerksRole);

    server.execScript("SET LOCAL search_path = public");
    // Only the owner creates in the schema, whatever an older server allowed everyone.
    server.execScript("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
    const Result open = server.exec(
        "SELECT coalesce(r.rolname, 'PUBLIC') FROM pg_namespace n, aclexplode(n.nspacl) a "
        "LEFT JOIN pg_roles r ON r.oid = a.grantee "
        "WHERE n.nspname = 'public' AND a.privilege_type = 'CREATE' AND a.grantee <> n.nspowner "
        "AND CASE WHEN a.grantee = 0 THEN true ELSE NOT pg_has_role(a.grantee, current_user, 'MEMBER') END LIMIT 1");
    if (open.rows() > 0)
        refuse(messages::SetUpFault::SchemaOpen,
               QStringLiteral("%1 may create in the schema public and init could not revoke it: run init as the "
                              "database's owner")
                   .arg(open.value(0, 0).toString()));
    server.execScript(serverSchema());
    server.execScript("GRANT USAGE ON SCHEMA public TO " + clerks);
    server.execScript("GRANT SELECT, INSERT, UPDATE, DELETE ON " + schema::tableList() + " TO " + clerks);
    server.execScript("GRANT SELECT ON Query1 TO " + clerks);
    grantHistoryReading(server);
    tx.commit();
}

QString clerksGroup(Session& server)
{
    // The role that is not the owner, cannot log in and was granted the rows of the students.
    const Result r = server.exec(
        "SELECT r.rolname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace, aclexplode(c.relacl) a "
        "JOIN pg_roles r ON r.oid = a.grantee WHERE n.nspname = 'public' AND c.relname = 'tbl_student' "
        "AND a.privilege_type = 'INSERT' AND a.grantee <> c.relowner AND NOT r.rolcanlogin");
    if (r.rows() != 1)
        refuse(messages::SetUpFault::GroupUnknown,
               r.rows() == 0 ? QStringLiteral("no clerks' group holds the program's tables: run init first, or name "
                                              "the group with --clerks")
                             : QStringLiteral("several roles hold the program's tables: name the clerks' group with "
                                              "--clerks"));
    return r.value(0, 0).toString();
}

void addClerk(Session& server, const QString& group, const QString& name, const QByteArray& password)
{
    using F = messages::SetUpFault;
    if (name.isEmpty()) refuse(F::RoleUnnamed, QStringLiteral("no name for the clerk's login"));
    if (password.isEmpty()) refuse(F::RoleUnnamed, QStringLiteral("an empty password is not a password"));
    SessionTransaction tx(server, "BEGIN");
    checkClerksGroup(server, group);
    if (roleExists(server, name)) refuse(F::ClerkExists, QStringLiteral("a role named %1 exists already").arg(name));
    // The server gets the password's hash only, as its own tools send it.
    char* hash = PQencryptPasswordConn(server.get(), password.constData(), name.toUtf8().constData(), nullptr);
    if (!hash)
        refuse(F::RoleUnnamed,
               QStringLiteral("cannot hash the password: %1")
                   .arg(QString::fromUtf8(PQerrorMessage(server.get())).trimmed()));
    char* literal = PQescapeLiteral(server.get(), hash, std::strlen(hash));
    PQfreemem(hash);
    if (!literal) refuse(F::RoleUnnamed, QStringLiteral("cannot quote the password's hash"));
    const QByteArray quotedHash(literal);
    PQfreemem(literal);
    server.execScript("CREATE ROLE " + server.quotedIdentifier(name)
                      + " LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS INHERIT PASSWORD "
                      + quotedHash + " IN ROLE " + server.quotedIdentifier(group));
    tx.commit();
}

void removeClerk(Session& server, const QString& group, const QString& name)
{
    using F = messages::SetUpFault;
    // Only a clerk's login: a member of the group that holds no other role's rights.
    const Result r = server.exec("SELECT 1 FROM pg_roles r WHERE r.rolname = $1 AND r.rolcanlogin AND NOT r.rolsuper "
                                 "AND pg_has_role(r.oid, (SELECT oid FROM pg_roles WHERE rolname = $2), 'MEMBER') "
                                 "AND NOT EXISTS (SELECT 1 FROM pg_auth_members m WHERE m.member = r.oid "
                                 "AND m.roleid <> (SELECT oid FROM pg_roles WHERE rolname = $2)) "
                                 "AND NOT EXISTS (SELECT 1 FROM pg_auth_members m WHERE m.roleid = r.oid)",
                                 {name, group});
    if (r.rows() != 1)
        refuse(F::NotAClerk, QStringLiteral("%1 is not a clerk's login of the group %2").arg(name, group));
    const QByteArray role = server.quotedIdentifier(name);
    // No new session, then the open ones end, then the login goes; all or nothing.
    SessionTransaction tx(server, "BEGIN");
    server.execScript("ALTER ROLE " + role + " NOLOGIN");
    server.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1", {name});
    server.execScript("DROP ROLE " + role);
    tx.commit();
}

}  // namespace data::pg
