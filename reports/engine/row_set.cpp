#include "reports/engine/row_set.h"

#include "data_access/grid_source.h"

namespace reports::engine {

RowSet::RowSet(QStringList columns, QVector<QVector<QVariant>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
{
}

RowSet RowSet::fromGridSource(const data::GridSource& source)
{
    RowSet set;
    set.m_columns = source.columns();
    const int columnCount = set.m_columns.size();
    set.m_rows.reserve(source.recordCount());
    for (int r = 0; r < source.recordCount(); ++r) {
        QVector<QVariant> row;
        row.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c) row.append(source.value(r, c));
        set.m_rows.append(std::move(row));
    }
    return set;
}

int RowSet::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant RowSet::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size()) return {};
    const QVector<QVariant>& r = m_rows.at(row);
    if (column < 0 || column >= r.size()) return {};
    return r.at(column);
}

QVariant RowSet::value(int row, const QString& column) const
{
    return value(row, columnIndex(column));
}

} // namespace reports::engine
