#include "data_access/grid_source.h"

#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/typed_value.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace data {

namespace {

bool isPlainName(const QString& source)
{
    static const QRegularExpression name(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*\\s*$"));
    return name.match(source).hasMatch();
}

// A plain name goes in as written, so that every engine matches it in any letter case;
// anything else is quoted whole.
QString sqlName(const QString& identifier)
{
    if (isPlainName(identifier)) return identifier.trimmed();
    QString q = identifier;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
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
    const bool table = isPlainName(m_source);
    const QString from = table ? sqlName(m_source) : QStringLiteral("(%1) AS source").arg(m_source);
    // A table's rows come in its natural order on every engine (the file's is the order of
    // adding; a server has none of its own unless asked).
    QString order;
    if (table) {
        const QString natural = Database::shared().tableInfo(m_source.trimmed()).order;
        if (!natural.isEmpty()) order = QStringLiteral(" ORDER BY ") + natural;
    }
    if (m_required.isEmpty()) {
        if (table) return QStringLiteral("SELECT * FROM %1%2").arg(from, order);
        return m_source;
    }
    QStringList cols;
    for (const QString& f : m_required) cols << sqlName(f);
    return QStringLiteral("SELECT %1 FROM %2%3").arg(cols.join(','), from, table ? order : QString());
}

void GridSource::refresh()
{
    if (m_source.trimmed().isEmpty()) return;
    const QString sql = statement();
    std::vector<Stored> cells;
    std::vector<char> arena;
    QStringList columns;
    int rows = 0;
    // A failure leaves the earlier rows as they were.
    {
        Statement q(sql, m_params);
        const int n = q.columnCount();
        for (int i = 0; i < n; ++i) columns << q.columnName(i);
        // The last run's size is the best guess for this one.
        cells.reserve(m_cells.size() + size_t(n) * 16);
        arena.reserve(m_arena.size() + 4096);
        std::vector<Cell> row(static_cast<size_t>(n));
        while (q.next()) {
            q.cells(row.data());
            for (int i = 0; i < n; ++i) {
                const Cell& v = row[size_t(i)];
                Stored c;
                c.integer = 0;
                c.size = 0;
                c.type = v.type;
                if (v.type == CellType::Integer) {
                    c.integer = v.integer;
                } else if (v.type == CellType::Real) {
                    c.real = v.real;
                } else if (v.type == CellType::Text || v.type == CellType::Blob) {
                    c.size = qint32(v.size);
                    c.offset = qint64(arena.size());
                    arena.insert(arena.end(), v.data, v.data + v.size);
                }
                cells.push_back(c);
            }
            ++rows;
        }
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
    const Stored& c = m_cells[qsizetype(row) * m_columns.size() + column];
    switch (c.type) {
    case CellType::Integer: return QVariant(c.integer);
    case CellType::Real: return QVariant(c.real);
    case CellType::Text: return QVariant(QString::fromUtf8(m_arena.data() + c.offset, c.size));
    case CellType::Blob: return QVariant(QByteArray(m_arena.data() + c.offset, c.size));
    case CellType::Null: break;
    }
    return QVariant();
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
