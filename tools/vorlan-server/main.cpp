// vorlan-server: the school's records on a PostgreSQL server.
//
//   vorlan-server [--conf PATH] [--user ROLE] [--clerks ROLE] init
//   vorlan-server [--conf PATH] [--user ROLE] import FILE.mdb
//   vorlan-server [--conf PATH] [--user ROLE] export FILE.mdb
//   vorlan-server [--conf PATH] [--user ROLE] upgrade
//
// Exit status: 0 done, 2 bad usage, 1 failure (one line on standard error says why).
#include "app/backup.h"
#include "app/jet_rows.h"
#include "app/server_records.h"
#include "data_access/pg/pg_client.h"
#include "data_access/pg/pg_engine.h"
#include "data_access/pg/server_records.h"
#include "data_access/history.h"
#include "data_access/records_place.h"
#include "data_access/schema_versions.h"
#include "data_access/store_error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

const char* const kUsage =
    "usage: vorlan-server [--conf PATH] [--user ROLE] [--clerks ROLE] COMMAND\n"
    "\n"
    "  init             make the program's tables, Query1 and the twelve grade levels in an\n"
    "                   empty database, owned by the role the tool connects as, and let the\n"
    "                   clerks' role read and write their rows (nothing more)\n"
    "  import FILE.mdb  replace the server's records with those of a backup file, in one step\n"
    "  export FILE.mdb  write a backup file of the server's records, from one snapshot\n"
    "  upgrade          bring the tables of an older version of the program to this version, in\n"
    "                   one step, as the tables' owner (the records and their history stay)\n"
    "\n"
    "  --conf PATH      the connection line (default: /etc/vorlan1/server.conf when installed,\n"
    "                   else the program folder's data/server.conf)\n"
    "  --user ROLE      connect as ROLE instead of the conf's user (init: the tables' owner)\n"
    "  --clerks ROLE    init: the role the program connects as (default: the conf's user)\n"
    "\n"
    "A password never stands in the conf: libpq's password file (~/.pgpass or PGPASSFILE) holds it.\n";

int usageError(const QString& why)
{
    std::fprintf(stderr, "vorlan-server: %s (see vorlan-server --help)\n", qPrintable(why));
    return 2;
}

int failure(const QString& what, const data::StoreError& e)
{
    std::fprintf(stderr, "vorlan-server: %s: %s\n", qPrintable(what), qPrintable(e.detail()));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString conf = data::recordsPlace(QCoreApplication::applicationDirPath()).serverConf;
    QString user;
    QString clerks;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == QLatin1String("--conf") || a == QLatin1String("--user") || a == QLatin1String("--clerks")) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) return usageError(a + QStringLiteral(" needs a value"));
            QString& target = a == QLatin1String("--conf") ? conf : a == QLatin1String("--user") ? user : clerks;
            target = args[++i];
            continue;
        }
        if (a.startsWith(QLatin1String("--"))) return usageError(QStringLiteral("unknown option ") + a);
        rest << a;
    }
    if (rest.isEmpty()) return usageError(QStringLiteral("no command given"));
    const QString command = rest.takeFirst();
    const bool needsFile = command == QLatin1String("import") || command == QLatin1String("export");
    const bool upgrade = command == QLatin1String("upgrade");
    if (command != QLatin1String("init") && !upgrade && !needsFile)
        return usageError(QStringLiteral("unknown command ") + command);
    if (needsFile && rest.size() != 1) return usageError(command + QStringLiteral(" needs one FILE.mdb"));
    if (!needsFile && !rest.isEmpty()) return usageError(command + QStringLiteral(" takes no file"));
    if (!clerks.isEmpty() && command != QLatin1String("init"))
        return usageError(QStringLiteral("--clerks belongs to init"));
    const QString file = needsFile ? QFileInfo(rest.first()).absoluteFilePath() : QString();

    QString conninfo;
    try {
        conninfo = data::pg::readConf(conf);
    } catch (const data::StoreError& e) {
        return failure(QStringLiteral("cannot use the conf"), e);
    }

    if (command == QLatin1String("import")) {
        QString why;
        // The old program's Jet file is checked as its records are read.
        if (!app::jet::looksLikeJet(file) && !app::isProgramDatabase(file, &why)) {
            std::fprintf(stderr, "vorlan-server: %s is not a database of the program: %s\n", qPrintable(file),
                         qPrintable(why));
            return 1;
        }
    }

    try {
        data::pg::Connection server(conninfo, user);
        data::history::nameServerSession(server);
        if (upgrade) {
            const int was = data::upgradeServer(server);
            if (was == data::schemaVersion())
                std::printf("vorlan-server: the tables are of version %d already; nothing changed\n", was);
            else
                std::printf("vorlan-server: the tables went from version %d to version %d\n", was,
                            data::schemaVersion());
        } else if (command == QLatin1String("init")) {
            const QString role = clerks.isEmpty() ? data::pg::conninfoValue(conninfo, "user") : clerks;
            if (role.isEmpty())
                return usageError(QStringLiteral("init needs the clerks' role: user= in the conf or --clerks ROLE"));
            data::pg::initDatabase(server, role);
            std::printf("vorlan-server: the program's tables are ready; %s may read and write their rows\n",
                        qPrintable(role));
        } else {
            const bool in = command == QLatin1String("import");
            const app::BackupResult r =
                in ? app::restoreServerRecords(server, file, QString()) : app::backupServerRecords(server, file);
            if (!r) {
                std::fprintf(stderr, "vorlan-server: %s failed: %s\n", qPrintable(command), qPrintable(r.detail));
                return 1;
            }
            if (in)
                std::printf("vorlan-server: the server now holds the records of %s\n", qPrintable(file));
            else
                std::printf("vorlan-server: the server's records are in %s\n", qPrintable(file));
        }
    } catch (const data::StoreError& e) {
        return failure(command + QStringLiteral(" failed"), e);
    }
    return 0;
}
