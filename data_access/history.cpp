/*
 * Gives a SQLite connection the SQL functions its history triggers call, and writes the single
 * history row that stands for a whole restore or import. Each function installed on the connection
 * answers from a value fixed at registration, from names cached for the process, or from its
 * argument. For a bulk write the text is assembled in SQL: file name, hash, then row counts,
 * either passed in ready-made or counted by the same INSERT. On a server that work is left to a
 * pair of server functions, and the code here only brackets the bulk write with them. Failures of
 * the bulk row and of the counts come out as StoreError, while a file that cannot be hashed gives
 * an empty result.
 */
#include "data_access/history.h"

#include "data_access/database.h"
#include "data_access/pg/pg_client.h"
#include "data_access/schema.h"
#include "data_access/statement.h"
#include "data_access/sqlite_engine.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"
#include "platform/platform_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <memory>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace data::history {

namespace {

struct Names {
    QByteArray clerk;
    QByteArray host;
};

// Looked up once, on the first call, and kept for the life of the process, so a trigger firing for
// thousands of rows does not ask the system again each time.
const Names& names()
{
    static const Names n {clerkName().toUtf8(), hostName().toUtf8()};
    return n;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before this returns. history_photo passes a
// temporary that is gone right after the call, so SQLITE_STATIC would leave a dangling pointer.
void textResult(sqlite3_context* context, const QByteArray& text)
{
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// Returns string literals, which is why writeBulkRow may bind the result without a copy. A new
// Bulk value would come out as "import" until it gets a case here.
const char* bulkName(Bulk action) { return action == Bulk::Restore ? "restore" : "import"; }

// The one row's text: "<file> sha256:<hex>", then the counts of the six tables
// (": Tbl_base 12, Tbl_lessen 40, ...").
const QByteArray& countsSql()
{
    // For two tables the expression reads: ': Tbl_base ' || (SELECT count(*) FROM main.Tbl_base)
    // || ', Tbl_lessen ' || (SELECT count(*) FROM main.Tbl_lessen). Table names go in unquoted, so
    // they have to be plain identifiers.
    static const QByteArray sql = [] {
        QByteArray out;
        for (const schema::Table& t : schema::recordTables()) {
            out += out.isEmpty() ? "': " : " || ', ";
            out += t.name + QByteArray(" ' || (SELECT count(*) FROM main.") + t.name + ')';
        }
        return out;
    }();
    return sql;
}

}  // namespace

QString clerkName()
{
    // The login of the session, as the system knows it (not a variable anyone may set).
    if (const QString login = platform::loginName(); !login.isEmpty()) return login;
#ifdef Q_OS_WIN
    return qEnvironmentVariable("USERNAME");
#else
    // USER may be unset, for instance under a service; the effective user id as digits ("1000")
    // then keeps the name from being empty.
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QString::number(::geteuid()) : user;
#endif
}

QString hostName() { return QSysInfo::machineHostName(); }

namespace {

// The digest comes back as 64 lower-case hex characters. EVP_Digest reports success as 1; on
// anything else Qt's own hash produces the same digest from the same bytes, so callers see no
// difference.
QByteArray sha256Hex(const char* data, qsizetype size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size_t(size), digest, &length, EVP_sha256(), nullptr) != 1)
        return QCryptographicHash::hash(QByteArray::fromRawData(data, size), QCryptographicHash::Sha256).toHex();
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

}  // namespace

QString photoText(const QByteArray& bytes)
{
    return QStringLiteral("%1 bytes sha256:%2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(sha256Hex(bytes.constData(), bytes.size())));
}

// SQLite keeps functions per connection, so this has to run on a connection before a trigger fires
// there. The callbacks are lambdas without captures because SQLite takes plain C function
// pointers; what they need comes through user data or names().
void installFunctions(sqlite3* db, bool recording)
{
    // Innocuous: the triggers call them even where the schema is not trusted.
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    // The recording flag travels as the user-data pointer itself, null or 1, and is compared but
    // not dereferenced. It is constant for the registration, which is what lets history_on count
    // as deterministic.
    sqlite3_create_function_v2(
        db, "history_on", 0, flags | SQLITE_DETERMINISTIC, reinterpret_cast<void*>(recording ? 1 : 0),
        [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, sqlite3_user_data(c) != nullptr); },
        nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db, "history_clerk", 0, flags, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) { textResult(c, names().clerk); }, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db, "history_host", 0, flags, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) { textResult(c, names().host); }, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db, "history_photo", 1, flags | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context* c, int, sqlite3_value** argv) {
            // A missing photo stays NULL, so the history can tell it from a photo of zero bytes.
            if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
                sqlite3_result_null(c);
                return;
            }
            // SQLite returns a null pointer for a blob of zero length, hence the "" below. The
            // length is asked for after the blob, since fetching the blob may convert the value.
            const void* data = sqlite3_value_blob(argv[0]);
            const int size = sqlite3_value_bytes(argv[0]);
            // Wraps SQLite's own memory without copying a possibly large photo; that memory stays
            // valid while the callback runs.
            const QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data ? data : ""), size);
            textResult(c, photoText(bytes).toUtf8());
        },
        nullptr, nullptr, nullptr);
}

QByteArray fileSha256(const QString& path)
{
    // OpenSSL's hash uses the processor's own instructions, several times faster
    // than the toolkit's: a large school's file is hashed while its pages are copied, and
    // the restore waits for whichever ends last. Read in large pieces, straight into it.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Nothing has been read from the file yet at this point, so Qt's hash still starts at the
    // first byte.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&f)) return {};
        return hash.result().toHex();
    }
    // 1 << 20 is 1,048,576 bytes, too much to put on the stack of a worker thread, so the buffer
    // lives on the heap.
    constexpr qint64 kPiece = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kPiece]);
    for (;;) {
        const qint64 n = f.read(buffer.get(), kPiece);
        // A read error gives the empty result rather than the hash of the part read so far; zero
        // bytes means the end of the file.
        if (n < 0) return {};
        if (n == 0) break;
        if (EVP_DigestUpdate(context.get(), buffer.get(), size_t(n)) != 1) return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

QByteArray tableCounts(sqlite3* db)
{
    const QByteArray sql = QByteArray("SELECT ") + countsSql();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    QByteArray counts;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        // A SELECT without FROM yields one row. Its text belongs to the statement, so it is copied
        // out before the finalize.
        if (rc == SQLITE_ROW) {
            counts =
                QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0));
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK || counts.isEmpty()) {
        // Built before the finalize, which may change the error the connection reports.
        const StoreError e = sqliteError(db, rc, false, QStringLiteral("the row counts of a restore"));
        sqlite3_finalize(stmt);
        throw e;
    }
    sqlite3_finalize(stmt);
    return counts;
}

// ?4 serves twice, as the row key and as the start of the text: "school.db" with hash ab12...
// gives "school.db sha256:ab12...: Tbl_base 12, ...". Without counts the subqueries are part of
// the INSERT itself, so they see the tables as that statement does.
void writeBulkRow(sqlite3* db, Bulk action, const QString& fileName, const QByteArray& sha256, const QByteArray& counts)
{
    const QByteArray sql =
        QByteArray("INSERT INTO main.Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, "
                   "ColumnName, OldValue, NewValue) VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?1, ?2, "
                   "?3, NULL, ?4, NULL, NULL, ?4 || ' sha256:' || ?5 || ")
        + (counts.isEmpty() ? countsSql() : QByteArray("?6")) + ")";
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray clerk = clerkName().toUtf8(), host = hostName().toUtf8(), file = fileName.toUtf8();
        sqlite3_bind_text(stmt, 1, clerk.constData(), int(clerk.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, host.constData(), int(host.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, bulkName(action), -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, file.constData(), int(file.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 5, sha256.constData(), int(sha256.size()), SQLITE_TRANSIENT);
        // ?6 exists in the SQL only when counts were given; binding it otherwise would be out of
        // range.
        if (!counts.isEmpty()) sqlite3_bind_text(stmt, 6, counts.constData(), int(counts.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        const StoreError e = sqliteError(db, rc, false, QStringLiteral("the history row of a restore or an import"));
        sqlite3_finalize(stmt);
        throw e;
    }
    sqlite3_finalize(stmt);
}

void beginServerBulk(pg::Session& server, Bulk action, const QString& fileName, const QByteArray& sha256)
{
    server.exec("SELECT history_bulk_begin($1, $2, $3)",
                {QString::fromLatin1(bulkName(action)), fileName, QString::fromLatin1(sha256)});
}

void endServerBulk(pg::Session& server) { server.exec("SELECT history_bulk_end()"); }

void writeImportRow(const QString& fileName, const QByteArray& sha256)
{
    Connection& shared = Database::shared();
    if (!Database::onServer()) {
        // No counts are passed, so they are taken here, after the imported rows are in.
        writeBulkRow(Database::handle(), Bulk::Import, fileName, sha256);
        return;
    }
    // The server's two functions of a bulk write, run together: nothing written between
    // them, so the rows already written keep their own history rows.
    Statement(shared, QStringLiteral("SELECT history_bulk_begin(?, ?, ?)"),
              {QString::fromLatin1(bulkName(Bulk::Import)), fileName, QString::fromLatin1(sha256)})
        .run();
    Statement(shared, QStringLiteral("SELECT history_bulk_end()")).run();
}

// set_config is an ordinary function, so the host name can be bound as a parameter, which a SET
// statement does not allow. The false makes the setting last for the session instead of the
// current transaction.
void nameServerSession(pg::Session& server)
{
    server.exec("SELECT set_config('vorlan.workstation', $1, false)", {hostName()});
}

}  // namespace data::history
