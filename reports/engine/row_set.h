#pragma once
// RowSet: the rows a report prints, read by column name in any letter case.
//
// The rows are held in memory after the statement that produced them has finished, so a
// report never keeps a statement open while the clerk pages through it.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace data { class GridSource; }

namespace reports::engine {

class RowSet {
public:
    RowSet() = default;
    RowSet(QStringList columns, QVector<QVector<QVariant>> rows);
    // A copy of the rows of a grid source as they are now.
    static RowSet fromGridSource(const data::GridSource& source);

    int size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const QStringList& columns() const { return m_columns; }
    // -1 when no column has that name (letter case ignored).
    int columnIndex(const QString& name) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& column) const;

    void append(QVector<QVariant> row) { m_rows.append(std::move(row)); }
    void reserve(int rows) { m_rows.reserve(rows); }

private:
    QStringList m_columns;
    QVector<QVector<QVariant>> m_rows;
};

} // namespace reports::engine
