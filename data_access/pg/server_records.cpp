#include "data_access/pg/server_records.h"

#include "data_access/pg/pg_client.h"
#include "data_access/store_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace data::pg {

namespace {

// The six tables of the program with their columns, in the order both schemas declare them.
struct Table {
    const char* name;
    std::vector<const char*> columns;
};

const std::vector<Table>& programTables()
{
    static const std::vector<Table> tables = {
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

QByteArray columnList(const Table& t)
{
    QByteArray out;
    for (const char* c : t.columns) {
        if (!out.isEmpty()) out += ',';
        out += '"';
        out += QByteArray(c).toLower();
        out += '"';
    }
    return out;
}

QByteArray tableNames()
{
    QByteArray out;
    for (const Table& t : programTables()) {
        if (!out.isEmpty()) out += ", ";
        out += t.name;
    }
    return out;
}

[[noreturn]] void fileFailure(const QString& what, const QString& detail)
{
    throw StoreError(StoreError::Kind::Refused, what, detail);
}

QString fileWords(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// An SQLite file of the program, opened by path.
class File {
public:
    File(const QString& path, int flags)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK)
            fail(QStringLiteral("open ") + path);
        sqlite3_extended_result_codes(m_db, 1);
    }
    ~File()
    {
        if (m_db) sqlite3_close_v2(m_db);
    }
    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(QString::fromUtf8(sql).left(80));
    }
    void close()
    {
        if (m_db && sqlite3_close(m_db) != SQLITE_OK) fail(QStringLiteral("close"));
        m_db = nullptr;
    }
    sqlite3* get() const { return m_db; }
    [[noreturn]] void fail(const QString& what) const
    {
        fileFailure(QStringLiteral("پرونده پشتیبان نوشته یا خوانده نشد؛ اطلاعات تغییری نکرد."),
                    QStringLiteral("%1: %2").arg(what, fileWords(m_db)));
    }

private:
    sqlite3* m_db = nullptr;
};

class FileStatement {
public:
    FileStatement(File& file, const QByteArray& sql) : m_file(file)
    {
        if (sqlite3_prepare_v2(file.get(), sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            file.fail(QString::fromUtf8(sql).left(80));
    }
    ~FileStatement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt* get() const { return m_stmt; }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        m_file.fail(QStringLiteral("step"));
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

private:
    File& m_file;
    sqlite3_stmt* m_stmt = nullptr;
};

QVariant fileValue(sqlite3_stmt* s, int col)
{
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(s, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(s, col));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, col)), sqlite3_column_bytes(s, col)));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                                          sqlite3_column_bytes(s, col)));
    default:
        return QVariant();
    }
}

void bindFileValue(File& file, sqlite3_stmt* s, int index, const QVariant& v)
{
    int rc = SQLITE_OK;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(s, index);
    } else if (v.typeId() == QMetaType::LongLong) {
        rc = sqlite3_bind_int64(s, index, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        rc = sqlite3_bind_double(s, index, v.toDouble());
    } else if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        rc = sqlite3_bind_blob64(s, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    } else {
        const QByteArray t = v.toString().toUtf8();
        rc = sqlite3_bind_text64(s, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) file.fail(QStringLiteral("bind"));
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

void syncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

// Copies the server's rows, as the open transaction sees them, into a new file at target.
void writeFile(Connection& server, const QString& target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    if (info.isDir())
        fileFailure(QStringLiteral("مقصد پشتیبان یک پوشه است."), QStringLiteral("the target is a folder: ") + target);
    if (!QFileInfo(folder).isDir())
        fileFailure(QStringLiteral("پوشه مقصد پشتیبان پیدا نشد."), QStringLiteral("no such folder: ") + folder);
    QTemporaryFile temp(QDir(folder).filePath(QLatin1Char('.') + info.fileName().left(40) + QStringLiteral(".XXXXXX.part")));
    if (!temp.open())
        fileFailure(QStringLiteral("در پوشه مقصد پشتیبان نوشتن ممکن نیست."),
                    QStringLiteral("cannot write in %1: %2").arg(folder, temp.errorString()));
    const QString tempPath = temp.fileName();
    temp.close();
    struct JournalGone {
        QString path;
        ~JournalGone() { QFile::remove(path + QStringLiteral("-journal")); }
    } journalGone{tempPath};

    {
        File file(tempPath, SQLITE_OPEN_READWRITE);
        file.exec(fileSchemaSql());
        // The schema brings the grade levels of a new school; the copy holds the server's own.
        file.exec("PRAGMA synchronous = FULL; BEGIN; DELETE FROM Tbl_base;");
        for (const Table& t : programTables()) {
            QByteArray insert = QByteArrayLiteral("INSERT INTO ") + t.name + " (" + columnList(t) + ") VALUES (";
            for (size_t i = 0; i < t.columns.size(); ++i) insert += i ? ",?" : "?";
            insert += ')';
            FileStatement ins(file, insert);
            server.eachRow(QByteArrayLiteral("SELECT ") + columnList(t) + " FROM " + t.name, [&](const Result& r) {
                for (int c = 0; c < r.columns(); ++c) bindFileValue(file, ins.get(), c + 1, r.value(0, c));
                ins.step();
                ins.reset();
            });
        }
        file.exec("COMMIT");
        file.close();
    }

    if (info.exists()) QFile::setPermissions(tempPath, info.permissions());
    std::error_code ec;
    std::filesystem::rename(fsPath(tempPath), fsPath(target), ec);
    if (ec)
        fileFailure(QStringLiteral("پرونده پشتیبان جایگزین نشد."),
                    QStringLiteral("cannot replace %1: %2").arg(target, QString::fromStdString(ec.message())));
    temp.setAutoRemove(false);
    syncFolder(folder);
}

// Ends an open transaction when the work between failed.
struct Transaction {
    Connection& server;
    bool open = true;
    explicit Transaction(Connection& s, const char* begin) : server(s) { server.execScript(begin); }
    void commit()
    {
        server.execScript("COMMIT");
        open = false;
    }
    ~Transaction()
    {
        if (open && server.isOk()) {
            try {
                server.execScript("ROLLBACK");
            } catch (...) {
            }
        }
    }
};

} // namespace

void initDatabase(Connection& server, const QString& clerksRole)
{
    if (clerksRole.isEmpty())
        throw StoreError(StoreError::Kind::Refused, QStringLiteral("نقش کاربران برنامه معلوم نیست."),
                         QStringLiteral("no clerks' role: name it with user= in the conf or with --clerks"));
    const Result role = server.exec("SELECT rolsuper FROM pg_roles WHERE rolname = $1", {clerksRole});
    if (role.rows() != 1)
        throw StoreError(StoreError::Kind::Refused, QStringLiteral("نقش کاربران برنامه روی سرور نیست."),
                         QStringLiteral("the clerks' role %1 does not exist on the server").arg(clerksRole));
    if (role.value(0, 0).toBool())
        throw StoreError(StoreError::Kind::Refused, QStringLiteral("نقش کاربران برنامه نباید مدیر کل سرور باشد."),
                         QStringLiteral("the clerks' role %1 is a superuser: it could drop the tables").arg(clerksRole));
    if (clerksRole == server.user())
        throw StoreError(StoreError::Kind::Refused, QStringLiteral("نقش کاربران برنامه نباید صاحب جدول‌ها باشد."),
                         QStringLiteral("the clerks' role %1 is the role running init: it would own the tables; "
                                        "run init as another role (--user)")
                             .arg(clerksRole));

    Transaction tx(server, "BEGIN");
    const Result existing = server.exec(
        "SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
        "AND n.nspname NOT LIKE 'pg\\_toast%' ORDER BY 1 LIMIT 1");
    if (existing.rows() > 0)
        throw StoreError(StoreError::Kind::Refused, QStringLiteral("بانک اطلاعات روی سرور خالی نیست."),
                         QStringLiteral("the database already holds tables (%1): init needs an empty database")
                             .arg(existing.value(0, 0).toString()));
    server.execScript("SET LOCAL search_path = public");
    server.execScript(serverSchemaSql());
    const QByteArray clerks = server.quotedIdentifier(clerksRole);
    server.execScript("GRANT USAGE ON SCHEMA public TO " + clerks);
    server.execScript("GRANT SELECT, INSERT, UPDATE, DELETE ON " + tableNames() + " TO " + clerks);
    server.execScript("GRANT SELECT ON Query1 TO " + clerks);
    tx.commit();
}

void exportRecords(Connection& server, const QString& target)
{
    Transaction tx(server, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    writeFile(server, target);
    tx.commit();
}

void importRecords(Connection& server, const QString& source, const QString& safetyCopy,
                   const std::function<void()>& beforeCommit)
{
    File file(source, SQLITE_OPEN_READONLY);
    // The snapshot of a repeatable-read transaction is taken at its first query, after the
    // lock: no write lands between the safety copy and the replacement.
    Transaction tx(server, "BEGIN ISOLATION LEVEL REPEATABLE READ");
    server.execScript("LOCK TABLE " + tableNames() + " IN EXCLUSIVE MODE");
    if (!safetyCopy.isEmpty()) writeFile(server, safetyCopy);
    // In reverse order of the list: nothing refers to anything, but the order is fixed.
    for (auto t = programTables().rbegin(); t != programTables().rend(); ++t)
        server.execScript(QByteArrayLiteral("DELETE FROM ") + t->name);
    for (const Table& t : programTables()) {
        QByteArray insert = QByteArrayLiteral("INSERT INTO ") + t.name + " (" + columnList(t) + ") VALUES (";
        for (size_t i = 0; i < t.columns.size(); ++i) insert += (i ? ",$" : "$") + QByteArray::number(qulonglong(i + 1));
        insert += ')';
        FileStatement read(file, QByteArrayLiteral("SELECT ") + columnList(t) + " FROM " + t.name);
        QVariantList row;
        while (read.step()) {
            row.clear();
            for (int c = 0; c < int(t.columns.size()); ++c) row << fileValue(read.get(), c);
            server.exec(insert, row);
        }
    }
    if (beforeCommit) beforeCommit();
    tx.commit();
}

} // namespace data::pg
