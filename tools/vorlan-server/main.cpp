// vorlan-server: the school's records on a PostgreSQL server.
//
//   vorlan-server [--conf PATH] [--user ROLE] [--clerks ROLE] init
//   vorlan-server [--conf PATH] [--user ROLE] [--clerks ROLE] [--password-file F] add-clerk NAME
//   vorlan-server [--conf PATH] [--user ROLE] [--clerks ROLE] remove-clerk NAME
//   vorlan-server [--conf PATH] [--user ROLE] import FILE.mdb
//   vorlan-server [--conf PATH] [--user ROLE] export FILE.mdb
//   vorlan-server [--conf PATH] [--user ROLE] upgrade
//
// Exit status: 0 done, 2 bad usage, 1 failure (one line on standard error says why).
#include "data_access/backup/backup.h"
#include "data_access/backup/jet_rows.h"
#include "data_access/pg/server_rows.h"
#include "data_access/pg/pg_client.h"
#include "data_access/pg/pg_engine.h"
#include "data_access/pg/server_setup.h"
#include "data_access/history.h"
#include "data_access/records_place.h"
#include "data_access/schema_versions.h"
#include "data_access/store_error.h"
#include "platform/terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

// Command-line front end that runs one command against the server and exits. main checks the whole
// command line first, then reads the connection line, and only then opens the single session that
// the chosen command works on. Mistakes in the arguments leave through usageError, while a
// StoreError thrown by the data layer is caught in main and leaves through failure. readPassword
// serves add-clerk alone and hands its reason back as text, so main prints that line itself.
const char* const kUsage =
    "usage: vorlan-server [--conf PATH] [--user ROLE] [--clerks ROLE] [--password-file F] COMMAND\n"
    "\n"
    "  init               make the program's tables, Query1 and the twelve grade levels in an\n"
    "                     empty database, owned by the role the tool connects as, and let the\n"
    "                     clerks' group role read and write their rows (nothing more)\n"
    "  add-clerk NAME     make a clerk's own login NAME, a member of the clerks' group with no\n"
    "                     other rights; asks for its password on the terminal\n"
    "  remove-clerk NAME  end a clerk's login: its sessions end and the role goes\n"
    "  import FILE.mdb    replace the server's records with those of a backup file, in one step\n"
    "  export FILE.mdb    write a backup file of the server's records, from one snapshot\n"
    "  upgrade            bring the tables of an older version of the program to this version, in\n"
    "                     one step, as the tables' owner (the records and their history stay)\n"
    "\n"
    "  --conf PATH        the connection line (default: /etc/vorlan1/server.conf when installed,\n"
    "                     else the program folder's data/server.conf)\n"
    "  --user ROLE        connect as ROLE instead of the conf's user (init: the tables' owner;\n"
    "                     add-clerk, remove-clerk: a role that may create roles)\n"
    "  --clerks ROLE      the clerks' group role, without login (init makes it when missing;\n"
    "                     default: DATABASE_clerks for init, the tables' group otherwise)\n"
    "  --password-file F  add-clerk: the password is the first line of F, not asked for\n"
    "\n"
    "A password never stands in the conf: libpq's password file (~/.pgpass or PGPASSFILE) holds it.\n";

// Returns the exit status as well as printing, so that main can report and leave in one return
// statement.
int usageError(const QString& why)
{
    std::fprintf(stderr, "vorlan-server: %s (see vorlan-server --help)\n", qPrintable(why));
    return 2;
}

int failure(const QString& what, const data::StoreError& e)
{
    // The server's words and code, on one line; not the statement they came from.
    QString why = e.detail();
    // The statement's text follows the marker, so the cut goes just after the bracket that closes
    // the code: "denied [42501] in: SELECT 1" has the marker at 13, is truncated to 14 characters
    // and becomes "denied [42501]". Without the marker indexOf gives -1 and the whole detail
    // stays.
    const int statement = why.indexOf(QLatin1String("] in: "));
    if (statement >= 0) why.truncate(statement + 1);
    // simplified() turns line breaks and runs of blanks into single spaces, which keeps a server
    // message of several lines on one line.
    std::fprintf(stderr, "vorlan-server: %s: %s\n", qPrintable(what), qPrintable(why.simplified()));
    return 1;
}

// A password from the first line of a file, or typed twice on the terminal without echo.
// Empty when there is none; why says so.
QByteArray readPassword(const QString& file, const QString& name, QString* why)
{
    // A given file settles the matter either way: when it can't be read or is empty there is no
    // falling back to the terminal, so a scripted run never stops at a prompt.
    if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("cannot read the password file %1: %2").arg(file, f.errorString());
            return {};
        }
        // readLine keeps the line ending, so both kinds are stripped: "abc\r\n" gives "abc".
        // Spaces stay, as they may belong to the password.
        QByteArray line = f.readLine();
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) *why = QStringLiteral("the password file %1 holds no password").arg(file);
        return line;
    }
    platform::Terminal tty;
    if (!tty.open()) {
        *why = QStringLiteral("no terminal to ask for the password on: use --password-file");
        return {};
    }
    auto ask = [&tty](const QString& prompt) { return tty.askHidden(prompt); };
    const QByteArray first = ask(QStringLiteral("Password for %1: ").arg(name));
    // An empty first answer already means failure, so the second prompt is skipped.
    const QByteArray again = first.isEmpty() ? QByteArray() : ask(QStringLiteral("The same again: "));
    // Closed before the answers are judged, so that each return below leaves with the terminal
    // already closed.
    tty.close();
    // Must come before the comparison: two empty answers are equal and would pass it.
    if (first.isEmpty()) {
        *why = QStringLiteral("no password given");
        return {};
    }
    if (first != again) {
        *why = QStringLiteral("the two passwords differ");
        return {};
    }
    return first;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to exist before arguments() and applicationDirPath() are called further down.
    QCoreApplication app(argc, argv);
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")});
    // The value name in the third argument is what makes the parser expect a value. The
    // description is left empty because --help prints kUsage, not the parser's own text.
    const QCommandLineOption confOption(QStringLiteral("conf"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption userOption(QStringLiteral("user"), QString(), QStringLiteral("ROLE"));
    const QCommandLineOption clerksOption(QStringLiteral("clerks"), QString(), QStringLiteral("ROLE"));
    const QCommandLineOption passwordOption(QStringLiteral("password-file"), QString(), QStringLiteral("F"));
    QCommandLineParser parser;
    parser.addOptions({help, confOption, userOption, clerksOption, passwordOption});
    const QStringList args = app.arguments();
    // parse() only reports failure, where process() would print its own message and exit,
    // bypassing the exit status and wording of usageError.
    if (!parser.parse(args)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            // The parser gives the name without dashes, so they are put back by length: "x" is
            // shown as "-x", "foo" as "--foo".
            const QString name = parser.unknownOptionNames().first();
            return usageError(QStringLiteral("unknown option ") + (name.size() == 1 ? "-" : "--") + name);
        }
        // An option that takes a value, given last without one.
        if (args.size() > 1 && args.last().startsWith(QLatin1String("--")))
            return usageError(args.last() + QStringLiteral(" needs a value"));
        return usageError(parser.errorText());
    }
    // Answered before the command is looked at, so --help works with no command or a wrong one.
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // "--user=" parses well but carries an empty value. Refusing it here lets the code below read
    // an empty string as "option not given".
    for (const QCommandLineOption& option : {confOption, userOption, clerksOption, passwordOption})
        if (parser.isSet(option) && parser.value(option).isEmpty())
            return usageError("--" + option.names().first() + QStringLiteral(" needs a value"));
    const QString conf = parser.isSet(confOption)
        ? parser.value(confOption)
        : data::recordsPlace(QCoreApplication::applicationDirPath()).serverConf;
    const QString user = parser.value(userOption);
    const QString clerks = parser.value(clerksOption);
    const QString passwordFile = parser.value(passwordOption);
    QStringList rest = parser.positionalArguments();
    if (rest.isEmpty()) return usageError(QStringLiteral("no command given"));
    // takeFirst removes the command, so rest holds only its operands: "import a.mdb" leaves one
    // entry, "a.mdb".
    const QString command = rest.takeFirst();
    const bool needsFile = command == QLatin1String("import") || command == QLatin1String("export");
    const bool clerkCommand = command == QLatin1String("add-clerk") || command == QLatin1String("remove-clerk");
    const bool upgrade = command == QLatin1String("upgrade");
    // Past this check the command is one of the six known ones. The last branch of the dispatch
    // relies on it: what isn't matched there by name can only be import or export.
    if (command != QLatin1String("init") && !upgrade && !needsFile && !clerkCommand)
        return usageError(QStringLiteral("unknown command ") + command);
    if (needsFile && rest.size() != 1) return usageError(command + QStringLiteral(" needs one FILE.mdb"));
    if (clerkCommand && (rest.size() != 1 || rest.first().isEmpty()))
        return usageError(command + QStringLiteral(" needs one NAME"));
    if ((command == QLatin1String("init") || upgrade) && !rest.isEmpty())
        return usageError(command + QStringLiteral(" takes no file"));
    if (!clerks.isEmpty() && (needsFile || upgrade))
        return usageError(QStringLiteral("--clerks belongs to init and the clerk commands"));
    if (!passwordFile.isEmpty() && command != QLatin1String("add-clerk"))
        return usageError(QStringLiteral("--password-file belongs to add-clerk"));
    // Resolved against the current directory, so messages show the full path: "b.mdb" given in
    // /srv becomes /srv/b.mdb.
    const QString file = needsFile ? QFileInfo(rest.first()).absoluteFilePath() : QString();

    QString conninfo;
    // Has its own try so that a conf problem is told apart from a failure of the command itself.
    try {
        conninfo = data::pg::readConf(conf);
    } catch (const data::StoreError& e) {
        return failure(QStringLiteral("cannot use the conf"), e);
    }

    // Done before the session is opened, so a wrong file is turned down without touching the
    // server. A file that looks like Jet skips isProgramDatabase, the call that fills why.
    if (command == QLatin1String("import")) {
        QString why;
        // The old program's Jet file is checked as its records are read.
        if (!data::jet::looksLikeJet(file) && !data::backup::isProgramDatabase(file, &why)) {
            std::fprintf(stderr, "vorlan-server: %s is not a database of the program: %s\n", qPrintable(file),
                         qPrintable(why));
            return 1;
        }
    }

    try {
        data::pg::Session server(conninfo, user);
        data::history::nameServerSession(server);
        if (upgrade) {
            // The return value is the version found before the upgrade. Equal to schemaVersion()
            // means there was nothing to do, which still counts as success; 3 against 5 would
            // print "from version 3 to version 5".
            const int was = data::upgradeServer(server);
            if (was == data::schemaVersion())
                std::printf("vorlan-server: the tables are of version %d already; nothing changed\n", was);
            else
                std::printf("vorlan-server: the tables went from version %d to version %d\n", was,
                            data::schemaVersion());
        } else if (command == QLatin1String("init")) {
            const QString role = clerks.isEmpty() ? data::pg::defaultClerksGroup(server) : clerks;
            // The last argument is true only when the role is the default one, not named with
            // --clerks.
            data::pg::initDatabase(server, role, clerks.isEmpty());
            std::printf("vorlan-server: the program's tables are ready; the clerks' group %s may read and write "
                        "their rows (add-clerk NAME gives a clerk a login)\n",
                        qPrintable(role));
        } else if (clerkCommand) {
            const QString name = rest.first();
            // Unlike init, which takes a default name, the clerk commands ask the server for the
            // group unless --clerks names it.
            const QString group = clerks.isEmpty() ? data::pg::clerksGroup(server) : clerks;
            if (command == QLatin1String("add-clerk")) {
                QString why;
                // Asked for only after the connection and the group lookup have succeeded, so
                // nobody types a password for a run that fails there.
                const QByteArray password = readPassword(passwordFile, name, &why);
                // An empty password is the sole sign of failure from readPassword; why then holds
                // the reason.
                if (password.isEmpty()) {
                    std::fprintf(stderr, "vorlan-server: add-clerk failed: %s\n", qPrintable(why));
                    return 1;
                }
                data::pg::addClerk(server, group, name, password);
                std::printf("vorlan-server: %s may now log in as a clerk of %s\n", qPrintable(name), qPrintable(group));
            } else {
                data::pg::removeClerk(server, group, name);
                std::printf("vorlan-server: the login %s is ended\n", qPrintable(name));
            }
        } else {
            const bool in = command == QLatin1String("import");
            const data::backup::BackupResult r = in ? data::pg::restoreServerRecords(server, file, QString())
                                                    : data::pg::backupServerRecords(server, file);
            // Import and export can fail in two ways: through this result, whose detail is printed
            // here, or by a StoreError caught below. Both end with status 1.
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
    // Reached only when the command succeeded, since each failure above has already returned.
    return 0;
}
