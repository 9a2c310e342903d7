#include "data_access/backup/backup.h"

#include "data_access/backup/checks.h"
#include "data_access/backup/records.h"
#include "data_access/backup/jet_rows.h"
#include "data_access/pg/server_rows.h"
#include "data_access/backup/soundness_check.h"
#include "data_access/database.h"
#include "data_access/file_guard.h"
#include "data_access/history.h"
#include "data_access/schema_versions.h"
#include "data_access/sqlite_engine.h"
#include "platform/platform_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <sqlite3.h>


namespace data::backup {

namespace {

using Outcome = BackupOutcome;

// What the live and chosen connections wait for a lock held by another program.
constexpr int kBusyTimeoutMs = 3000;
// The piece of a file copied between two progress reports.
constexpr qint64 kChunk = 4 << 20;
// What one write of the engine's file layer moves at most.
constexpr int kPiece = 64 << 10;

bool fail(BackupResult* r, Outcome outcome, const QString& why)
{
    r->outcome = outcome;
    r->detail = why;
    return false;
}

QString engineError(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// The kind of failure an engine result code stands for.
Outcome outcomeOf(int rc)
{
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Outcome::Busy;
    case SQLITE_FULL: return Outcome::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return Outcome::ReadOnly;
    default: break;
    }
    if (rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_FSYNC) {
        // The engine gives the system's own errno for its last failed call.
        if (errno == ENOSPC || errno == EDQUOT) return Outcome::DiskFull;
    }
    return Outcome::Failed;
}

// The kind of failure a system errno stands for.
Outcome outcomeOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return Outcome::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return Outcome::ReadOnly;
    case EBUSY: return Outcome::Busy;  // Windows: the file is open in another program
    default: return Outcome::Failed;
    }
}

bool engineFail(BackupResult* r, sqlite3* db, int rc, const QString& what)
{
    return fail(r, outcomeOf(rc), what + QStringLiteral(": ") + engineError(db));
}

bool systemFail(BackupResult* r, int error, const QString& what)
{
    return fail(r, outcomeOfErrno(error), what + QStringLiteral(": ") + platform::errorText(error));
}

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// An engine connection of our own (to the live file, a chosen file or a fresh one).
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        if (m_db) sqlite3_close_v2(m_db);
    }

    int open(const QString& path, int flags)
    {
        data::guardDatabaseFiles();
        const int rc = sqlite3_open_v2(platform::enginePath(path).constData(), &m_db, flags, nullptr);
        if (m_db) {
            sqlite3_extended_result_codes(m_db, 1);
            sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
            // What these connections write are whole files of records (a backup, a restore),
            // no clerk's changes: the history's triggers record nothing here.
            data::history::installFunctions(m_db, false);
        }
        return rc;
    }
    // Closing a connection that wrote is where the engine reports a last failure.
    int close()
    {
        if (!m_db) return SQLITE_OK;
        const int rc = sqlite3_close(m_db);
        if (rc != SQLITE_OK) sqlite3_close_v2(m_db);
        m_db = nullptr;
        return rc;
    }
    int exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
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
    int prepareResult() const { return m_rc; }
    void bind(int index, const char* text) { sqlite3_bind_text(m_stmt, index, text, -1, SQLITE_STATIC); }
    int step() { return m_stmt ? sqlite3_step(m_stmt) : m_rc; }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

std::filesystem::path fsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(encoded(path).toStdString());
#endif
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

QString liveFolder() { return QFileInfo(data::Database::databasePath()).absolutePath(); }

// The live file itself: where the database path is a symbolic link, the file it points to,
// which a restore replaces in its own folder.
QString realLivePath()
{
    const QString live = data::Database::databasePath();
    if (!QFileInfo(live).isSymLink()) return live;
    const QString real = QFileInfo(live).canonicalFilePath();
    return real.isEmpty() ? live : real;
}

using platform::noHardLinks;
using platform::syncFolder;

// Drops the cached pages of a file about to be replaced (never the live file), so that its
// replacement does not push other files out of memory first. The file itself is unchanged.
void dropCachedPages(const QString& path)
{
    if (isLiveFile(path) || !QFileInfo(path).isFile()) return;
    platform::dropCachedPages(path);
}

// ---- the engine's side files beside a database file -----------------------------------------

const char* const kSideSuffixes[] = {"-journal", "-wal", "-shm"};

// The first of the engine's side files (journal, write-ahead log, shared memory) that lies
// beside path, whatever its kind; it is looked at, never opened. Empty when there is none.
QString sideFileBeside(const QString& path)
{
    for (const char* suffix : kSideSuffixes) {
        const QString side = path + QLatin1String(suffix);
        const QFileInfo entry(side);
        // A link that leads nowhere is still a name beside the file.
        if (entry.exists() || entry.isSymLink()) return side;
    }
    return {};
}

// Removes the side files a file that is about to be replaced left beside its name, so that
// no reader takes them for its successor's.
bool removeSideFiles(const QString& path, BackupResult* r)
{
    for (const char* suffix : kSideSuffixes) {
        const QString side = path + QLatin1String(suffix);
        // A name too long for the system has nothing under it.
        const int error = platform::removeFile(side);
        if (error != 0 && error != ENOENT && error != ENAMETOOLONG)
            return systemFail(r, error, QStringLiteral("cannot remove ") + side);
    }
    return true;
}

// ---- temporary files ------------------------------------------------------------------------

// Short, so that a target name near the system's limit still has room beside it.
const QRegularExpression& temporaryPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.vorlan-[0-9a-z]{8}\\.part(-journal)?$"));
    return pattern;
}

QString temporaryName()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString name = QStringLiteral(".vorlan-");
    for (int i = 0; i < 8; ++i) name += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    return name + QStringLiteral(".part");
}

// A file of ours beside a target, created new and held with an advisory lock for as long as
// it is being written, so that another run (in this or another program) never takes it for a
// leftover. Removed unless kept().
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!m_file.isOpen()) return;
        if (!m_kept) {
            // A journal the engine left beside a fresh database goes with it.
            platform::removeFile(m_path + QStringLiteral("-journal"));
            platform::removeFile(m_path);
        }
        m_file.close();
    }

    bool create(const QString& folder, BackupResult* r)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QString path = QDir(folder).filePath(temporaryName());
            const int error = m_file.createNew(path);
            if (error == EEXIST) continue;
            if (!m_file.isOpen()) return systemFail(r, error, QStringLiteral("cannot write in ") + folder);
            m_path = path;
            return true;
        }
        return fail(r, Outcome::Failed, QStringLiteral("no free temporary name in ") + folder);
    }
    const QString& path() const { return m_path; }
    // The file has been renamed into place: it is no longer ours to remove.
    void kept() { m_kept = true; }

private:
    platform::LockedFile m_file;
    QString m_path;
    bool m_kept = false;
};

// Removes what killed runs left in folder: regular files named by our temporary pattern that
// no running backup or restore holds.
void removeLeftovers(const QString& folder)
{
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    const platform::FileIdentity live = platform::identity(data::Database::databasePath(), true);
    // The files first, then the journals whose file is gone: a journal of a file that a run
    // is writing belongs to that run.
    QStringList ordered;
    for (const QString& name : names)
        if (!name.endsWith(QLatin1String("-journal"))) ordered << name;
    for (const QString& name : names)
        if (name.endsWith(QLatin1String("-journal"))) ordered << name;
    for (const QString& name : ordered) {
        if (!temporaryPattern().match(name).hasMatch()) continue;
        if (name.endsWith(QLatin1String("-journal"))
            && QFileInfo::exists(QDir(folder).filePath(name.chopped(int(strlen("-journal"))))))
            continue;
        const QString path = QDir(folder).filePath(name);
        const platform::FileIdentity st = platform::identity(path, false);
        if (!st.exists || !st.regular) continue;
        if (st.sameFile(live)) {
            // A second name of the live file, left between keeping it and renaming that
            // copy: never opened, since closing a descriptor of it would drop our locks.
            platform::removeFile(path);
            continue;
        }
        platform::LockedFile file;
        if (file.open(path, false) != 0) continue;
        if (file.tryLock(platform::LockedFile::Mode::Exclusive) == 0) platform::removeFile(path);
    }
}

// ---- reading and writing whole files through the engine's file layer ------------------------

// The engine's own file of a connection's main database: reads go through the descriptor the
// engine already holds.
sqlite3_file* engineFile(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK) return nullptr;
    return file && file->pMethods ? file : nullptr;
}

// The file layer every connection of the program uses (data_access/file_guard.h).
sqlite3_vfs* programFileLayer()
{
    data::guardDatabaseFiles();
    return sqlite3_vfs_find(nullptr);
}

// A plain file written through the engine's file layer (so that every write and sync is the
// engine's, the same as for its own files).
class LayerFile {
public:
    LayerFile() : m_vfs(programFileLayer()), m_storage(size_t(m_vfs->szOsFile), 0) {}
    LayerFile(const LayerFile&) = delete;
    LayerFile& operator=(const LayerFile&) = delete;
    ~LayerFile() { close(); }

    int open(const QString& path)
    {
        m_path = platform::enginePath(path);
        int out = 0;
        const int rc =
            m_vfs->xOpen(m_vfs, m_path.constData(), file(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB, &out);
        m_open = rc == SQLITE_OK && file()->pMethods;
        return rc;
    }
    int write(const void* data, int size, qint64 offset)
    {
        return file()->pMethods->xWrite(file(), data, size, offset);
    }
    int sync() { return file()->pMethods->xSync(file(), SQLITE_SYNC_FULL); }
    int close()
    {
        if (!m_open) return SQLITE_OK;
        m_open = false;
        return file()->pMethods->xClose(file());
    }

private:
    sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(m_storage.data()); }
    sqlite3_vfs* m_vfs;
    std::vector<unsigned char> m_storage;
    QByteArray m_path;
    bool m_open = false;
};

// Copies the first `bytes` bytes of the database of `from` (held under a read lock by the
// caller) into the empty file at target, then syncs it. progress gets the share copied.
bool copyDatabaseFile(sqlite3* from, qint64 bytes, const QString& target, const std::function<bool(double)>& progress,
                      BackupResult* r)
{
    sqlite3_file* source = engineFile(from);
    if (!source) return fail(r, Outcome::Failed, QStringLiteral("no file behind the connection"));
    LayerFile out;
    if (const int rc = out.open(target); rc != SQLITE_OK)
        return fail(r, outcomeOf(rc), QStringLiteral("cannot open ") + target);
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (qint64 offset = 0; offset < bytes; offset += kChunk) {
        const int n = int(std::min(kChunk, bytes - offset));
        if (const int rc = source->pMethods->xRead(source, buffer.get(), n, offset); rc != SQLITE_OK)
            return fail(r, rc == SQLITE_IOERR_SHORT_READ ? Outcome::Failed : outcomeOf(rc),
                        QStringLiteral("read failed"));
        // The file layer writes at most a large page per call.
        for (int at = 0; at < n; at += kPiece) {
            const int piece = std::min(kPiece, n - at);
            errno = 0;
            if (const int rc = out.write(buffer.get() + at, piece, offset + at); rc != SQLITE_OK) {
                const int error = errno;
                const bool full = (rc & 0xFF) == SQLITE_FULL || error == ENOSPC || error == EDQUOT;
                return fail(r, full ? Outcome::DiskFull : Outcome::Failed,
                            QStringLiteral("write failed (%1, errno %2)").arg(rc).arg(error));
            }
        }
        if (progress && !progress(double(offset + n) / double(bytes)))
            return fail(r, Outcome::Cancelled, QStringLiteral("cancelled"));
    }
    errno = 0;
    if (const int rc = out.sync(); rc != SQLITE_OK) {
        const int error = errno;
        return fail(r, error == ENOSPC || error == EDQUOT ? Outcome::DiskFull : Outcome::Failed,
                    QStringLiteral("sync failed"));
    }
    if (out.close() != SQLITE_OK) return fail(r, Outcome::Failed, QStringLiteral("close failed"));
    return true;
}

// ---- checks -------------------------------------------------------------------------------

// The first bytes of a database file: SQLite, rollback-journal mode, text in UTF-8 and no
// reserved space. A database of another journal mode opened read-only would create side
// files beside it.
bool headerIsOurs(const QByteArray& header, QString* why)
{
    auto no = [why](const char* text) {
        if (why) *why = QString::fromLatin1(text);
        return false;
    };
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return no("not an SQLite database");
    if (header.at(18) != 1 || header.at(19) != 1) return no("not a rollback-journal database");
    return true;
}

// The header of a chosen file, and its sizes against the file's own.
bool checkHeader(const QString& path, BackupResult* r)
{
    const QFileInfo info(path);
    if (!info.isFile()) return fail(r, Outcome::Failed, QStringLiteral("not a file: ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(r, Outcome::Failed, QStringLiteral("cannot read: ") + file.errorString());
    QString why;
    const QByteArray header = file.read(100);
    if (!headerIsOurs(header, &why) || !checks::headerGeometryHolds(header, file.size(), &why))
        return fail(r, Outcome::Failed, why);
    return true;
}

// The header of a connection's open database, read through the engine's own descriptor.
bool liveHeaderIsOurs(sqlite3* db, QString* why)
{
    sqlite3_file* file = engineFile(db);
    if (!file) return false;
    QByteArray header(100, '\0');
    if (file->pMethods->xRead(file, header.data(), 100, 0) != SQLITE_OK) {
        if (why) *why = QStringLiteral("no header");
        return false;
    }
    return headerIsOurs(header, why);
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

// The six tables with their columns, and the query the class report card reads.
bool checkTables(sqlite3* db, QString* why)
{
    for (const records::Table& t : records::recordTables()) {
        QSet<QString> columns;
        QString type;
        if (!tableColumns(db, t.name, &columns, &type) || type != QLatin1String("table")) {
            *why = QStringLiteral("no table ") + QLatin1String(t.name);
            return false;
        }
        for (const records::Column& c : t.columns) {
            if (!columns.contains(QString::fromLatin1(c.name).toLower())) {
                *why = QStringLiteral("no column %1.%2").arg(QLatin1String(t.name), QLatin1String(c.name));
                return false;
            }
        }
    }
    QString type;
    if (!tableColumns(db, "Query1", nullptr, &type)
        || (type != QLatin1String("view") && type != QLatin1String("table"))) {
        *why = QStringLiteral("no query Query1");
        return false;
    }
    return true;
}

// Sound pages (the integrity check, which also checks the declared types of strict tables),
// then the tables. `interrupt` is polled while the check runs.
bool checkDatabase(sqlite3* db, QString* why, const std::function<bool()>& interrupt = {})
{
    if (interrupt) {
        sqlite3_progress_handler(
            db, 20000, [](void* f) { return (*static_cast<const std::function<bool()>*>(f))() ? 1 : 0; },
            const_cast<std::function<bool()>*>(&interrupt));
    }
    bool sound = false;
    {
        Statement check(db, "PRAGMA integrity_check(1)");
        const int rc = check.step();
        if (rc != SQLITE_ROW)
            *why = QStringLiteral("integrity check: ") + engineError(db);
        else if (check.text(0) != QLatin1String("ok"))
            *why = QStringLiteral("damaged: ") + check.text(0);
        else
            sound = true;
    }
    if (interrupt) sqlite3_progress_handler(db, 0, nullptr, nullptr);
    return sound && checkTables(db, why);
}

// Runs the soundness check of a database beside the caller's copy of the same file, on
// several read-only connections of its own (soundness_check.h), so the check costs little time
// of its own. The caller holds a read lock on the file from before start() to after
// finish(), so all of them see the same data.
class BackgroundCheck {
public:
    BackgroundCheck() = default;
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;
    ~BackgroundCheck()
    {
        m_cancel = true;
        if (m_thread.joinable()) m_thread.join();
    }

    // texts: also that every text is sound UTF-8 (checks::textsAreSound).
    void start(const QString& path, bool texts = false)
    {
        m_thread = std::thread([this, path, texts] {
            m_sound = checkSideBySide(path, &m_why, m_cancel);
            if (m_sound) {
                // Then the tables and Query1 the program needs, and the texts when asked.
                Connection db;
                if (db.open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) {
                    m_why = QStringLiteral("cannot open for the check: ") + engineError(db.get());
                    m_sound = false;
                } else {
                    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
                    m_sound = checkTables(db.get(), &m_why) && (!texts || checks::textsAreSound(db.get(), &m_why));
                }
            }
            m_done = true;
        });
    }
    // Waits for the check, telling `wait` every few milliseconds; when it returns false the
    // check is stopped (and counts as failed).
    bool finish(const std::function<bool()>& wait, QString* why)
    {
        while (!m_done) {
            if (wait && !wait()) m_cancel = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_thread.join();
        *why = m_why;
        return m_sound;
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel {false};
    std::atomic<bool> m_done {false};
    bool m_sound = false;
    QString m_why;
};

// The schema objects of a database, as their creating statements say them.
bool schemaOf(sqlite3* db, QStringList* objects, int* rc)
{
    Statement q(db,
                "SELECT type || ' ' || name || ' ' || tbl_name || ' ' || coalesce(sql, '') FROM sqlite_master "
                "ORDER BY type, name");
    if (!q.prepared()) {
        *rc = q.prepareResult();
        return false;
    }
    while ((*rc = q.step()) == SQLITE_ROW) *objects << q.text(0);
    return *rc == SQLITE_DONE;
}

// The schema objects of the program's own schema.
const QStringList& programSchema()
{
    static const QStringList objects = [] {
        QStringList list;
        Connection db;
        int rc = db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
        if (rc == SQLITE_OK && db.exec(records::schemaText()) == SQLITE_OK) schemaOf(db.get(), &list, &rc);
        return list;
    }();
    return objects;
}

bool pageGeometry(sqlite3* db, qint64* bytes, BackupResult* r)
{
    Statement size(db, "SELECT page_size * page_count FROM pragma_page_size, pragma_page_count");
    const int rc = size.step();
    if (rc != SQLITE_ROW) return engineFail(r, db, rc, QStringLiteral("page count"));
    *bytes = size.integer(0);
    return true;
}

// Starts a read transaction and reads the schema, so the connection holds a read lock.
int beginRead(Connection& db)
{
    int rc = db.exec("BEGIN");
    if (rc != SQLITE_OK) return rc;
    Statement probe(db.get(), "SELECT count(*) FROM sqlite_master");
    rc = probe.step();
    return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Progress over a part [from, to] of the whole work.
std::function<bool(double)> part(const BackupProgress& progress, double from, double to)
{
    if (!progress) return {};
    return [=](double share) { return progress(from + (to - from) * share); };
}

// ---- the fresh database of a restore --------------------------------------------------------

bool renameOver(const QString& from, const QString& to, BackupResult* r);

// Builds a database of the program's own schema at path (an empty file) and brings in the
// records of `source` by column name. totalBytes (about the size of the records) scales the
// progress over [from, to].
bool buildFromRecords(records::RowSource& source, qint64 totalBytes, const QString& path,
                      const std::function<bool(double)>& progress, BackupResult* r)
{
    Connection fresh;
    if (const int rc = fresh.open(path, SQLITE_OPEN_READWRITE); rc != SQLITE_OK)
        return engineFail(r, fresh.get(), rc, QStringLiteral("cannot open the fresh database"));
    if (const int rc = fresh.exec(records::schemaText()); rc != SQLITE_OK)
        return engineFail(r, fresh.get(), rc, QStringLiteral("schema"));
    // The file takes the place of the live one only when it is complete, so the bulk copy
    // needs no journal; the commit syncs it.
    fresh.exec("PRAGMA journal_mode=OFF");
    fresh.exec("PRAGMA cache_size=-16000");
    if (const int rc = fresh.exec("BEGIN"); rc != SQLITE_OK)
        return engineFail(r, fresh.get(), rc, QStringLiteral("begin"));
    // The indexes are built after the rows, each in one sorted pass: their pages then lie
    // together in the file instead of between the photos' pages, which a list read from a
    // cold disk would otherwise have to seek one by one.
    QList<QByteArray> indexes;  // their creating statements
    QList<QByteArray> drops;
    {
        Statement q(fresh.get(), "SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
        while (q.step() == SQLITE_ROW) {
            drops << "DROP INDEX main." + data::quotedName(q.text(0)).toUtf8();
            indexes << q.text(1).toUtf8();
        }
    }
    for (const QByteArray& drop : drops)
        if (const int rc = fresh.exec(drop.constData()); rc != SQLITE_OK)
            return engineFail(r, fresh.get(), rc, QStringLiteral("indexes"));
    const auto door = data::sqliteConnection(fresh.get(), false);
    records::SqliteRowSink sink(*door);
    QString why;
    const double total = double(std::max<qint64>(totalBytes, 1));
    const records::CopyResult copied = records::copyRecords(
        source, sink, &why, [&](qint64 bytes) { return !progress || progress(std::min(1.0, double(bytes) / total)); });
    if (copied == records::CopyResult::Cancelled) return fail(r, Outcome::Cancelled, why);
    // The history travels with the records.
    if (copied == records::CopyResult::Copied
        && records::copyHistory(source, sink, &why) != records::CopyResult::Copied)
        return fail(r, Outcome::Failed, why);
    if (copied != records::CopyResult::Copied) {
        // A write that failed shows in the fresh connection; anything else is the file's.
        const int rc = sqlite3_extended_errcode(fresh.get());
        const Outcome outcome = outcomeOf(rc);
        return fail(r, outcome == Outcome::DiskFull || outcome == Outcome::ReadOnly ? outcome : Outcome::Failed, why);
    }
    for (const QByteArray& index : indexes)
        if (const int rc = fresh.exec(index.constData()); rc != SQLITE_OK)
            return engineFail(r, fresh.get(), rc, QStringLiteral("index"));
    if (const int rc = fresh.exec("COMMIT"); rc != SQLITE_OK)
        return engineFail(r, fresh.get(), rc, QStringLiteral("commit"));
    if (const int rc = fresh.close(); rc != SQLITE_OK) return fail(r, outcomeOf(rc), QStringLiteral("close"));
    return true;
}

// Where a backup chosen as `chosen` is written: through symbolic links to the file they point
// to, never the live file, in a folder that is there, not over a write-protected file.
bool resolveTarget(const QString& chosen, QString* target, BackupResult* r)
{
    if (chosen.isEmpty()) return fail(r, Outcome::Failed, QStringLiteral("no target"));
    *target = QFileInfo(chosen).absoluteFilePath();
    for (int depth = 0; QFileInfo(*target).isSymLink(); ++depth) {
        if (depth > 40) return fail(r, Outcome::Failed, QStringLiteral("a loop of links"));
        *target = QFileInfo(*target).symLinkTarget();
    }
    // Renaming a copy over the live file would cut the program off from its own data.
    if (isLiveFile(chosen) || isLiveFile(*target))
        return fail(r, Outcome::Failed, QStringLiteral("the target is the live database"));
    const QFileInfo info(*target);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) return fail(r, Outcome::Failed, QStringLiteral("no such folder: ") + folder);
    if (info.isDir()) return fail(r, Outcome::Failed, QStringLiteral("the target is a folder: ") + *target);
    if (info.exists()
        && (!info.isWritable() || !(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther))))
        return fail(r, Outcome::Failed, QStringLiteral("the target is write-protected: ") + *target);
    return true;
}

// Renames a complete temporary file over target, keeping the permissions of a file it
// replaces (a new one is for its owner only).
bool replaceTarget(TemporaryFile& temp, const QString& target, BackupResult* r)
{
    const QFileInfo info(target);
    if (info.exists()) QFile::setPermissions(temp.path(), info.permissions());
    // A journal or log the older file left would be taken for the new file's.
    if (!removeSideFiles(target, r)) {
        r->outcome = Outcome::Failed;
        return false;
    }
    if (!renameOver(temp.path(), target, r)) {
        if (r->outcome == Outcome::ReadOnly) r->outcome = Outcome::Failed;
        return false;
    }
    temp.kept();
    syncFolder(info.absolutePath());
    return true;
}

// Opens a chosen backup file read-only, checks it as a restore does and holds a read lock on it.
// A file with a journal, log or shared memory beside it is refused before the engine sees
// it: the engine would read the file through them (or play them into it), create one, or
// wait forever on one that is not a file, while the page copy reads the file alone.
bool openChosen(const QString& source, Connection& chosen, BackupResult* r)
{
    if (isLiveFile(source)) return fail(r, Outcome::Failed, QStringLiteral("the source is the live database"));
    if (const QString side = sideFileBeside(source); !side.isEmpty())
        return fail(r, Outcome::Failed, QStringLiteral("a side file lies beside the chosen file: ") + side);
    if (!checkHeader(source, r)) return false;
    int rc = chosen.open(source, SQLITE_OPEN_READONLY);
    if (rc == SQLITE_OK) {
        // Nothing of the file's own schema runs while we read it.
        sqlite3_db_config(chosen.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        rc = beginRead(chosen);
    }
    if (rc != SQLITE_OK) {
        const Outcome outcome = outcomeOf(rc);
        return fail(r, outcome == Outcome::Busy ? outcome : Outcome::Failed,
                    QStringLiteral("chosen: ") + engineError(chosen.get()));
    }
    QString why;
    if (!checks::freeListHolds(chosen.get(), &why)) return fail(r, Outcome::Failed, QStringLiteral("chosen: ") + why);
    return true;
}

// Whether the chosen file still has nothing beside it, now that it has been read.
bool stillAlone(const QString& source, BackupResult* r)
{
    if (const QString side = sideFileBeside(source); !side.isEmpty())
        return fail(r, Outcome::Failed, QStringLiteral("a side file appeared beside the chosen file: ") + side);
    return true;
}

// ---- the history of a restore ----------------------------------------------------------------

// Brings the history of the live file (when there is one) into the fresh file of a restore:
// the live history stays exactly as it was, the backup's own rows that the live history does
// not hold come after it, and one row names the restored file and the counts. Runs while
// the live file's write lock is held.
bool carryHistory(const QString& freshPath, const QString& livePath, const QString& sourceName,
                  const QByteArray& sourceSha, const QByteArray& counts, BackupResult* r)
{
    Connection db;
    if (const int rc = db.open(freshPath, SQLITE_OPEN_READWRITE); rc != SQLITE_OK)
        return engineFail(r, db.get(), rc, QStringLiteral("cannot open the fresh database"));
    const char* const columns = "At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue";
    bool liveHistory = false;
    if (!livePath.isEmpty()) {
        Statement attach(db.get(), "ATTACH DATABASE ?1 AS live");
        const QByteArray path = encoded(livePath);
        attach.bind(1, path.constData());
        if (const int rc = attach.step(); rc != SQLITE_DONE)
            return engineFail(r, db.get(), rc, QStringLiteral("cannot read the live history"));
        Statement has(db.get(),
                      "SELECT count(*) FROM live.sqlite_master WHERE type = 'table' AND name = 'Tbl_history'");
        liveHistory = has.step() == SQLITE_ROW && has.integer(0) > 0;
    }
    const QByteArray c(columns);
    QByteArrayList steps {"BEGIN"};
    if (liveHistory) {
        steps << "CREATE TEMP TABLE carried AS SELECT " + c + " FROM main.Tbl_history ORDER BY Hid"
              << "DELETE FROM main.Tbl_history"
              << "INSERT INTO main.Tbl_history (Hid, " + c + ") SELECT Hid, " + c
                + " FROM live.Tbl_history ORDER BY Hid"
              << "INSERT INTO main.Tbl_history (" + c + ") SELECT " + c + " FROM (SELECT " + c
                + " FROM temp.carried EXCEPT SELECT " + c + " FROM live.Tbl_history) ORDER BY At"
              << "DROP TABLE temp.carried";
    }
    const QByteArray sql = steps.join(';');
    if (const int rc = db.exec(sql.constData()); rc != SQLITE_OK) {
        db.exec("ROLLBACK");
        return engineFail(r, db.get(), rc, QStringLiteral("the live history"));
    }
    try {
        data::history::writeBulkRow(db.get(), data::history::Bulk::Restore, sourceName, sourceSha, counts);
    } catch (const data::StoreError& e) {
        db.exec("ROLLBACK");
        return fail(r, Outcome::Failed, e.detail());
    }
    if (const int rc = db.exec("COMMIT"); rc != SQLITE_OK) {
        db.exec("ROLLBACK");
        return engineFail(r, db.get(), rc, QStringLiteral("commit of the history"));
    }
    if (liveHistory) db.exec("DETACH DATABASE live");
    if (const int rc = db.close(); rc != SQLITE_OK) return fail(r, outcomeOf(rc), QStringLiteral("close"));
    return true;
}

// ---- putting the fresh database in place ---------------------------------------------------

QString damagedPath(const QString& folder)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QDir(folder).filePath(damagedCopyPrefix() + stamp);
    QString path = base + QStringLiteral(".mdb");
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = base + QStringLiteral("-%1.mdb").arg(n);
    return path;
}

bool renameOver(const QString& from, const QString& to, BackupResult* r)
{
    if (const int error = platform::renameReplacing(from, to))
        return systemFail(r, error, QStringLiteral("cannot rename %1 to %2").arg(from, to));
    return true;
}

// A second name for the file at `from`, under a fresh temporary name in the same folder.
// *error is the system's errno when it failed.
[[maybe_unused]] bool linkTemporary(const QString& from, QString* linked, int* error, BackupResult* r)
{
    const QString folder = QFileInfo(from).absolutePath();
    *error = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString path = QDir(folder).filePath(temporaryName());
        *error = platform::hardLink(from, path);
        if (*error == 0) {
            *linked = path;
            return true;
        }
        if (*error != EEXIST) return systemFail(r, *error, QStringLiteral("cannot keep the live file"));
    }
    return fail(r, Outcome::Failed, QStringLiteral("no free temporary name"));
}

// Keeps the live file (held under the write lock of `lock`) as the safety copy: a second
// name for it when the file system gives one, else a copy of its bytes.
bool keepSafetyCopy(const QString& live, sqlite3* lock, BackupResult* r)
{
    QString linked;
    int error = 0;
#ifdef Q_OS_WIN
    // Windows shares a file's open state among all its names: a second name of the live file,
    // which the engine holds open, could not be renamed. The copy of its bytes it is.
    const bool secondName = false;
    error = EOPNOTSUPP;
#else
    const bool secondName = linkTemporary(live, &linked, &error, r);
#endif
    if (!secondName) {
        if (!noHardLinks(error)) return false;
        qint64 bytes = 0;
        if (!pageGeometry(lock, &bytes, r)) return false;
        TemporaryFile copy;
        if (!copy.create(liveFolder(), r) || !copyDatabaseFile(lock, bytes, copy.path(), {}, r)) return false;
        if (!renameOver(copy.path(), safetyCopyPath(), r)) return false;
        copy.kept();
        return true;
    }
    if (!renameOver(linked, safetyCopyPath(), r)) {
        platform::removeFile(linked);
        return false;
    }
    return true;
}

// Holding the write lock of the live file, keeps it beside itself and renames the fresh file
// over it.
bool putInPlace(TemporaryFile& fresh, BackupResult* r,
                const std::function<bool(const QString& soundLive, BackupResult*)>& beforeRename = {})
{
    const QString live = realLivePath();
    const QString folder = QFileInfo(live).absolutePath();
    const bool exists = platform::identity(live, false).exists;
    const QFile::Permissions livePermissions = QFileInfo(live).permissions();

    Connection lock;
    bool sound = false;
    if (exists) {
        if (!(QFileInfo(live).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)))
            return fail(r, Outcome::ReadOnly, QStringLiteral("the live file is write-protected"));
        int rc = lock.open(live, SQLITE_OPEN_READWRITE);
        // The header first, read without a lock: the engine would take a journal beside a
        // file that is not a database for its own and play it back or delete it.
        QString why;
        if (rc == SQLITE_OK && !liveHeaderIsOurs(lock.get(), &why)) rc = SQLITE_NOTADB;
        if (rc == SQLITE_OK) rc = lock.exec("BEGIN IMMEDIATE");
        const Outcome outcome = outcomeOf(rc);
        if (rc != SQLITE_OK && (outcome == Outcome::Busy || outcome == Outcome::ReadOnly))
            return engineFail(r, lock.get(), rc, QStringLiteral("cannot lock the live file"));
        if (rc == SQLITE_OK) {
            Statement probe(lock.get(), "SELECT count(*) FROM sqlite_master");
            rc = probe.step();
            if ((rc & 0xFF) == SQLITE_BUSY)
                return engineFail(r, lock.get(), rc, QStringLiteral("cannot read the live file"));
            sound = rc == SQLITE_ROW && checkTables(lock.get(), &why);
        }
        if (!sound) {
            // It cannot be read as a database: no engine works on it, and it is kept as it is.
            lock.close();
        }
    }

    QStringList moved;  // side files moved along with a damaged file
    QString keptName;  // the name the old live file is kept under
    bool renamedAway = false;  // the damaged file went to its new name, leaving none behind
    // Undoes keeping a damaged file: it and its side files are back under the live name.
    auto putDamagedBack = [&] {
        for (const QString& s : moved) platform::renameReplacing(keptName + s, live + s);
        if (renamedAway)
            platform::renameReplacing(keptName, live);
        else
            platform::removeFile(keptName);
    };
    // While no other writer can change the live file: what must come over from it.
    if (beforeRename && !beforeRename(exists && sound ? live : QString(), r)) return false;
    if (exists && sound) {
        if (!keepSafetyCopy(live, lock.get(), r)) return false;
        keptName = safetyCopyPath();
    } else if (exists) {
        keptName = damagedPath(liveFolder());
        if (const int error = platform::hardLink(live, keptName)) {
            if (!noHardLinks(error) || platform::renameReplacing(live, keptName) != 0)
                return systemFail(r, error, QStringLiteral("cannot keep the damaged file"));
            renamedAway = true;
        }
        // A journal beside a damaged file belongs to it, never to the fresh one.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            const QString side = live + QLatin1String(suffix);
            if (!QFileInfo::exists(side)) continue;
            if (!renameOver(side, keptName + QLatin1String(suffix), r)) {
                putDamagedBack();
                return false;
            }
            moved << QLatin1String(suffix);
        }
    }

    // The restored file may be used as the replaced one was (by the clerks of a group, say).
    if (exists)
        QFile::setPermissions(fresh.path(), livePermissions);
    else
        platform::setDefaultPermissions(fresh.path());
#ifdef Q_OS_WIN
    // Windows renames nothing over a file that is open, the engine's own handles included: the
    // lock and the program's own connection let go of it first (the safety copy is already a
    // second name of it). Another program that has it open then makes the rename fail, as
    // busy, instead of writing into the file that is replaced.
    lock.close();
    data::Database::close();
#endif
    // The one step: the fresh file takes the live file's name.
    if (!renameOver(fresh.path(), live, r)) {
        if (!sound && exists) putDamagedBack();
        return false;
    }
    fresh.kept();
    syncFolder(folder);
    lock.exec("ROLLBACK");
    lock.close();
    return true;
}

// Clears what earlier restores left beside the live file and makes the fresh file beside the
// live file itself (through a link, the folder it really lies in), so that one rename puts it
// in place.
bool makeFreshBesideLive(const QString& folder, const QString& source, TemporaryFile* fresh, BackupResult* r)
{
    const QString freshFolder = QFileInfo(realLivePath()).absolutePath();
    removeLeftovers(folder);
    if (freshFolder != folder) removeLeftovers(freshFolder);
    if (!sameFile(source, safetyCopyPath())) dropCachedPages(safetyCopyPath());
    return fresh->create(freshFolder, r);
}

// ---- the school's old program's file ---------------------------------------------------------

// A Jet file of the old program: its records, read by the Jet reader in a process of its own,
// into a fresh database of the program's schema, which then takes the live file's place as
// any restored file does.
BackupResult restoreFromJet(const QString& source, const BackupProgress& progress)
{
    BackupResult r;
    TemporaryFile fresh;
    if (!makeFreshBesideLive(liveFolder(), source, &fresh, &r)) return r;
    // Named in the history as any restored file is, the live history kept.
    std::future<QByteArray> sourceShaLater =
        std::async(std::launch::async, [source] { return data::history::fileSha256(source); });
    jet::JetRowSource rows(source);
    if (!buildFromRecords(rows, QFileInfo(source).size(), fresh.path(), part(progress, 0.0, 0.95), &r)) {
        if (r.outcome == Outcome::Cancelled) r.outcome = Outcome::Failed;
        return r;
    }
    const QString freshPath = fresh.path();
    const QString sourceName = QFileInfo(source).fileName();
    const QByteArray sourceSha = sourceShaLater.get();
    if (!putInPlace(fresh, &r, [&](const QString& live, BackupResult* result) {
            // Its records were read into the fresh file: they are counted there.
            return carryHistory(freshPath, live, sourceName, sourceSha, {}, result);
        }))
        return r;
    data::Database::close();
    if (progress) progress(1.0);
    r.outcome = Outcome::Done;
    return r;
}

}  // namespace

QString safetyCopyPath() { return QDir(liveFolder()).filePath(QStringLiteral("DataBase.before-restore.mdb")); }

QString damagedCopyPrefix() { return QStringLiteral("DataBase.damaged-"); }

BackupResult writeBackupFile(records::RowSource& source, const QString& chosen, qint64 expectedBytes,
                             const BackupProgress& progress)
{
    BackupResult r;
    QString target;
    if (!resolveTarget(chosen, &target, &r)) return r;
    const QString folder = QFileInfo(target).absolutePath();
    removeLeftovers(folder);
    TemporaryFile temp;
    if (!temp.create(folder, &r)) return r;
    if (!buildFromRecords(source, expectedBytes, temp.path(), part(progress, 0.0, 0.98), &r)) return r;
    if (!replaceTarget(temp, target, &r)) return r;
    if (progress) progress(1.0);
    r.outcome = Outcome::Done;
    return r;
}

BackupResult readBackupFile(const QString& file, records::RowSink& sink, const BackupProgress& progress)
{
    BackupResult r;
    if (file.isEmpty()) return fail(&r, Outcome::Failed, QStringLiteral("no source")), r;
    if (jet::looksLikeJet(file)) {
        // The old program's file: its records, from the Jet reader.
        jet::JetRowSource rows(file);
        QString why;
        const double total = double(std::max<qint64>(QFileInfo(file).size(), 1));
        const records::CopyResult copied = records::copyRecords(
            rows, sink, &why, [&](qint64 done) { return !progress || progress(std::min(1.0, done / total)); });
        if (copied == records::CopyResult::Copied) r.outcome = Outcome::Done;
        else fail(&r, copied == records::CopyResult::Cancelled ? Outcome::Cancelled : Outcome::Failed, why);
        return r;
    }
    Connection chosen;
    if (!openChosen(file, chosen, &r)) return r;
    QString why;
    if (!checkDatabase(chosen.get(), &why, [&] { return progress && !progress(0.0); }))
        return fail(&r, why == QLatin1String("integrity check: interrupted") ? Outcome::Cancelled : Outcome::Failed,
                    QStringLiteral("chosen: ") + why),
               r;
    qint64 bytes = 0;
    if (!pageGeometry(chosen.get(), &bytes, &r)) return r;
    const auto door = data::sqliteConnection(chosen.get(), false);
    records::SqliteRowSource rows(*door);
    const double total = double(std::max<qint64>(bytes, 1));
    const auto report = part(progress, 0.2, 1.0);
    switch (records::copyRecords(rows, sink, &why,
                                 [&](qint64 done) { return !report || report(std::min(1.0, done / total)); })) {
    case records::CopyResult::Copied: r.outcome = Outcome::Done; break;
    case records::CopyResult::Cancelled: fail(&r, Outcome::Cancelled, why); break;
    case records::CopyResult::Refused: fail(&r, Outcome::Failed, why); break;
    }
    return r;
}

bool isTemporaryName(const QString& fileName) { return temporaryPattern().match(fileName).hasMatch(); }

bool isProgramDatabase(const QString& path, QString* detail)
{
    BackupResult r;
    if (!isLiveFile(path) && !sideFileBeside(path).isEmpty()) {
        if (detail) *detail = QStringLiteral("a side file lies beside it");
        return false;
    }
    if (!isLiveFile(path) && !checkHeader(path, &r)) {
        if (detail) *detail = r.detail;
        return false;
    }
    Connection db;
    if (db.open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) {
        if (detail) *detail = engineError(db.get());
        return false;
    }
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    QString why;
    const bool ok = checkDatabase(db.get(), &why);
    if (detail) *detail = why;
    return ok;
}

BackupResult backupDatabase(const QString& chosen, const BackupProgress& progress)
{
    // The records on a server: the same file, written from one snapshot of its records.
    if (data::Database::onServer()) return pg::backupOnServer(chosen, progress);
    BackupResult r;
    QString target;
    if (!resolveTarget(chosen, &target, &r)) return r;
    const QString folder = QFileInfo(target).absolutePath();

    removeLeftovers(folder);
    dropCachedPages(target);

    // The live file, through a connection of our own, under a read lock from here to the end.
    const QString livePath = data::Database::databasePath();
    if (!QFileInfo(livePath).isFile()) return fail(&r, Outcome::Failed, QStringLiteral("no live database")), r;
    Connection live;
    QString why;
    int rc = live.open(livePath, SQLITE_OPEN_READWRITE);
    // The header before the engine reads anything: a file that is not a database is refused
    // as it is, with whatever lies beside it.
    if (rc == SQLITE_OK && !liveHeaderIsOurs(live.get(), &why))
        return fail(&r, Outcome::Failed, QStringLiteral("live: ") + why), r;
    if (rc == SQLITE_OK) rc = beginRead(live);
    if (rc != SQLITE_OK) {
        const Outcome outcome = outcomeOf(rc);
        fail(&r, outcome == Outcome::Busy ? outcome : Outcome::Failed,
             QStringLiteral("live: ") + engineError(live.get()));
        return r;
    }
    qint64 bytes = 0;
    if (!pageGeometry(live.get(), &bytes, &r)) return r;

    BackgroundCheck check;
    check.start(livePath);

    TemporaryFile temp;
    if (!temp.create(folder, &r)) {
        if (r.outcome != Outcome::DiskFull) r.outcome = Outcome::Failed;
        return r;
    }
    const bool copied = copyDatabaseFile(live.get(), bytes, temp.path(), part(progress, 0.0, 0.98), &r);
    // Waiting for the check, the window still repaints and answers a cancel; a failed or
    // cancelled copy stops the check. The thread never outlives the backup.
    bool cancelled = false;
    const bool sound = check.finish(
        [&] {
            cancelled = cancelled || (copied && progress && !progress(0.98));
            return copied && !cancelled;
        },
        &why);
    if (!copied) return r;
    if (cancelled) return fail(&r, Outcome::Cancelled, QStringLiteral("cancelled")), r;
    if (!sound) return fail(&r, Outcome::Failed, QStringLiteral("live: ") + why), r;
    live.exec("COMMIT");
    live.close();

    if (!replaceTarget(temp, target, &r)) return r;
    if (progress) progress(1.0);
    r.outcome = Outcome::Done;
    return r;
}

BackupResult restoreDatabase(const QString& source, const BackupProgress& progress)
{
    // The records on a server: its records replaced with the file's in one transaction.
    if (data::Database::onServer()) return pg::restoreOnServer(source, progress);
    BackupResult r;
    if (source.isEmpty()) return fail(&r, Outcome::Failed, QStringLiteral("no source")), r;
    const QString folder = liveFolder();
    if (!QFileInfo(folder).isDir()) return fail(&r, Outcome::Failed, QStringLiteral("no database folder")), r;
    if (jet::looksLikeJet(source)) return restoreFromJet(source, progress);

    // The chosen file, read-only, under a read lock until its records are in.
    Connection chosen;
    if (!openChosen(source, chosen, &r)) return r;
    int rc = SQLITE_OK;
    try {
        // A backup of a newer program's schema would lose what this program does not know.
        if (data::fileVersion(chosen.get()) > data::schemaVersion())
            return fail(&r, Outcome::Failed, QStringLiteral("chosen: a newer schema version")), r;
    } catch (const data::StoreError& e) {
        return fail(&r, Outcome::Failed, QStringLiteral("chosen: ") + e.detail()), r;
    }
    // The restored file is named in the history by its name and its SHA-256, worked out on a
    // thread of its own beside the copy and the check (reading a large file takes as long as
    // copying it).
    std::future<QByteArray> sourceShaLater =
        std::async(std::launch::async, [source] { return data::history::fileSha256(source); });
    QStringList objects;
    if (!schemaOf(chosen.get(), &objects, &rc))
        return engineFail(&r, chosen.get(), rc, QStringLiteral("chosen schema")), r;
    qint64 bytes = 0;
    if (!pageGeometry(chosen.get(), &bytes, &r)) return r;

    TemporaryFile fresh;
    if (!makeFreshBesideLive(folder, source, &fresh, &r)) return r;

    QString why;
    std::future<QByteArray> countsLater;
    if (objects == programSchema() && !objects.isEmpty()) {
        // Exactly the program's schema, as every backup of this program has: the pages are
        // copied whole while the check runs beside the copy.
        BackgroundCheck check;
        check.start(source, true);
        // The fresh file is the chosen file page for page: its tables hold what the chosen
        // file's hold, counted beside the copy instead of after it.
        countsLater = std::async(std::launch::async, [source] {
            Connection db;
            if (db.open(source, SQLITE_OPEN_READONLY) != SQLITE_OK) return QByteArray();
            try {
                return data::history::tableCounts(db.get());
            } catch (const data::StoreError&) {
                return QByteArray();  // counted in the fresh file instead
            }
        });
        const bool copied = copyDatabaseFile(chosen.get(), bytes, fresh.path(), part(progress, 0.0, 0.95), &r);
        const bool sound = check.finish(
            [&] {
                if (progress) progress(0.95);
                return true;
            },
            &why);
        if (!copied) return r;
        if (!sound) return fail(&r, Outcome::Failed, QStringLiteral("chosen: ") + why), r;
    } else {
        // Any other schema: its records only, into the program's own schema.
        if (!checkDatabase(chosen.get(), &why, [&] {
                if (progress) progress(0.0);
                return false;
            }))
            return fail(&r, Outcome::Failed, QStringLiteral("chosen: ") + why), r;
        if (progress) progress(0.2);
        const auto door = data::sqliteConnection(chosen.get(), false);
        records::SqliteRowSource rows(*door);
        if (!buildFromRecords(rows, bytes, fresh.path(), part(progress, 0.2, 0.95), &r)) return r;
    }
    chosen.exec("COMMIT");
    chosen.close();
    if (!stillAlone(source, &r)) return r;

    const QString freshPath = fresh.path();
    const QString sourceName = QFileInfo(source).fileName();
    const QByteArray sourceSha = sourceShaLater.get();
    const QByteArray counts = countsLater.valid() ? countsLater.get() : QByteArray();
    if (!putInPlace(fresh, &r, [&](const QString& live, BackupResult* result) {
            return carryHistory(freshPath, live, sourceName, sourceSha, counts, result);
        }))
        return r;
    // The program's own connection still reads the file that was replaced: the next use
    // opens the restored one.
    data::Database::close();
    if (progress) progress(1.0);
    r.outcome = Outcome::Done;
    return r;
}

}  // namespace data::backup
