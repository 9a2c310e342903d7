#pragma once
// RowSet: the rows a report prints, read by column name in any letter case.
//
// The rows are held in memory after the statement that produced them has finished, so a
// report never keeps a statement open while the clerk pages through it. They are kept
// compact, because a district's class report card runs to a million lines: one 8-byte cell
// and one type byte per value, texts in one arena as UTF-8 (as the engine hands them over,
// each followed by a NUL), and a text equal to the one above it in its column (a student's
// name on each of the student's lines) stored once. Values become QVariants or QStrings
// only when a cell is read.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <functional>
#include <vector>

namespace data {
class GridSource;
class Statement;
}  // namespace data

namespace reports::engine {

class RowSet {
public:
    enum class Type : std::uint8_t { Null, Integer, Real, Text, Bytes };

    RowSet() = default;
    RowSet(QStringList columns, QVector<QVector<QVariant>> rows);
    explicit RowSet(QStringList columns);
    // A copy of the rows of a grid source as they are now.
    static RowSet fromGridSource(const data::GridSource& source);
    // Every remaining row of a statement, which is finished afterwards. Throws what the
    // statement throws (data::StoreError).
    static RowSet fromStatement(data::Statement& statement);
    // The same, told the number of rows read every few thousand rows; when it returns false
    // the reading stops there (the set then holds the rows read so far).
    static RowSet fromStatement(data::Statement& statement, const std::function<bool(int rows)>& progress);
    // The next rows of a statement, at most `rows` of them; the statement goes on from there
    // at the next call (a set of fewer rows, or none: it has ended).
    static RowSet nextRows(data::Statement& statement, int rows);

    int size() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }
    const QStringList& columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    // -1 when no column has that name (letter case ignored).
    int columnIndex(const QString& name) const;

    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& column) const;
    // The stored kind of a cell; Null outside the rows.
    Type type(int row, int column) const;
    // A cell as the report prints it (the same text as data::displayText of value()).
    QString text(int row, int column) const;
    // A number cell's value, or a text that reads as a number; *ok false otherwise.
    double number(int row, int column, bool* ok) const;
    // Whether two rows hold the same value in a column (texts compared exactly).
    bool sameValue(int rowA, int rowB, int column) const;
    // A text or bytes cell as stored: UTF-8 followed by a NUL, valid while the set lives;
    // nullptr for other cells.
    const char* utf8(int row, int column, qsizetype* size = nullptr) const;

    void append(const QVector<QVariant>& row);
    void reserve(int rows);
    // Bytes held by the cells and the text arena.
    std::size_t memoryBytes() const;

private:
    struct Cell {
        union {
            qint64 integer;
            double real;
            struct {
                std::uint32_t offset;  // in bytes of the arena
                std::uint32_t length;  // the NUL that follows not counted
            } span;
        };
    };

    std::size_t at(int row, int column) const { return std::size_t(row) * m_columns.size() + column; }
    bool valid(int row, int column) const
    {
        return row >= 0 && row < m_rowCount && column >= 0 && column < m_columns.size();
    }
    void appendCell(const QVariant& value);
    void appendNull();
    void appendInteger(qint64 value);
    void appendReal(double value);
    void appendText(const char* data, std::size_t length, Type type);
    void readRows(data::Statement& statement, const std::function<bool(int rows)>& progress = {}, int most = -1);
    const char* textData(const Cell& cell) const { return m_arena.data() + cell.span.offset; }

    QStringList m_columns;
    std::vector<Cell> m_cells;
    std::vector<Type> m_types;
    std::vector<char> m_arena;
    int m_rowCount = 0;
};

}  // namespace reports::engine
