#include "reports/engine/row_set.h"

#include "data_access/grid_source.h"
#include "data_access/statement.h"
#include "data_access/typed_value.h"

#include <cmath>
#include <cstring>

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

RowSet RowSet::fromStatement(data::Statement& statement)
{
    QStringList columns;
    const int columnCount = statement.columnCount();
    for (int i = 0; i < columnCount; ++i) columns << statement.columnName(i);
    RowSet set(std::move(columns));
    while (statement.next()) {
        for (int c = 0; c < columnCount; ++c) set.appendCell(statement.value(c));
        ++set.m_rowCount;
    }
    set.m_cells.shrink_to_fit();
    set.m_types.shrink_to_fit();
    set.m_arena.shrink_to_fit();
    return set;
}

int RowSet::columnIndex(const QString& name) const
{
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
    for (int c = 0; c < m_columns.size(); ++c) appendCell(c < row.size() ? row.at(c) : QVariant());
    ++m_rowCount;
}

void RowSet::appendCell(const QVariant& value)
{
    Cell cell{};
    if (!value.isValid() || value.isNull()) {
        m_cells.push_back(cell);
        m_types.push_back(Type::Null);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        cell.integer = value.toLongLong();
        m_cells.push_back(cell);
        m_types.push_back(Type::Integer);
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        cell.real = value.toDouble();
        m_cells.push_back(cell);
        m_types.push_back(Type::Real);
        return;
    case QMetaType::QByteArray: {
        // Kept whole, two bytes to a code unit (a last odd byte padded), for value().
        const QByteArray bytes = value.toByteArray();
        std::vector<char16_t> units((bytes.size() + 1) / 2 + 1, 0);
        std::memcpy(units.data(), bytes.constData(), std::size_t(bytes.size()));
        units.back() = char16_t(bytes.size() % 2);
        appendText(units.data(), units.size(), Type::Bytes);
        return;
    }
    default: {
        const QString text = value.toString();
        appendText(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()), Type::Text);
        return;
    }
    }
}

void RowSet::appendText(const char16_t* data, std::size_t length, Type type)
{
    Cell cell{};
    cell.span.length = std::uint32_t(length);
    // The same text as in the row above, in this column: share it.
    const std::size_t columns = std::size_t(m_columns.size());
    const std::size_t index = m_cells.size();
    if (index >= columns && m_types[index - columns] == type) {
        const Cell& above = m_cells[index - columns];
        if (above.span.length == length
            && std::memcmp(textData(above), data, length * sizeof(char16_t)) == 0) {
            m_cells.push_back(above);
            m_types.push_back(type);
            return;
        }
    }
    cell.span.offset = std::uint32_t(m_arena.size());
    m_arena.insert(m_arena.end(), data, data + length);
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
    case Type::Text:
        return QVariant(QString(reinterpret_cast<const QChar*>(textData(cell)), qsizetype(cell.span.length)));
    case Type::Bytes: {
        const std::size_t units = cell.span.length - 1;
        const std::size_t bytes = units * 2 - (textData(cell)[units] ? 1 : 0);
        return QVariant(QByteArray(reinterpret_cast<const char*>(textData(cell)), qsizetype(bytes)));
    }
    }
    return {};
}

QVariant RowSet::value(int row, const QString& column) const
{
    return value(row, columnIndex(column));
}

QString RowSet::text(int row, int column) const
{
    if (!valid(row, column)) return {};
    const Cell& cell = m_cells[at(row, column)];
    switch (m_types[at(row, column)]) {
    case Type::Text:
        return QString(reinterpret_cast<const QChar*>(textData(cell)), qsizetype(cell.span.length));
    case Type::Integer: return QString::number(cell.integer);
    case Type::Real: return data::displayText(QVariant(cell.real));
    case Type::Null:
    case Type::Bytes: break;
    }
    return {};
}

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

bool RowSet::sameValue(int rowA, int rowB, int column) const
{
    if (!valid(rowA, column) || !valid(rowB, column)) return false;
    const Type ta = m_types[at(rowA, column)], tb = m_types[at(rowB, column)];
    const Cell& a = m_cells[at(rowA, column)];
    const Cell& b = m_cells[at(rowB, column)];
    if (ta == Type::Null || tb == Type::Null) return ta == tb;
    if (ta == Type::Integer && tb == Type::Integer) return a.integer == b.integer;
    if ((ta == Type::Integer || ta == Type::Real) && (tb == Type::Integer || tb == Type::Real))
        return (ta == Type::Real ? a.real : double(a.integer)) == (tb == Type::Real ? b.real : double(b.integer));
    if (ta != tb) return false;
    return a.span.length == b.span.length
           && (a.span.offset == b.span.offset
               || std::memcmp(textData(a), textData(b), a.span.length * sizeof(char16_t)) == 0);
}

std::size_t RowSet::memoryBytes() const
{
    return m_cells.capacity() * sizeof(Cell) + m_types.capacity() + m_arena.capacity() * sizeof(char16_t);
}

} // namespace reports::engine
