/*
 * Copies rows table by table from a source to a sink, fitting values to their columns on the way,
 * and gives both ends over an SQLite connection. The copy functions drive the calls: open the
 * source, begin the sink, then next, fit and write row by row, then end. The column order of the
 * schema's description fixes the order of values from the SELECT to the INSERT. The SQLite sink
 * empties a table before filling it, so the owner's transaction decides whether old or new rows
 * stay.
 */
#include "data_access/backup/records.h"

#include "data_access/engine.h"
#include "data_access/schema.h"
#include "data_access/schema_versions.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"

#include <QHash>

#include <cmath>
#include <type_traits>

namespace data::records {

namespace {

// A null why is allowed. The constant false lets a bool function refuse and explain in one return;
// the copy functions call it for the text alone and return their own result.
bool fail(QString* why, const QString& text)
{
    if (why) *why = text;
    return false;
}

// An estimate for the progress report only: text counts two bytes per UTF-16 unit, numbers and
// NULL eight. A row of 5, "abc" and NULL adds 8 + 6 + 8 = 22.
qint64 valueBytes(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QByteArray: return v.toByteArray().size();
    case QMetaType::QString: return 2 * v.toString().size();
    default: return 8;
    }
}

// Used for the refusal text after fitValue has failed; a failed fit leaves the value alone, so
// this names the type that was read.
const char* typeName(const QVariant& v)
{
    if (!v.isValid()) return "null";
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: return "integer";
    case QMetaType::Double: return "real";
    case QMetaType::QString: return "text";
    case QMetaType::QByteArray: return "bytes";
    default: return v.typeName();
    }
}

// A table of the schema's description as the copy walks it: its columns' names, types and
// whether they refuse NULL.
Table copiedTable(const data::schema::Table& described)
{
    // Names are plain char pointers here, so no text is copied: the description's strings must
    // live as long as the tables, which are kept until the program ends.
    Table table {described.name, {}};
    for (const data::schema::Column& c : described.columns) table.columns.push_back({c.name, c.type, c.notNull});
    return table;
}

}  // namespace

// Built on the first call and never changed afterwards, so a source or sink may keep a pointer to
// one of its tables between calls.
const std::vector<Table>& recordTables()
{
    // The schema's description, as the copy walks it.
    static const std::vector<Table> tables = [] {
        std::vector<Table> out;
        for (const data::schema::Table& t : data::schema::recordTables()) out.push_back(copiedTable(t));
        return out;
    }();
    return tables;
}

const Table& historyTable()
{
    static const Table table = copiedTable(data::schema::historyTable());
    return table;
}

bool fitValue(const Column& column, QVariant* value)
{
    const QVariant& v = *value;
    // NULL is settled before the column's type is looked at: it fits a nullable column of any
    // type.
    if (!v.isValid()) return !column.notNull;
    const int type = v.typeId();
    switch (column.type) {
    case ColumnType::Integer:
        if (type == QMetaType::LongLong) return true;
        if (type == QMetaType::Int) {
            *value = QVariant(qint64(v.toInt()));
            return true;
        }
        if (type == QMetaType::Double) {
            // 3.0 is stored as 3, while 3.5, infinity and NaN are refused. The upper bound is
            // exclusive because 2^63 is a double but one more than the largest qint64; converting
            // it would be undefined.
            const double d = v.toDouble();
            // Whole and inside the 64-bit range: the engine itself would take it as that number.
            if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
                return false;
            *value = QVariant(qint64(d));
            return true;
        }
        return false;
    case ColumnType::Real:
        if (type == QMetaType::Double) return true;
        // Whole numbers are widened, so 7 becomes 7.0; above 2^53 the nearest double is taken.
        if (type == QMetaType::LongLong || type == QMetaType::Int) {
            *value = QVariant(double(v.toLongLong()));
            return true;
        }
        return false;
    // Text and bytes are never converted: a number in a text column refuses the row instead of
    // becoming its digits.
    case ColumnType::Text: return type == QMetaType::QString;
    case ColumnType::Blob: return type == QMetaType::QByteArray;
    }
    return false;
}

// Stops at the first refusal or cancel, when earlier tables are already replaced in the sink and
// the current one may be part filled. The caller should therefore keep the sink's changes only on
// Copied.
CopyResult copyRecords(RowSource& source, RowSink& sink, QString* why, const CopyProgress& progress)
{
    qint64 bytes = 0;
    for (const Table& table : recordTables()) {
        // The source is opened first: if it cannot give the table, begin is not reached and the
        // sink's rows of that table are not deleted.
        if (!source.open(table, why) || !sink.begin(table, why)) return CopyResult::Refused;
        Row row;
        // next returns false both at the end and on an error, so the text alone tells them apart.
        // It is kept apart from why, which may be null or hold older text.
        QString readError;
        while (source.next(&row, &readError)) {
            // Checked before the loop below indexes the row by the table's columns.
            if (row.size() != int(table.columns.size())) {
                fail(why, QStringLiteral("%1: a row of %2 values").arg(QLatin1String(table.name)).arg(row.size()));
                return CopyResult::Refused;
            }
            for (size_t i = 0; i < table.columns.size(); ++i) {
                const Column& column = table.columns[i];
                if (!fitValue(column, &row[int(i)])) {
                    fail(why,
                         QStringLiteral("%1.%2: a value of type %3 does not fit")
                             .arg(QLatin1String(table.name), QLatin1String(column.name),
                                  QLatin1String(typeName(row[int(i)]))));
                    return CopyResult::Refused;
                }
                // Counted after fitting, and summed over all tables, so the figure given to
                // progress never falls back between tables.
                bytes += valueBytes(row[int(i)]);
            }
            if (!sink.write(row, why)) return CopyResult::Refused;
            // Asked after the row is written, so a cancelled copy has already stored the row it
            // stopped at.
            if (progress && !progress(bytes)) {
                fail(why, QStringLiteral("cancelled"));
                return CopyResult::Cancelled;
            }
        }
        if (!readError.isEmpty()) {
            fail(why, readError);
            return CopyResult::Refused;
        }
        if (!sink.end(why)) return CopyResult::Refused;
    }
    return CopyResult::Copied;
}

const char* schemaText() { return data::fileSchema().constData(); }

CopyResult copyHistory(RowSource& source, RowSink& sink, QString* why)
{
    const Table& table = historyTable();
    // Copied here, as for a missing table below, means there was nothing to bring: begin is not
    // called, so history rows already in the sink stay.
    if (!source.mayHoldHistory()) return CopyResult::Copied;
    QString opened;
    if (!source.open(table, &opened)) {
        // This prefix is the wording SqliteRowSource::open uses for a missing table; change both
        // together, or a file without a history would be refused. Other failures, such as a
        // missing column, still refuse.
        if (opened.startsWith(QLatin1String("no table "))) return CopyResult::Copied;
        fail(why, opened);
        return CopyResult::Refused;
    }
    if (!sink.begin(table, why)) return CopyResult::Refused;
    Row row;
    QString readError;
    while (source.next(&row, &readError)) {
        for (size_t i = 0; i < table.columns.size(); ++i) {
            if (!fitValue(table.columns[i], &row[int(i)])) {
                fail(why,
                     QStringLiteral("Tbl_history.%1: a value that does not fit")
                         .arg(QLatin1String(table.columns[i].name)));
                return CopyResult::Refused;
            }
        }
        if (!sink.write(row, why)) return CopyResult::Refused;
    }
    if (!readError.isEmpty()) {
        fail(why, readError);
        return CopyResult::Refused;
    }
    return sink.end(why) ? CopyResult::Copied : CopyResult::Refused;
}

SqliteRowSource::SqliteRowSource(data::Connection& db) : m_db(db) {}

SqliteRowSource::~SqliteRowSource() = default;

bool SqliteRowSource::open(const Table& table, QString* why)
{
    // Dropped first, so that after a failed open no statement of the previous table is left for
    // next to read.
    m_rows.reset();
    // Only the address is kept: the table must outlive the reading of its rows.
    m_table = &table;
    const QString name = QLatin1String(table.name);
    try {
        // The table must be a plain table of the file (no view, no virtual table), and each
        // of our columns one of its stored columns: a generated column would run the file's
        // own expression.
        {
            data::Statement kind(m_db,
                                 QStringLiteral("SELECT type, coalesce(sql, '') FROM main.sqlite_master "
                                                "WHERE name = ? COLLATE NOCASE"),
                                 {name});
            if (!kind.next()) return fail(why, QStringLiteral("no table %1").arg(name));
            const QByteArray type = kind.cell(0).bytes();
            // SQLite lists a virtual table with type "table" as well, so only its CREATE text
            // tells it from a plain one.
            const QByteArray sql = kind.cell(1).bytes();
            if (type != "table" || sql.trimmed().toUpper().startsWith("CREATE VIRTUAL"))
                return fail(why, QStringLiteral("%1 is not a plain table").arg(name));
        }
        QHash<QString, qint64> hidden;  // the file's columns, by lower-case name
        {
            // table_xinfo is asked because it also lists generated and hidden columns, with a
            // non-zero mark; the plain table_info leaves them out.
            data::Statement info(m_db, QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?, 'main')"),
                                 {name});
            while (info.next()) hidden.insert(info.cell(0).text().toLower(), info.cell(1).integer);
        }
        QString sql = QStringLiteral("SELECT ");
        for (size_t i = 0; i < table.columns.size(); ++i) {
            const char* column = table.columns[i].name;
            const auto found = hidden.constFind(QString::fromLatin1(column).toLower());
            if (found == hidden.constEnd())
                return fail(why, QStringLiteral("no column %1.%2").arg(name, QLatin1String(column)));
            if (found.value() != 0)
                return fail(why, QStringLiteral("%1.%2 is not a stored column").arg(name, QLatin1String(column)));
            if (i) sql += QStringLiteral(", ");
            // Columns are selected in the program's order, whatever their order in the file, so
            // next can take value i for column i.
            sql += data::quotedName(QLatin1String(column));
        }
        sql += QStringLiteral(" FROM main.") + data::quotedName(QLatin1String(table.name));
        m_rows = std::make_unique<data::Statement>(m_db, sql);
    } catch (const data::StoreError& e) {
        return fail(why, QStringLiteral("%1: %2").arg(name, e.detail()));
    }
    return true;
}

bool SqliteRowSource::next(Row* row, QString* why)
{
    // Also the answer after the last row, after an error or after a failed open: no rows, and no
    // error text.
    if (!m_rows) return false;
    try {
        if (!m_rows->next()) {
            m_rows.reset();
            return false;
        }
    } catch (const data::StoreError& e) {
        // The text must be set here, or the copy would take a failed read for the end of the table
        // and report success.
        fail(why, QStringLiteral("%1: %2").arg(QLatin1String(m_table->name), e.detail()));
        m_rows.reset();
        return false;
    }
    const int n = int(m_table->columns.size());
    row->resize(n);
    for (int i = 0; i < n; ++i) {
        (*row)[i] = m_rows->visit(i, [](auto value) -> QVariant {
            using V = decltype(value);
            if constexpr (std::is_same_v<V, qint64> || std::is_same_v<V, double>) {
                return QVariant(value);
            } else if constexpr (std::is_same_v<V, data::TextView>) {
                const QByteArray bytes(value.data ? value.data : "", value.size);
                // Decoding replaces invalid bytes, so encoding again shows the loss: a lone byte
                // FF comes back as EF BF BD and differs.
                const QString s = QString::fromUtf8(bytes);
                // Text that is not valid UTF-8 cannot be kept exactly as it is: it travels
                // as bytes, and a text column refuses it.
                if (s.toUtf8() == bytes) return QVariant(s);
                return QVariant(bytes);
            } else if constexpr (std::is_same_v<V, data::BlobView>) {
                // An empty photo is bytes all the same, never NULL.
                return QVariant(value.size > 0 ? QByteArray(value.data, value.size) : QByteArray(""));
            } else {
                return QVariant();
            }
        });
    }
    return true;
}

SqliteRowSink::SqliteRowSink(data::Connection& db) : m_db(db) {}

SqliteRowSink::~SqliteRowSink() = default;

// Prepares the INSERT text once for the table, with one mark per column: three columns give "?, ?,
// ?". Values are bound by position, so a row must follow the same column order.
bool SqliteRowSink::begin(const Table& table, QString* why)
{
    m_table = &table;
    const QString name = data::quotedName(QLatin1String(table.name));
    QString sql = QStringLiteral("INSERT INTO main.") + name + QStringLiteral(" (");
    QString marks;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i) {
            sql += QStringLiteral(", ");
            marks += QStringLiteral(", ");
        }
        sql += data::quotedName(QLatin1String(table.columns[i].name));
        marks += QLatin1Char('?');
    }
    m_insert = sql + QStringLiteral(") VALUES (") + marks + QLatin1Char(')');
    try {
        // Removes the rows already there, such as those a new database starts with, so they
        // neither mix nor clash with the copied ones.
        data::Statement(m_db, QStringLiteral("DELETE FROM main.") + name).run();
    } catch (const data::StoreError& e) {
        return fail(why, QStringLiteral("%1: %2").arg(QLatin1String(table.name), e.detail()));
    }
    return true;
}

bool SqliteRowSink::write(const Row& row, QString* why)
{
    // Accepts only NULL and the four types that fitValue leaves behind. A plain int is refused
    // too, since fitting would have widened it to qint64.
    for (const QVariant& v : row) {
        if (!v.isValid()) continue;
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QString:
        case QMetaType::QByteArray: continue;
        default:
            return fail(why,
                        QStringLiteral("%1: a value of type %2")
                            .arg(QLatin1String(m_table->name), QLatin1String(v.typeName())));
        }
    }
    try {
        // Bytes are bound as bytes, an empty photo included (empty, not NULL).
        data::Statement(m_db, m_insert, row).run();
    } catch (const data::StoreError& e) {
        return fail(why, QStringLiteral("%1: %2").arg(QLatin1String(m_table->name), e.detail()));
    }
    return true;
}

bool SqliteRowSink::end(QString*)
{
    // Rows went to the database in write, so nothing is left to flush; dropping the text means the
    // next table needs its own begin.
    m_insert.clear();
    return true;
}

}  // namespace data::records
