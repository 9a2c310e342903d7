/*
 * Runs SQL written in the program's dialect on a PostgreSQL session and hands the rows back under
 * the program's own spellings. prepare() gets a working session, translates the text with
 * serverSql, executes it at once and wraps the finished result in a statement that only walks over
 * rows already held. Both the statements and tableInfo() use the schema description to turn the
 * server's names back. The session is replaced when found lost, and a new one is adopted only
 * after its schema version matches the program's.
 */
#include "data_access/pg/pg_engine.h"

#include "data_access/history.h"
#include "data_access/schema.h"
#include "data_access/schema_versions.h"
#include "data_access/store_messages.h"

#include "data_access/pg/pg_client.h"
#include "data_access/store_error.h"

#include <QDir>
#include <QHash>

#include <cstring>

#include <libpq-fe.h>

namespace data::pg {

namespace {

// The server folds unquoted names to lower case; a table or column of the program comes back
// as the file spells it ("Tbl_no", "Sid", "No", the teachers' "cid"), from the schema's
// description, so lists and reports find the same names on both engines.
using Described = QHash<Oid, const schema::Table*>;  // the described tables' relations

class PgStatement final : public PreparedStatement {
public:
    PgStatement(Result result, Described described)
        : m_result(std::move(result)), m_rows(m_result.rows()), m_described(std::move(described))
    {
    }

    // The row index starts at -1, so the first step lands on row 0, and an empty result gives
    // false at once.
    bool step() override { return ++m_row < m_rows; }
    int columnCount() const override { return m_result.columns(); }
    QString columnName(int column) const override
    {
        // PQftable gives 0 for a computed column, which then has no table to take a spelling from.
        const Oid table = PQftable(m_result.get(), column);
        return schema::columnSpelling(m_result.columnName(column), table ? m_described.value(table) : nullptr);
    }
    Cell cell(int column) const override
    {
        PGresult* r = m_result.get();
        // Before the first step, past the last row or outside the columns, the answer is the same
        // empty cell as for a NULL. Text and blob cells point into m_result, so they must not
        // outlive this statement.
        if (m_row < 0 || m_row >= m_rows || column < 0 || column >= PQnfields(r) || PQgetisnull(r, m_row, column))
            return Cell();
        return decodeCell(PQftype(r, column), PQgetvalue(r, m_row, column), PQgetlength(r, m_row, column));
    }
    // A read changes nothing (the server counts the rows it returned).
    qint64 rowsChanged() const override
    {
        // The command status of a read looks like "SELECT 5", where 5 counts returned rows, so it
        // must not be reported as changes.
        const char* status = PQcmdStatus(m_result.get());
        return status && std::strncmp(status, "SELECT", 6) == 0 ? 0 : m_result.rowsChanged();
    }
    qint64 lastInsertId() const override { return 0; }  // keys are typed, never made

private:
    // Must stay declared before m_rows: members are initialised in declaration order, and m_rows
    // is counted from this result.
    Result m_result;
    int m_rows;
    int m_row = -1;
    Described m_described;
};

// Gives the declared type of a column, in step with decodeCell, except that a numeric column is
// Real here while a whole numeric value may still arrive as an integer cell.
ColumnType columnType(Oid type)
{
    switch (type) {
    case kInt8:
    case kInt4:
    case kInt2:
    case kOid:
    case kBool: return ColumnType::Integer;
    case kFloat8:
    case kFloat4:
    case kNumeric: return ColumnType::Real;
    case kBytea: return ColumnType::Blob;
    default: return ColumnType::Text;
    }
}

class PgConnection final : public data::Connection {
public:
    explicit PgConnection(QString conninfo) : m_conninfo(std::move(conninfo)) { reconnect(); }

    std::unique_ptr<PreparedStatement> prepare(const QString& sql, const QVariantList& params) override
    {
        pg::Session& c = live();
        if (!m_describedKnown) describe(c);
        int placeholders = 0;
        const QByteArray text = serverSql(sql, &placeholders);
        // Checked before anything is sent: one value for "a = ? AND b = ?" is refused as "1 values
        // for 2 placeholders".
        if (placeholders != params.size())
            throw StoreError::of(
                StoreError::Kind::Refused,
                QStringLiteral("%1 values for %2 placeholders [%3]").arg(params.size()).arg(placeholders).arg(sql));
        // The statement takes its own copy of the described tables, so a later reconnect that
        // clears the map does not change its column names.
        return std::make_unique<PgStatement>(c.exec(text, params), m_described);
    }

    TableInfo tableInfo(const QString& table) override
    {
        const QString key = table.toLower();
        // The cache ignores letter case and outlives a reconnect. A table that is not found is not
        // cached, so it is looked up again next time.
        auto cached = m_tables.constFind(key);
        if (cached != m_tables.constEnd()) return *cached;
        pg::Session& c = live();
        TableInfo info;
        // When several schemas hold the name, the one earliest in the search path wins, as it
        // would for an unqualified name in a statement.
        const Result rel =
            c.exec("SELECT c.oid::text, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                   "WHERE lower(c.relname) = lower($1) AND c.relkind IN ('r', 'v', 'p', 'm', 'f') "
                   "AND n.nspname = ANY (current_schemas(false)) "
                   "ORDER BY array_position(current_schemas(false), n.nspname::text) LIMIT 1",
                   {table});
        if (rel.rows() == 0) return info;
        const QString oid = rel.value(0, 0).toString();
        info.name = schema::tableSpelling(rel.value(0, 1).toString());
        const schema::Table* described = schema::recordTableOrQuery(info.name);
        // Positive numbers leave out the system columns; dropped columns keep their catalog row
        // and must be filtered out too.
        const Result cols = c.exec("SELECT attname, atttypid::int8 FROM pg_attribute WHERE attrelid = $1::oid "
                                   "AND attnum > 0 AND NOT attisdropped ORDER BY attnum",
                                   {oid});
        for (int i = 0; i < cols.rows(); ++i)
            info.columns.append({schema::columnSpelling(cols.value(i, 0).toString(), described),
                                 columnType(Oid(cols.value(i, 1).toLongLong()))});
        // Sorted by place in the key, not in the table: a primary key on (b, a) gives b, then a. A
        // view, or a table without a primary key, leaves both rowKey and order empty.
        const Result keys = c.exec("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                                   "AND a.attnum = ANY (i.indkey) WHERE i.indrelid = $1::oid AND i.indisprimary "
                                   "ORDER BY array_position(i.indkey::int2[], a.attnum)",
                                   {oid});
        QStringList quotedKeys;
        for (int i = 0; i < keys.rows(); ++i) {
            // rowKey carries the program's spelling for callers, while order is built from the
            // server's own names, because it is meant for SQL text.
            info.rowKey << schema::columnSpelling(keys.value(i, 0).toString(), described);
            quotedKeys << quotedName(keys.value(i, 0).toString());
        }
        info.order = quotedKeys.join(QLatin1Char(','));
        m_tables.insert(key, info);
        return info;
    }

    void begin() override { live().execScript("BEGIN"); }
    void commit() override { live().execScript("COMMIT"); }
    void rollback() override
    {
        // Goes round live() on purpose: a lost connection has already ended its transaction on the
        // server, and a new one would have nothing to roll back.
        if (m_conn && m_conn->isOk() && PQtransactionStatus(m_conn->get()) != PQTRANS_IDLE)
            m_conn->execScript("ROLLBACK");
    }
    QString engineName() const override { return QStringLiteral("postgresql"); }

private:
    // The connection, made again when it was lost: the next action after a failure reconnects.
    pg::Session& live()
    {
        if (!m_conn || !m_conn->isOk()) reconnect();
        return *m_conn;
    }
    void reconnect()
    {
        // Relation ids are dropped together with the session they were read on. m_conn stays null
        // until every check below has passed, so after a throw the next live() starts over from
        // here.
        m_conn.reset();
        m_described.clear();
        m_describedKnown = false;
        auto conn = std::make_unique<pg::Session>(m_conninfo);
        // The program works with its own version of the schema only: an older server waits
        // for its owner's upgrade, a newer one for a newer program.
        const int version = serverVersion(*conn);
        if (version > schemaVersion())
            throw StoreError(StoreError::Kind::Refused, data::messages::schemaTooNew(),
                             QStringLiteral("server schema version %1").arg(version));
        if (version < schemaVersion())
            throw StoreError(StoreError::Kind::Refused, data::messages::serverSchemaOld(),
                             QStringLiteral("server schema version %1: run vorlan-server upgrade").arg(version));
        history::nameServerSession(*conn);
        m_conn = std::move(conn);
    }

    // The relations of the six tables and Query1 on this server, found once a connection.
    void describe(pg::Session& c)
    {
        // Lower case matches the names as the server stores them. to_regclass gives NULL for a
        // relation that does not exist; it becomes 0 and is skipped below.
        QStringList names;
        for (const schema::Table& t : schema::recordTables()) names << QString::fromLatin1(t.name).toLower();
        names << QString::fromLatin1(schema::reportQuery().name).toLower();
        const Result r =
            c.exec("SELECT n, coalesce(to_regclass(n)::oid::int8, 0) FROM unnest(string_to_array($1, ',')) AS n",
                   {names.join(QLatin1Char(','))});
        for (int i = 0; i < r.rows(); ++i)
            if (const Oid oid = Oid(r.value(i, 1).toLongLong()))
                m_described.insert(oid, schema::recordTableOrQuery(r.value(i, 0).toString()));
        m_describedKnown = true;
    }

    QString m_conninfo;
    std::unique_ptr<pg::Session> m_conn;
    QHash<QString, TableInfo> m_tables;
    Described m_described;
    bool m_describedKnown = false;
};

}  // namespace

std::unique_ptr<data::Connection> openServer(const QString& confPath) { return openServerLine(readConf(confPath)); }

std::unique_ptr<data::Connection> openServerLine(const QString& conninfo)
{
    return std::make_unique<PgConnection>(conninfo);
}

// Example: SELECT [No] FROM Tbl_no WHERE "Sid" = ? AND x = '?' becomes SELECT "no" FROM Tbl_no
// WHERE "sid" = $1 AND x = '?', with a count of 1. Scanning bytes is sound because the characters
// looked for are ASCII and never occur inside a multi-byte UTF-8 sequence.
QByteArray serverSql(const QString& sql, int* placeholders)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 16);
    int placeholder = 0;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char ch = in[i];
        // 'it''s' passes through as two neighbouring literals, 'it' and 's', which gives the same
        // text. Without a closing quote the rest is copied unchanged.
        if (ch == '\'') {  // a literal, copied whole ('' inside it included)
            const qsizetype end = in.indexOf('\'', i + 1);
            const qsizetype stop = end < 0 ? in.size() : end + 1;
            out += in.mid(i, stop - i);
            i = stop - 1;
        } else if (ch == '?') {
            out += '$';
            out += QByteArray::number(++placeholder);
        } else if (ch == '"' || ch == '[') {
            // A quoted name: its letter case does not matter, as in the file.
            const char close = ch == '"' ? '"' : ']';
            qsizetype end = i + 1;
            QByteArray name;
            while (end < in.size()) {
                if (in[end] == close) {
                    // A doubled quote belongs to the name and stays doubled, since the output is
                    // quoted the same way.
                    if (close == '"' && end + 1 < in.size() && in[end + 1] == '"') {
                        name += "\"\"";
                        end += 2;
                        continue;
                    }
                    break;
                }
                name += in[end++];
            }
            out += '"';
            // Lowered as Unicode text rather than byte by byte, so that letters outside ASCII are
            // folded too.
            out += QString::fromUtf8(name).toLower().toUtf8();
            out += '"';
            i = end;
        } else {
            out += ch;
        }
    }
    if (placeholders) *placeholders = placeholder;
    return out;
}

}  // namespace data::pg
