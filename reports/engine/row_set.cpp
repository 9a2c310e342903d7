/*
 * Holds a table of mixed values in flat, row-major storage and reads it back by row and column.
 * The loaders, whether fed by a grid source, a statement or ready-made rows, end in the same few
 * append functions, which push one cell and one type byte together. The row count goes up only
 * after a row's last cell is in, and the readers check their indexes against it. A cell is a union
 * with no tag of its own, so a reader looks at the type byte before choosing a member.
 */
#include "reports/engine/row_set.h"

#include "data_access/grid_source.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/typed_value.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace reports::engine {

RowSet::RowSet(QStringList columns) : m_columns(std::move(columns)) {}

RowSet::RowSet(QStringList columns, QVector<QVector<QVariant>> rows) : m_columns(std::move(columns))
{
    reserve(int(rows.size()));
    for (const QVector<QVariant>& row : rows) append(row);
}

RowSet RowSet::fromGridSource(const data::GridSource& source)
{
    RowSet set(source.columns());
    const int columnCount = set.columnCount();
    set.reserve(source.recordCount());
    for (int r = 0; r < source.recordCount(); ++r) {
        for (int c = 0; c < columnCount; ++c) set.appendCell(source.value(r, c));
        ++set.m_rowCount;
    }
    return set;
}

RowSet RowSet::fromStatement(data::Statement& statement) { return fromStatement(statement, {}); }

RowSet RowSet::fromStatement(data::Statement& statement, const std::function<bool(int rows)>& progress)
{
    QStringList columns;
    const int columnCount = statement.columnCount();
    for (int i = 0; i < columnCount; ++i) columns << statement.columnName(i);
    RowSet set(std::move(columns));
    set.readRows(statement, progress);
    // The number of rows isn't known before the statement ends, so the vectors grew as they went;
    // this asks for the spare capacity back.
    set.m_cells.shrink_to_fit();
    set.m_types.shrink_to_fit();
    set.m_arena.shrink_to_fit();
    return set;
}

// A negative count sets no limit, as in readRows, and zero returns an empty set without stepping
// the statement.
RowSet RowSet::nextRows(data::Statement& statement, int rows)
{
    QStringList columns;
    const int columnCount = statement.columnCount();
    for (int i = 0; i < columnCount; ++i) columns << statement.columnName(i);
    RowSet set(std::move(columns));
    set.reserve(rows);
    set.readRows(statement, {}, rows);
    return set;
}

// The statement's cells as the engine holds them: texts copied as UTF-8, no conversion.
void RowSet::readRows(data::Statement& statement, const std::function<bool(int rows)>& progress, int most)
{
    const int columnCount = int(m_columns.size());
    std::vector<data::Cell> row(static_cast<std::size_t>(columnCount));
    // The limit is tested before next(), so a full set doesn't step the statement and the
    // following row is still there for the next call.
    while ((most < 0 || m_rowCount < most) && statement.next()) {
        statement.cells(row.data());
        for (const data::Cell& cell : row) {
            switch (cell.type) {
            case data::CellType::Null: appendNull(); break;
            case data::CellType::Integer: appendInteger(cell.integer); break;
            case data::CellType::Real: appendReal(cell.real); break;
            case data::CellType::Text: appendText(cell.data, std::size_t(cell.size), Type::Text); break;
            case data::CellType::Blob: appendText(cell.data, std::size_t(cell.size), Type::Bytes); break;
            }
        }
        ++m_rowCount;
        // The mask is zero at multiples of 16384, so progress hears of rows 16384, 32768 and so
        // on, and a shorter result never calls it. The row just read is already counted when
        // reading stops here.
        if (progress && (m_rowCount & 0x3FFF) == 0 && !progress(m_rowCount)) return;
    }
}

int RowSet::columnIndex(const QString& name) const
{
    // When two columns share a name, the first one wins.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void RowSet::reserve(int rows)
{
    const std::size_t cells = std::size_t(std::max(rows, 0)) * m_columns.size();
    m_cells.reserve(cells);
    m_types.reserve(cells);
}

void RowSet::append(const QVector<QVariant>& row)
{
    // A short row is filled up with nulls and values past the last column are dropped: with 3
    // columns, a row of 2 gets one null. Each row must take exactly one cell per column, because
    // at() finds a cell by multiplication alone.
    for (int c = 0; c < m_columns.size(); ++c) appendCell(c < row.size() ? row.at(c) : QVariant());
    ++m_rowCount;
}

void RowSet::appendNull()
{
    m_cells.push_back(Cell {});
    m_types.push_back(Type::Null);
}

void RowSet::appendInteger(qint64 value)
{
    Cell cell {};
    cell.integer = value;
    m_cells.push_back(cell);
    m_types.push_back(Type::Integer);
}

void RowSet::appendReal(double value)
{
    Cell cell {};
    cell.real = value;
    m_cells.push_back(cell);
    m_types.push_back(Type::Real);
}

void RowSet::appendCell(const QVariant& value)
{
    switch (data::storageOf(value)) {
    case data::Storage::Null: return appendNull();
    case data::Storage::Integer: return appendInteger(value.toLongLong());
    case data::Storage::Real: return appendReal(value.toDouble());
    case data::Storage::Bytes: {
        const QByteArray bytes = value.toByteArray();
        return appendText(bytes.constData(), std::size_t(bytes.size()), Type::Bytes);
    }
    case data::Storage::Text: break;
    }
    const QByteArray text = value.toString().toUtf8();
    appendText(text.constData(), std::size_t(text.size()), Type::Text);
}

void RowSet::appendText(const char* data, std::size_t length, Type type)
{
    // The same text as in the row above, in this column: share it.
    const std::size_t columns = std::size_t(m_columns.size());
    const std::size_t index = m_cells.size();
    // The cell above lies one row's width back: with 3 columns, index 7 (row 2, column 1) looks at
    // index 4. The type must match before the span is read, since a number's cell holds no offset
    // or length. Copying that cell shares its offset, so a run of equal texts uses the arena once,
    // while A, B, A stores A twice.
    if (index >= columns && m_types[index - columns] == type) {
        const Cell& above = m_cells[index - columns];
        if (above.span.length == length && std::memcmp(textData(above), data, length) == 0) {
            m_cells.push_back(above);
            m_types.push_back(type);
            return;
        }
    }
    // Offsets and lengths are 32-bit, so the arena, closing NUL included, must stay within that
    // range. Testing before anything is pushed keeps cells and types the same length when this
    // throws.
    if (m_arena.size() + length + 1 > std::numeric_limits<std::uint32_t>::max())
        throw data::StoreError(
            data::StoreError::Kind::Refused,
            QStringLiteral("ردیف‌های گزارش بیش از آن است که در حافظه جا شود."));
    Cell cell {};
    cell.span.offset = std::uint32_t(m_arena.size());
    cell.span.length = std::uint32_t(length);
    m_arena.insert(m_arena.end(), data, data + length);
    m_arena.push_back('\0');
    m_cells.push_back(cell);
    m_types.push_back(type);
}

RowSet::Type RowSet::type(int row, int column) const
{
    return valid(row, column) ? m_types[at(row, column)] : Type::Null;
}

QVariant RowSet::value(int row, int column) const
{
    if (!valid(row, column)) return {};
    const Cell& cell = m_cells[at(row, column)];
    switch (m_types[at(row, column)]) {
    case Type::Null: return {};
    case Type::Integer: return QVariant(cell.integer);
    case Type::Real: return QVariant(cell.real);
    case Type::Text: return QVariant(QString::fromUtf8(textData(cell), qsizetype(cell.span.length)));
    case Type::Bytes: return QVariant(QByteArray(textData(cell), qsizetype(cell.span.length)));
    }
    return {};
}

// An unknown name becomes column -1, which fails the range check and gives an invalid QVariant.
QVariant RowSet::value(int row, const QString& column) const { return value(row, columnIndex(column)); }

QString RowSet::text(int row, int column) const
{
    if (!valid(row, column)) return {};
    const Cell& cell = m_cells[at(row, column)];
    switch (m_types[at(row, column)]) {
    case Type::Text: return QString::fromUtf8(textData(cell), qsizetype(cell.span.length));
    case Type::Integer: return QString::number(cell.integer);
    case Type::Real: return data::decimalText(cell.real);
    case Type::Null:
    case Type::Bytes: break;
    }
    return {};
}

// The flag is written unconditionally, so ok must not be null. Integers beyond 2^53 may be rounded
// in the conversion to double.
double RowSet::number(int row, int column, bool* ok) const
{
    *ok = false;
    if (!valid(row, column)) return 0;
    const Cell& cell = m_cells[at(row, column)];
    switch (m_types[at(row, column)]) {
    case Type::Integer: *ok = true; return double(cell.integer);
    case Type::Real: *ok = true; return cell.real;
    case Type::Text: return text(row, column).trimmed().toDouble(ok);
    case Type::Null:
    case Type::Bytes: break;
    }
    return 0;
}

// Two nulls count as equal, but a row or column out of range never matches. An integer 3 equals a
// real 3.0, yet not the text "3".
bool RowSet::sameValue(int rowA, int rowB, int column) const
{
    if (!valid(rowA, column) || !valid(rowB, column)) return false;
    const Type ta = m_types[at(rowA, column)], tb = m_types[at(rowB, column)];
    const Cell& a = m_cells[at(rowA, column)];
    const Cell& b = m_cells[at(rowB, column)];
    if (ta == Type::Null || tb == Type::Null) return ta == tb;
    // Compared as integers because large neighbours such as 9007199254740992 and 9007199254740993
    // become the same double.
    if (ta == Type::Integer && tb == Type::Integer) return a.integer == b.integer;
    if ((ta == Type::Integer || ta == Type::Real) && (tb == Type::Integer || tb == Type::Real))
        return (ta == Type::Real ? a.real : double(a.integer)) == (tb == Type::Real ? b.real : double(b.integer));
    if (ta != tb) return false;
    // Texts shared by appendText have the same offset, which settles the comparison without
    // reading the bytes.
    return a.span.length == b.span.length
        && (a.span.offset == b.span.offset || std::memcmp(textData(a), textData(b), a.span.length) == 0);
}

// The pointer leads into the arena, which may move when another text is appended, so take it once
// the rows are loaded. When nullptr is returned, size is left as it was.
const char* RowSet::utf8(int row, int column, qsizetype* size) const
{
    const Type t = type(row, column);
    if (t != Type::Text && t != Type::Bytes) return nullptr;
    const Cell& cell = m_cells[at(row, column)];
    if (size) *size = qsizetype(cell.span.length);
    return textData(cell);
}

std::size_t RowSet::memoryBytes() const
{
    // Counts capacity, so reserved but unused room is included; the column names are not.
    return m_cells.capacity() * sizeof(Cell) + m_types.capacity() + m_arena.capacity();
}

}  // namespace reports::engine
