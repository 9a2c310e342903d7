#pragma once
// The program's client of a PostgreSQL server, over libpq.
//
// server.conf: one line that is neither empty nor starts with '#' is a libpq connection
// string (host=... dbname=... user=...) or a postgresql:// URI. A password never stands in
// it (libpq's password file or PGPASSFILE hold it); a conf naming one is refused.
//
// Every value is a bound parameter; results come back in binary form and become the same
// QVariants the file gives (qint64, double, QString, QByteArray, Null). Every failure is a
// StoreError whose detail holds the server's words, never the connection string.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtEndian>

#include "data_access/engine.h"
#include "data_access/store_error.h"

#include <cstring>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace data::pg {

// Type codes of the server's built-in types.
enum : unsigned int {  // the server's Oid
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kNumeric = 1700,
};

// A connect attempt gives up after this many seconds unless the conf says otherwise.
inline constexpr int kConnectTimeoutSeconds = 10;
// A statement that runs longer is cancelled by the server (30 s; tests shorten it). The
// value applies to connections made afterwards.
int statementTimeoutSeconds();
void setStatementTimeoutSeconds(int seconds);

// Whether the conf at path names a server: it holds a line that is neither empty nor a comment,
// or it cannot be read (opening the server then says why). A missing conf, or one of comments
// only (as the Debian package installs it), leaves the records in the file.
bool confNamesServer(const QString& path);
// The connection line of the conf at path. Throws StoreError (Missing) when the file cannot be
// read, holds no line, more than one, a line libpq cannot parse, or a password.
QString readConf(const QString& path);
// The value of one keyword of a connection string or URI ("user", "dbname"), or empty.
QString conninfoValue(const QString& conninfo, const char* keyword);

// Whether a StoreError came from the server being out of reach (not a refusal of a statement).
bool isConnectionLoss(const QString& sqlState);

class Result {
public:
    Result() = default;
    explicit Result(pg_result* r);
    ~Result();
    Result(Result&& o) noexcept;
    Result& operator=(Result&& o) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const;
    int columns() const;
    QString columnName(int column) const;
    bool isNull(int row, int column) const;
    QVariant value(int row, int column) const;
    // Rows an INSERT, UPDATE or DELETE changed.
    qint64 rowsChanged() const;
    pg_result* get() const { return m_r; }

private:
    pg_result* m_r = nullptr;
};

class Session {
public:
    // Connects with the conf's string; a non-empty user replaces the one it names. Sets the
    // statement timeout and a connect timeout. Throws StoreError.
    explicit Session(const QString& conninfo, const QString& user = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs one statement with bound parameters ($1, $2, ...). Throws StoreError.
    Result exec(const QByteArray& sql, const QVariantList& params = {});
    // Runs statements that take no parameters (several may be joined by ';').
    void execScript(const QByteArray& sql);
    // Streams the rows of a query one at a time (for copies of large tables): startRows,
    // then nextRow until it gives an empty result (or throws). Nothing else may run on the
    // connection in between, except drain(), which ends it. Throws StoreError.
    void startRows(const QByteArray& sql);
    // With idleLimitSeconds, a row that does not come within that long cancels the query
    // (a copy that makes progress is never cut, one that stalls is).
    Result nextRow(const QByteArray& sql, int idleLimitSeconds = 0);
    void drain();

    bool isOk() const;
    // A statement of the open transaction failed: nothing more runs in it but its end.
    bool inFailedTransaction() const;
    QString user() const;
    // Quotes a name (a role) for the few statements that cannot take it as a parameter.
    QByteArray quotedIdentifier(const QString& name) const;
    pg_conn* get() const { return m_conn; }

    // Turns a failed result (or a lost connection) into the StoreError the program shows.
    [[noreturn]] void fail(pg_result* r, const QByteArray& sql) const;

private:
    // Connects within the connect timeout; a failure is a StoreError saying which kind.
    void connect(const char* const* keys, const char* const* values);

    pg_conn* m_conn = nullptr;
    mutable bool m_lost = false;  // a statement found the connection gone
    int m_connectTimeout = kConnectTimeoutSeconds;
    int m_statementTimeout = 0;
};

// A transaction on the server that is rolled back unless committed; the rollback is skipped
// when the connection is gone, and one that fails changes nothing more.
class SessionTransaction {
public:
    SessionTransaction(Session& server, const char* begin);
    ~SessionTransaction();
    SessionTransaction(const SessionTransaction&) = delete;
    SessionTransaction& operator=(const SessionTransaction&) = delete;
    void commit();

private:
    Session& m_server;
    bool m_open = true;
};

// Sends parameters in the form the server expects for our values: whole numbers as int8,
// fractions as float8, bytes as bytea (all binary), text as text of no declared type, so the
// server reads it as the column's own type (text into a number column is refused).
class Params {
public:
    explicit Params(const QVariantList& values);
    int count() const { return int(m_values.size()); }
    const unsigned int* types() const { return m_types.data(); }
    const char* const* values() const { return m_ptrs.data(); }
    const int* lengths() const { return m_lengths.data(); }
    const int* formats() const { return m_formats.data(); }

private:
    std::vector<QByteArray> m_values;
    std::vector<const char*> m_ptrs;
    std::vector<unsigned int> m_types;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

// The one translation of the server's error codes (SQLSTATE), or of a lost connection, into
// store errors.
StoreError serverError(pg_conn* conn, pg_result* result, const QByteArray& sql,
                       int connectTimeout = kConnectTimeoutSeconds, int statementTimeout = 0);

// A numeric cell: whole values that fit are integers (as the file gives a sum of whole
// numbers), others fractions; NaN is Null.
void decodeNumeric(const char* bytes, int length, data::Cell& cell);

// Decodes one binary cell of the given type as the file would give it: the cell points into
// the result's own bytes. Inline: a list reads every cell of every row through it.
inline data::Cell decodeCell(unsigned int type, const char* p, int len)
{
    data::Cell c;
    const auto integer = [&c](qint64 value) {
        c.type = CellType::Integer;
        c.integer = value;
    };
    switch (type) {
    case kInt8: integer(qFromBigEndian<qint64>(p)); break;
    case kInt4: integer(qFromBigEndian<qint32>(p)); break;
    case kInt2: integer(qFromBigEndian<qint16>(p)); break;
    case kOid: integer(qFromBigEndian<quint32>(p)); break;
    case kBool: integer(len > 0 && *p); break;
    case kFloat8: {
        const quint64 bits = qFromBigEndian<quint64>(p);
        c.type = CellType::Real;
        std::memcpy(&c.real, &bits, sizeof c.real);
        break;
    }
    case kFloat4: {
        const quint32 bits = qFromBigEndian<quint32>(p);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        c.type = CellType::Real;
        c.real = f;
        break;
    }
    case kNumeric: decodeNumeric(p, len, c); break;
    case kBytea:
        c.type = CellType::Blob;
        c.data = p;
        c.size = len;
        break;
    default:  // text, varchar, name and any other type: its text
        c.type = CellType::Text;
        c.data = p;
        c.size = len;
        break;
    }
    return c;
}

// The same as a QVariant, except that a numeric is always a double (NaN included).
QVariant decodeValue(unsigned int type, const char* bytes, int length);

}  // namespace data::pg
