#include "data_access/sqlite_engine.h"

#include "data_access/file_guard.h"
#include "data_access/history.h"
#include "data_access/store_messages.h"
#include "data_access/typed_value.h"
#include "platform/platform_files.h"

#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

namespace data {

namespace {

// The compiled statements of one connection, kept for the next use of the same SQL text:
// compiling a write means compiling the file's history triggers into it, which costs more
// than running it. A kept statement is reset, its values unbound, and it belongs to the
// connection: it is finalized when the connection closes (so none outlives the handle it was
// made on), and the engine compiles it again by itself after a change of the schema. While a
// statement is in use it is out of the cache; the file-follows-restore check (database.cpp)
// counts only the kept ones as at rest (statementsAtRest).
class StatementCache {
public:
    explicit StatementCache(sqlite3* db) : m_db(db)
    {
        const std::lock_guard lock(registryMutex());
        registry()[db] = this;
    }
    ~StatementCache()
    {
        {
            const std::lock_guard lock(registryMutex());
            registry().erase(m_db);
        }
        for (const Entry& e : m_entries) sqlite3_finalize(e.stmt);
    }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The kept statement of this text, now the caller's; null when none is kept.
    sqlite3_stmt* take(const QByteArray& sql)
    {
        const std::lock_guard lock(m_lock);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].sql != sql) continue;
            sqlite3_stmt* stmt = m_entries[i].stmt;
            m_entries.erase(m_entries.begin() + qsizetype(i));
            return stmt;
        }
        return nullptr;
    }

    // Keeps a statement the caller is done with (the most recently used first), or
    // finalizes it when one of its text is kept already; the least recently used goes when
    // the cache is full.
    void give(QByteArray sql, sqlite3_stmt* stmt)
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);  // a photo's bytes are not kept with it
        const std::lock_guard lock(m_lock);
        for (const Entry& e : m_entries) {
            if (e.sql == sql) {
                sqlite3_finalize(stmt);
                return;
            }
        }
        m_entries.insert(m_entries.begin(), Entry {std::move(sql), stmt});
        if (m_entries.size() > kKept) {
            sqlite3_finalize(m_entries.back().stmt);
            m_entries.pop_back();
        }
    }

    bool keeps(sqlite3_stmt* stmt) const
    {
        const std::lock_guard lock(m_lock);
        for (const Entry& e : m_entries)
            if (e.stmt == stmt) return true;
        return false;
    }

    // Whether every statement of the handle is a kept one (none in use).
    static bool onlyKept(sqlite3* db)
    {
        const std::lock_guard lock(registryMutex());
        const auto found = registry().find(db);
        const StatementCache* cache = found == registry().end() ? nullptr : found->second;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
            if (!cache || !cache->keeps(s)) return false;
        return true;
    }

private:
    // Enough for every statement of a window's save and look-ups, and of the lists it shows.
    static constexpr size_t kKept = 64;
    struct Entry {
        QByteArray sql;
        sqlite3_stmt* stmt;
    };
    static std::mutex& registryMutex()
    {
        static std::mutex m;
        return m;
    }
    static std::unordered_map<sqlite3*, StatementCache*>& registry()
    {
        static std::unordered_map<sqlite3*, StatementCache*> r;
        return r;
    }

    sqlite3* m_db;
    // A connection serves one thread at a time; the lock keeps the cache sound all the same
    // (the registry is looked through from the thread that checks the file).
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
};

class SqliteStatement final : public PreparedStatement {
public:
    // With a cache, the statement comes from it when it keeps one of this text, and goes back
    // to it when done (if the cache is still there: the connection may have closed first).
    SqliteStatement(sqlite3* db, const QString& sql, const QVariantList& params,
                    const std::shared_ptr<StatementCache>& cache = {})
        : m_db(db)
    {
        QByteArray text = sql.toUtf8();
        if (cache) m_stmt = cache->take(text);
        if (!m_stmt) {
            const int rc = sqlite3_prepare_v3(m_db, text.constData(), int(text.size()),
                                              cache ? SQLITE_PREPARE_PERSISTENT : 0, &m_stmt, nullptr);
            if (rc != SQLITE_OK) throw sqliteError(m_db, rc, true, sql);
            if (!m_stmt)
                throw StoreError::of(StoreError::Kind::Refused, QStringLiteral("empty statement [%1]").arg(sql));
        }
        const int placeholders = sqlite3_bind_parameter_count(m_stmt);
        if (params.size() != placeholders) {
            sqlite3_finalize(m_stmt);
            throw StoreError::of(
                StoreError::Kind::Refused,
                QStringLiteral("%1 values for %2 placeholders [%3]").arg(params.size()).arg(placeholders).arg(sql));
        }
        for (int i = 0; i < params.size(); ++i) {
            const int bound = bind(i + 1, params[i]);
            if (bound != SQLITE_OK) {
                StoreError e = sqliteError(m_db, bound, false, sql);
                sqlite3_finalize(m_stmt);
                throw e;
            }
        }
        if (cache) {
            m_cache = cache;
            m_sql = std::move(text);
        }
    }

    ~SqliteStatement() override
    {
        if (const std::shared_ptr<StatementCache> cache = m_cache.lock())
            cache->give(std::move(m_sql), m_stmt);
        else
            sqlite3_finalize(m_stmt);
    }

    // Returns true while there is a row to read. The end and a failure both set m_done, because
    // stepping a reset statement would start it again and, for example, insert the same row twice.
    bool step() override
    {
        if (m_done) return false;
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        m_done = true;
        if (rc == SQLITE_DONE) {
            // The handle keeps the figures of its latest write, so a SELECT would otherwise report
            // the count of some earlier statement. They are copied here, before another write on
            // the connection replaces them.
            if (!sqlite3_stmt_readonly(m_stmt)) {
                m_changes = sqlite3_changes64(m_db);
                m_lastId = sqlite3_last_insert_rowid(m_db);
            }
            // Resetting at the end, not only in the destructor, lets go of the read lock while the
            // object still lives.
            sqlite3_reset(m_stmt);
            return false;
        }
        StoreError e = sqliteError(m_db, rc, false, QString::fromUtf8(sqlite3_sql(m_stmt)));
        sqlite3_reset(m_stmt);
        throw e;
    }

    int columnCount() const override { return sqlite3_column_count(m_stmt); }

    QString columnName(int column) const override { return QString::fromUtf8(sqlite3_column_name(m_stmt, column)); }

    // Text and blob cells point into SQLite's own memory, so they must be used or copied before
    // the next step.
    Cell cell(int column) const override { return cellOf(sqlite3_column_value(m_stmt, column)); }

    void cells(Cell* out) const override
    {
        for (int i = 0, n = sqlite3_column_count(m_stmt); i < n; ++i) out[i] = cellOf(sqlite3_column_value(m_stmt, i));
    }

    // One call into the engine for the value; its accessors need no lock.
    static Cell cellOf(sqlite3_value* v)
    {
        Cell c;
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            c.type = CellType::Integer;
            c.integer = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            c.type = CellType::Real;
            c.real = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT:
            c.type = CellType::Text;
            // The pointer is asked for before the size: fetching the text may convert it to UTF-8,
            // and the byte count has to be that of the converted text.
            c.data = reinterpret_cast<const char*>(sqlite3_value_text(v));
            c.size = sqlite3_value_bytes(v);
            break;
        case SQLITE_BLOB:
            c.type = CellType::Blob;
            c.data = static_cast<const char*>(sqlite3_value_blob(v));
            c.size = sqlite3_value_bytes(v);
            break;
        // A NULL leaves the cell as it was constructed.
        default: break;
        }
        return c;
    }

    qint64 rowsChanged() const override { return m_changes; }
    qint64 lastInsertId() const override { return m_lastId; }

private:
    // Binds by the storage class that storageOf picks and returns SQLite's code, leaving clean-up
    // and the throw to the constructor. Bytes and text are bound as SQLITE_TRANSIENT, so SQLite
    // copies them; the local buffers are gone when this returns, well before the first step.
    int bind(int index, const QVariant& p)
    {
        switch (storageOf(p)) {
        case Storage::Null: return sqlite3_bind_null(m_stmt, index);
        case Storage::Integer: return sqlite3_bind_int64(m_stmt, index, p.toLongLong());
        case Storage::Real: return sqlite3_bind_double(m_stmt, index, p.toDouble());
        case Storage::Bytes: {
            const QByteArray b = p.toByteArray();
            return sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        }
        case Storage::Text: break;
        }
        const QByteArray t = p.toString().toUtf8();
        return sqlite3_bind_text64(m_stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    std::weak_ptr<StatementCache> m_cache;
    QByteArray m_sql;
    bool m_done = false;
    qint64 m_changes = 0;
    qint64 m_lastId = 0;
};

// Maps a declared type by the words it contains, and the order of the tests matters: "BIGINT" is
// Integer, while "FLOATING POINT" holds both FLOA and INT and is Integer too, because INT is tried
// first. What matches nothing, such as "VARCHAR(20)" or an empty type, is Text.
ColumnType columnType(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT"))) return ColumnType::Integer;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return ColumnType::Real;
    if (t.contains(QLatin1String("BLOB"))) return ColumnType::Blob;
    return ColumnType::Text;
}

class SqliteConnection final : public Connection {
public:
    SqliteConnection(sqlite3* db, bool owned, bool keepStatements) : m_db(db), m_owned(owned)
    {
        static std::atomic<quint64> openings {0};
        m_opening = ++openings;
        if (keepStatements) m_cache = std::make_shared<StatementCache>(db);
    }
    ~SqliteConnection() override
    {
        m_cache.reset();  // its statements go before the handle does
        if (m_owned && m_db) sqlite3_close_v2(m_db);
    }

    sqlite3* handle() const { return m_db; }

    void close()
    {
        if (!m_db) return;
        m_cache.reset();  // its statements go first: a kept one would keep the handle open
        sqlite3* db = m_db;
        m_db = nullptr;
        if (!m_owned) return;
        const int rc = sqlite3_close(db);
        if (rc == SQLITE_OK) return;
        StoreError e = sqliteError(db, rc, false, QStringLiteral("close"));
        sqlite3_close_v2(db);
        throw e;
    }

    std::unique_ptr<PreparedStatement> prepare(const QString& sql, const QVariantList& params) override
    {
        return std::make_unique<SqliteStatement>(m_db, sql, params, m_cache);
    }

    TableInfo tableInfo(const QString& table) override
    {
        TableInfo info;
        {
            SqliteStatement q(m_db,
                              QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                                             "AND name = ? COLLATE NOCASE"),
                              {table}, m_cache);
            if (!q.step()) return info;
            info.name = q.cell(0).text();
        }
        QStringList keys;
        QString integerKey;
        {
            SqliteStatement q(m_db, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid"),
                              {info.name}, m_cache);
            QList<QPair<qint64, QString>> pk;
            while (q.step()) {
                const QString name = q.cell(0).text();
                const QString type = q.cell(1).text();
                info.columns.append({name, columnType(type)});
                if (q.cell(2).integer > 0) {
                    pk.append({q.cell(2).integer, name});
                    if (type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) integerKey = name;
                }
            }
            std::sort(pk.begin(), pk.end());
            for (const auto& k : pk) keys << k.second;
            if (pk.size() != 1) integerKey.clear();
        }
        // A rowid table is addressed by its row number (an INTEGER PRIMARY KEY is that number
        // under its own name), in the order rows were added; a table without one by its key.
        bool hasRowid = true;
        try {
            SqliteStatement probe(m_db, QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(quotedName(info.name)), {},
                                  m_cache);
        } catch (const StoreError&) {
            hasRowid = false;
        }
        if (hasRowid) {
            info.rowKey = QStringList {integerKey.isEmpty() ? QStringLiteral("rowid") : integerKey};
            info.order = QStringLiteral("rowid");
        } else {
            info.rowKey = keys;
            QStringList quotedKeys;
            for (const QString& k : keys) quotedKeys << quotedName(k);
            info.order = quotedKeys.join(',');
        }
        return info;
    }

    // IMMEDIATE takes the write lock at the start, so a lock held by another program shows up here
    // and not halfway through the writes.
    void begin() override { run("BEGIN IMMEDIATE"); }
    void commit() override { run("COMMIT"); }
    void rollback() override
    {
        // SQLite ends the transaction itself after some failures, such as a full disk. Autocommit
        // is then on again, and a ROLLBACK would fail for want of a transaction.
        if (!sqlite3_get_autocommit(m_db)) run("ROLLBACK");
    }
    QString engineName() const override { return QStringLiteral("sqlite"); }

    WriteStamp writeStamp() override
    {
        // data_version moves when another connection (of this program or another) commits;
        // the total of changed rows when this one writes.
        SqliteStatement q(m_db, QStringLiteral("PRAGMA data_version"), {}, m_cache);
        WriteStamp s;
        if (!q.step()) return s;
        s.othersVersion = q.cell(0).integer;
        s.ownChanges = sqlite3_total_changes64(m_db);
        s.connection = m_opening;
        s.known = true;
        return s;
    }

private:
    void run(const char* sql)
    {
        SqliteStatement q(m_db, QString::fromLatin1(sql), {}, m_cache);
        q.step();
    }

    sqlite3* m_db;
    bool m_owned;
    std::shared_ptr<StatementCache> m_cache;  // null: every statement is compiled afresh
    quint64 m_opening = 0;
};

// Opens the file at name (path as the engine reads it) with the engine's open flags through
// the program's file layer, extended result codes on, waiting up to three seconds for
// another writer's lock. Throws StoreError.
sqlite3* openHandle(const QByteArray& name, const QString& path, int flags)
{
    guardDatabaseFiles();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (!db) throw StoreError::of(StoreError::Kind::Refused, QStringLiteral("out of memory [open %1]").arg(path));
    if (rc != SQLITE_OK) {
        StoreError e = sqliteError(db, rc, false, QStringLiteral("open"), path);
        sqlite3_close_v2(db);
        throw e;
    }
    sqlite3_busy_timeout(db, 3000);
    sqlite3_extended_result_codes(db, 1);
    return db;
}

}  // namespace

std::unique_ptr<Connection> sqliteConnection(sqlite3* handle, bool owned, bool keepStatements)
{
    return std::make_unique<SqliteConnection>(handle, owned, keepStatements);
}

bool statementsAtRest(sqlite3* handle) { return StatementCache::onlyKept(handle); }

std::unique_ptr<Connection> openSqliteFileConnection(const QString& path, int openFlags)
{
    sqlite3* db = openHandle(platform::enginePath(path), path, openFlags);
    history::installFunctions(db, false);
    return sqliteConnection(db, true);
}

void runSqliteScript(Connection& connection, const QByteArray& sql)
{
    sqlite3* db = sqliteHandle(connection);
    const int rc = db ? sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) : SQLITE_MISUSE;
    if (rc != SQLITE_OK) throw sqliteError(db, rc, false, QString::fromUtf8(sql.left(200)));
}

void closeSqliteConnection(Connection& connection)
{
    if (auto* sqlite = dynamic_cast<SqliteConnection*>(&connection)) sqlite->close();
}

std::unique_ptr<Connection> openSqliteFile(const QString& path, bool keepStatements)
{
    // Read-write, never create. One thread at a time uses a connection: no lock of its own.
    sqlite3* db =
        openHandle(QFileInfo(path).absoluteFilePath().toUtf8(), path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    const int probe = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (probe != SQLITE_OK) {
        StoreError e = sqliteError(db, probe, false, QStringLiteral("open"), path);
        sqlite3_close_v2(db);
        throw e;
    }
    // The file's triggers write the history through these.
    history::installFunctions(db, true);
    return sqliteConnection(db, true, keepStatements);
}

sqlite3* sqliteHandle(Connection& connection)
{
    auto* own = dynamic_cast<SqliteConnection*>(&connection);
    return own ? own->handle() : nullptr;
}

StoreError sqliteError(sqlite3* handle, int resultCode, bool preparing, const QString& what, const QString& path)
{
    using Kind = StoreError::Kind;
    const int extended = handle ? sqlite3_extended_errcode(handle) : resultCode;
    const int code = (extended & 0xff) == (resultCode & 0xff) ? extended : resultCode;
    const QString detail =
        QStringLiteral("%1: %2 (%3) [%4]")
            .arg(QString::fromUtf8(sqlite3_errstr(code)),
                 handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString(), QString::number(code), what);
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
        if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
            return StoreError::of(Kind::Duplicate, detail);
        if (code == SQLITE_CONSTRAINT_DATATYPE) return StoreError::of(Kind::WrongType, detail);
        return StoreError::of(Kind::Refused, detail);
    case SQLITE_MISMATCH: return StoreError::of(Kind::WrongType, detail);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return StoreError::of(Kind::Busy, detail);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return StoreError(Kind::Damaged, messages::databaseDamaged(path), detail);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: return StoreError(Kind::Missing, messages::databaseMissing(path), detail);
    case SQLITE_FULL: return StoreError::of(Kind::DiskFull, detail);
    case SQLITE_READONLY:
        // Another instance renamed a restored file over the one this connection has open:
        // nothing was stored, and the next action works on the restored file.
        if (code == SQLITE_READONLY_DBMOVED) return StoreError::of(Kind::Busy, detail);
        return StoreError::of(Kind::ReadOnly, detail);
    case SQLITE_IOERR:
        // A write or sync the system refused for want of room is a full disk.
        if ((code == SQLITE_IOERR_WRITE || code == SQLITE_IOERR_FSYNC) && handle) {
            const int error = sqlite3_system_errno(handle);
            if (error == ENOSPC || error == EDQUOT) return StoreError::of(Kind::DiskFull, detail);
        }
        return StoreError::of(Kind::IoFailed, detail);
    case SQLITE_ERROR:
        // The program's statements are its own: one that does not compile names a table,
        // query or column this database lacks.
        if (preparing) return StoreError::of(Kind::NoSuchTable, detail);
        return StoreError::of(Kind::Refused, detail);
    default: return StoreError::of(Kind::Refused, detail);
    }
}

}  // namespace data
