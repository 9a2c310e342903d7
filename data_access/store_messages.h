#pragma once
// Every sentence the record layer says to the clerk, in one place. Each names what went
// wrong and that nothing was changed, so the clerk knows the data is as it was.
#include <QString>

namespace data::messages {

QString databaseMissing(const QString& path);
QString databaseDamaged(const QString& path);
QString databaseBusy();
QString diskFull();
QString readOnly();
QString ioFailed();
QString serverUnreachable();
// Why a connection to the records server failed: out of reach at once (or lost), login
// refused, the server's certificate not the one expected, or no room for one more connection.
QString serverNotReachable();
QString serverLoginRefused();
QString serverCertificateMismatch();
QString serverTooManyConnections();
// The records server: out of reach after waiting `seconds` for it, or a statement it did not
// finish within `seconds`.
QString serverUnreachableAfter(int seconds);
QString serverTimedOut(int seconds);
QString serverConfRefused(const QString& why);

// The schema's version: a file or server made by a newer program; a server still of an older
// version (its owner runs vorlan-server upgrade); a file just upgraded, its old form kept at copy.
QString schemaTooNew();
QString serverSchemaOld();
QString databaseUpgraded(const QString& copy);

QString duplicateKey();
QString wrongType();
QString refused();
QString rowGone();
// An edit or delete of a row the window showed, which another clerk has since deleted or
// changed: nothing stored, and the window shows the stored row again.
QString rowDeletedMeanwhile();
QString rowChanged();
QString rowNotStored();
QString noRowToEdit();
QString noRowToDelete();

QString tableOrQueryMissing();
QString tableMissing(const QString& table);
QString columnMissing(const QString& column, const QString& table);

// A column is named in these sentences by its title (schema.h: "Cid" -> "کد درس"), or as it is.
QString notAWholeNumber(const QString& column);
QString notADecimal(const QString& column);

// What is wrong with the records server's connection file (data/server.conf), and with the
// clerks' role or the database when a database is set up on the server.
enum class ConfFault { Unreadable, NotOneLine, Unparsable, HasPassword };
QString serverConfRefused(ConfFault fault);
enum class SetUpFault {
    RoleUnnamed,
    RoleMissing,
    RoleIsSuperuser,
    RoleOwnsTables,
    DatabaseNotEmpty,
    RoleMayChangeRoles,  // CREATEROLE, CREATEDB or BYPASSRLS
    RoleCanLogIn,  // the clerks' group must not be a login
    SchemaOpen,  // another role than the owner may still create in the schema
    ClerkExists,
    NotAClerk,  // remove-clerk of a role that is not a clerk's login
    GroupUnknown,  // the clerks' group of the database cannot be told
};
QString serverSetUpRefused(SetUpFault fault);

}  // namespace data::messages
