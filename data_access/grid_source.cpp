#include "data_access/grid_source.h"

#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/typed_value.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace data {

namespace {

QString quoted(const QString& identifier)
{
    QString q = identifier;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}

bool isTableName(const QString& source)
{
    static const QRegularExpression name(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*\\s*$"));
    return name.match(source).hasMatch();
}

} // namespace

GridSource::GridSource(QObject* parent) : QObject(parent) {}

void GridSource::setRecordSource(const QString& tableOrQuery, const QVariantList& params)
{
    QVariantList bound;
    for (const QVariant& p : params)
        bound << (p.typeId() == QMetaType::QString ? QVariant(toKey(p.toString(), QString())) : p);
    m_source = tableOrQuery;
    m_params = bound;
}

void GridSource::requireFields(const QStringList& fields)
{
    for (const QString& f : fields) {
        bool known = false;
        for (const QString& r : m_required) known = known || r.compare(f, Qt::CaseInsensitive) == 0;
        if (!known) m_required << f;
    }
}

QString GridSource::statement() const
{
    QString from = isTableName(m_source) ? quoted(m_source.trimmed()) : QStringLiteral("(%1)").arg(m_source);
    if (m_required.isEmpty()) {
        if (isTableName(m_source)) return QStringLiteral("SELECT * FROM %1").arg(from);
        return m_source;
    }
    QStringList cols;
    for (const QString& f : m_required) cols << quoted(f);
    return QStringLiteral("SELECT %1 FROM %2").arg(cols.join(','), from);
}

void GridSource::refresh()
{
    if (m_source.trimmed().isEmpty()) return;
    const QString sql = statement();
    std::vector<Cell> cells;
    std::vector<char> arena;
    QStringList columns;
    int rows = 0;
    try {
        Statement q(sql, m_params);
        sqlite3_stmt* st = q.handle();
        const int n = q.columnCount();
        for (int i = 0; i < n; ++i) columns << q.columnName(i);
        // The last run's size is the best guess for this one.
        cells.reserve(m_cells.size() + size_t(n) * 16);
        arena.reserve(m_arena.size() + 4096);
        while (q.next()) {
            for (int i = 0; i < n; ++i) {
                // One call into the engine per cell; the value's accessors need no lock.
                sqlite3_value* v = sqlite3_column_value(st, i);
                Cell c;
                c.integer = 0;
                c.size = 0;
                c.type = sqlite3_value_type(v);
                if (c.type == SQLITE_INTEGER) {
                    c.integer = sqlite3_value_int64(v);
                } else if (c.type == SQLITE_FLOAT) {
                    c.real = sqlite3_value_double(v);
                } else if (c.type == SQLITE_TEXT || c.type == SQLITE_BLOB) {
                    const char* p = c.type == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(v))
                                                          : static_cast<const char*>(sqlite3_value_blob(v));
                    c.size = sqlite3_value_bytes(v);
                    c.offset = qint64(arena.size());
                    arena.insert(arena.end(), p, p + c.size);
                }
                cells.push_back(c);
            }
            ++rows;
        }
    } catch (const StoreError& e) {
        if (e.kind() == StoreError::Kind::Missing) throw;
        // The earlier rows stay; the message says which list could not be read.
        const bool missing = e.kind() == StoreError::Kind::NoSuchTable;
        throw StoreError(e.kind(),
                         missing ? QStringLiteral("جدول یا پرس‌وجوی این فهرست در بانک اطلاعات نیست.")
                                 : QStringLiteral("فهرست از بانک اطلاعات خوانده نشد."),
                         e.detail());
    }
    m_columns = columns;
    m_cells = std::move(cells);
    m_arena = std::move(arena);
    m_rowCount = rows;
    m_current = rows == 0 ? -1 : 0;
    emit refreshed();
}

int GridSource::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant GridSource::value(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns.size()) return QVariant();
    const Cell& c = m_cells[qsizetype(row) * m_columns.size() + column];
    switch (c.type) {
    case SQLITE_INTEGER: return QVariant(c.integer);
    case SQLITE_FLOAT: return QVariant(c.real);
    case SQLITE_TEXT: return QVariant(QString::fromUtf8(m_arena.data() + c.offset, c.size));
    case SQLITE_BLOB: return QVariant(QByteArray(m_arena.data() + c.offset, c.size));
    default: return QVariant();
    }
}

QVariant GridSource::value(int row, const QString& column) const
{
    return value(row, columnIndex(column));
}

void GridSource::setCurrentRow(int row)
{
    m_current = (row >= 0 && row < m_rowCount) ? row : -1;
}

QVariant GridSource::field(const QString& name) const
{
    return value(m_current, name);
}

QString GridSource::fieldText(const QString& name) const
{
    return displayText(field(name));
}

} // namespace data
