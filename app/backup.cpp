#include "app/backup.h"

#include "data_access/database.h"
#include "data_access/store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace app {

namespace {

// The tables a database of this program holds, with the columns every window relies on.
struct TableColumns {
    const char* table;
    QStringList columns;
};

const QList<TableColumns>& programTables()
{
    static const QList<TableColumns> tables = {
        {"Tbl_base", {"Bid", "basename"}},
        {"Tbl_lessen", {"Cid", "booknam", "Bid", "vahed"}},
        {"Tbl_techer", {"Tid", "name", "madrak", "tel", "cid", "addres"}},
        {"Tbl_student",
         {"Sid", "lname", "fname", "fader", "brithdate", "code", "jabfader", "telfader", "telhome", "adres", "Bid",
          "vdate", "Picture"}},
        {"Tbl_select", {"Sid", "Cid", "Tid"}},
        {"Tbl_no", {"Sid", "Cid", "No"}},
    };
    return tables;
}

bool fail(QString* detail, const QString& why)
{
    if (detail) *detail = why;
    return false;
}

QString engineError(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// An engine connection of our own (to a backup file, a chosen file or memory).
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        if (m_db) sqlite3_close_v2(m_db);
    }

    bool open(const QString& path, int flags, QString* detail)
    {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) return fail(detail, QStringLiteral("cannot open %1: %2").arg(path, engineError(m_db)));
        sqlite3_extended_result_codes(m_db, 1);
        return true;
    }
    // Closing a connection that wrote is where the engine reports a last failure.
    bool close(QString* detail)
    {
        if (!m_db) return true;
        const int rc = sqlite3_close(m_db);
        if (rc != SQLITE_OK) {
            const QString why = engineError(m_db);
            sqlite3_close_v2(m_db);
            m_db = nullptr;
            return fail(detail, QStringLiteral("cannot close: ") + why);
        }
        m_db = nullptr;
        return true;
    }
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// A prepared statement that is always finalized, so no read stays open.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return m_rc == SQLITE_OK && m_stmt; }
    void bind(int index, const char* text) { sqlite3_bind_text(m_stmt, index, text, -1, SQLITE_STATIC); }
    int step() { return sqlite3_step(m_stmt); }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

bool sameFile(const QString& a, const QString& b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(fsPath(a), fsPath(b), ec) && !ec) return true;
    // Files that do not exist (yet) are the same when their folder and name are.
    auto name = [](const QString& path) {
        const QFileInfo info(path);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
    };
    return name(a) == name(b);
}

// The live database file, or one of the engine's side files beside it.
bool isLiveFile(const QString& path)
{
    const QString live = data::Database::databasePath();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        if (sameFile(path, live + QLatin1String(suffix))) return true;
    }
    return false;
}

// Copies every page of the database of `from` into `to` in one step, as one write
// transaction of `to`: on any failure the engine rolls `to` back to what it held.
bool copyPages(sqlite3* from, sqlite3* to, QString* detail)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) return fail(detail, QStringLiteral("backup init: ") + engineError(to));
    const int step = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE)
        return fail(detail, QStringLiteral("backup step: %1 (%2)")
                                .arg(QString::fromUtf8(sqlite3_errstr(step)), engineError(to)));
    if (finish != SQLITE_OK) return fail(detail, QStringLiteral("backup finish: ") + engineError(to));
    return true;
}

void syncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    // Makes the rename itself durable. A descriptor on the folder, never on a database file.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

// Writes the database of `from` to target: first whole into a temporary file beside it,
// then renamed over it, so target never holds a half-written copy.
bool writeCopy(sqlite3* from, const QString& target, QString* detail)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) return fail(detail, QStringLiteral("no such folder: ") + folder);
    if (info.isDir()) return fail(detail, QStringLiteral("the target is a folder: ") + target);

    QTemporaryFile temp(QDir(folder).filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".XXXXXX.part")));
    if (!temp.open()) return fail(detail, QStringLiteral("cannot write in %1: %2").arg(folder, temp.errorString()));
    const QString tempPath = temp.fileName();
    temp.close();
    // On failure temp removes its own file; a journal the engine may have left goes too.
    auto discard = [&] {
        QFile::remove(tempPath + QStringLiteral("-journal"));
        return false;
    };

    {
        Connection copy;
        if (!copy.open(tempPath, SQLITE_OPEN_READWRITE, detail)) return discard();
        // The file is renamed into place only when it is complete, so it needs no journal;
        // the engine still syncs it before the copy counts as done.
        sqlite3_exec(copy.get(), "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
        if (!copyPages(from, copy.get(), detail) || !copy.close(detail)) return discard();
    }

    // A backup that replaces another keeps its permissions; a new one is for its owner only.
    if (info.exists()) QFile::setPermissions(tempPath, info.permissions());
    std::error_code ec;
    std::filesystem::rename(fsPath(tempPath), fsPath(target), ec);
    if (ec) {
        fail(detail, QStringLiteral("cannot replace %1: %2").arg(target, QString::fromStdString(ec.message())));
        return discard();
    }
    temp.setAutoRemove(false);
    syncFolder(folder);
    return true;
}

// The first bytes of the file: an SQLite database in rollback-journal mode. Opening a
// database of another journal mode read-only would create side files beside it.
bool checkHeader(const QString& path, QString* detail)
{
    const QFileInfo info(path);
    if (!info.isFile()) return fail(detail, QStringLiteral("not a file: ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(detail, QStringLiteral("cannot read: ") + file.errorString());
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return fail(detail, QStringLiteral("not an SQLite database"));
    if (header.at(18) != 1 || header.at(19) != 1)
        return fail(detail, QStringLiteral("not a rollback-journal database"));
    return true;
}

bool tableColumns(sqlite3* db, const char* table, QSet<QString>* columns, QString* type)
{
    Statement kind(db, "SELECT type FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
    if (!kind.prepared()) return false;
    kind.bind(1, table);
    if (kind.step() != SQLITE_ROW) return false;
    *type = kind.text(0);
    if (!columns) return true;
    Statement info(db, "SELECT name FROM pragma_table_info(?1)");
    if (!info.prepared()) return false;
    info.bind(1, table);
    int rc;
    while ((rc = info.step()) == SQLITE_ROW) columns->insert(info.text(0).toLower());
    return rc == SQLITE_DONE;
}

// What makes a database one of this program's: sound pages, the six tables with their
// columns, and the query the class report card reads.
bool checkDatabase(sqlite3* db, QString* detail)
{
    {
        Statement check(db, "PRAGMA integrity_check");
        if (!check.prepared()) return fail(detail, QStringLiteral("integrity check: ") + engineError(db));
        const int rc = check.step();
        if (rc != SQLITE_ROW) return fail(detail, QStringLiteral("integrity check: ") + engineError(db));
        if (check.text(0) != QLatin1String("ok")) return fail(detail, QStringLiteral("damaged: ") + check.text(0));
    }
    for (const TableColumns& t : programTables()) {
        QSet<QString> columns;
        QString type;
        if (!tableColumns(db, t.table, &columns, &type) || type != QLatin1String("table"))
            return fail(detail, QStringLiteral("no table ") + QLatin1String(t.table));
        for (const QString& c : t.columns) {
            if (!columns.contains(c.toLower()))
                return fail(detail, QStringLiteral("no column %1.%2").arg(QLatin1String(t.table), c));
        }
    }
    QString type;
    if (!tableColumns(db, "Query1", nullptr, &type) || (type != QLatin1String("view") && type != QLatin1String("table")))
        return fail(detail, QStringLiteral("no query Query1"));
    return true;
}

// Opens a chosen file read-only (never creating it) and checks it.
bool openChecked(const QString& path, Connection& db, QString* detail)
{
    if (!isLiveFile(path) && !checkHeader(path, detail)) return false;
    if (!db.open(path, SQLITE_OPEN_READONLY, detail)) return false;
    return checkDatabase(db.get(), detail);
}

bool schemaCookie(sqlite3* db, int* cookie, QString* detail)
{
    Statement version(db, "PRAGMA schema_version");
    if (!version.prepared() || version.step() != SQLITE_ROW)
        return fail(detail, QStringLiteral("schema version: ") + engineError(db));
    *cookie = version.text(0).toInt();
    return true;
}

sqlite3* liveHandle(QString* detail)
{
    try {
        return data::Database::handle();
    } catch (const data::StoreError& e) {
        fail(detail, e.message() + QLatin1Char(' ') + e.detail());
        return nullptr;
    }
}

} // namespace

QString safetyCopyPath()
{
    return QDir(QFileInfo(data::Database::databasePath()).absolutePath())
        .filePath(QStringLiteral("DataBase.before-restore.mdb"));
}

bool backupDatabase(const QString& target, QString* detail)
{
    if (target.isEmpty()) return fail(detail, QStringLiteral("no target"));
    // Renaming a copy over the live file would cut the program off from its own data.
    if (isLiveFile(target)) return fail(detail, QStringLiteral("the target is the live database"));
    sqlite3* live = liveHandle(detail);
    if (!live) return false;
    return writeCopy(live, target, detail);
}

bool isProgramDatabase(const QString& path, QString* detail)
{
    Connection db;
    return openChecked(path, db, detail);
}

bool restoreDatabase(const QString& source, QString* detail)
{
    if (source.isEmpty()) return fail(detail, QStringLiteral("no source"));
    if (isLiveFile(source)) return fail(detail, QStringLiteral("the source is the live database"));

    Connection chosen;
    if (!openChecked(source, chosen, detail)) return false;
    sqlite3* from = chosen.get();

    // Restoring the safety copy itself: keep its data in memory, since saving the live data
    // replaces that very file. The two then trade places, so a second restore undoes it.
    Connection staged;
    if (sameFile(source, safetyCopyPath())) {
        if (!staged.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, detail)) return false;
        // An in-memory copy must have the page size of what it copies.
        QByteArray setPageSize = "PRAGMA page_size=";
        {
            Statement pageSize(from, "PRAGMA page_size");
            if (!pageSize.prepared() || pageSize.step() != SQLITE_ROW) return fail(detail, engineError(from));
            setPageSize += pageSize.text(0).toLatin1();
        }
        sqlite3_exec(staged.get(), setPageSize.constData(), nullptr, nullptr, nullptr);
        if (!copyPages(from, staged.get(), detail)) return false;
        from = staged.get();
        chosen.close(nullptr);
    }

    sqlite3* live = liveHandle(detail);
    if (!live) return false;
    QString why;
    if (!writeCopy(live, safetyCopyPath(), &why))
        return fail(detail, QStringLiteral("cannot save the live data first: ") + why);

    int before = 0;
    if (!schemaCookie(live, &before, detail)) return false;
    if (copyPages(from, live, detail)) return true;
    // When the live file was larger than the chosen one, the engine shrinks it only after
    // the journal is finalized, so a failure there is reported for a copy that is already
    // in place. A completed copy advances the live schema cookie by one; a copy rolled back
    // leaves it as it was.
    int after = 0;
    return schemaCookie(live, &after, nullptr) && after == before + 1;
}

} // namespace app
