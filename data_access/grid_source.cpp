#include "data_access/grid_source.h"

#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/typed_value.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace data {

namespace {

bool isPlainName(const QString& source)
{
    static const QRegularExpression name(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*\\s*$"));
    return name.match(source).hasMatch();
}

// Cell tags: the type in the low three bits; a text or bytes length below 31 in the high
// five (31: a varint length follows).
enum Tag : unsigned char { TagNull = 0, TagInteger = 1, TagReal = 2, TagText = 3, TagBlob = 4 };
constexpr unsigned kInlineLength = 31;

void putVarint(std::vector<char>& out, quint64 v)
{
    while (v >= 0x80) {
        out.push_back(char(v | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}

quint64 getVarint(const char*& p)
{
    quint64 v = 0;
    int shift = 0;
    for (;;) {
        const unsigned char b = static_cast<unsigned char>(*p++);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80)) return v;
        shift += 7;
    }
}

void putCell(std::vector<char>& out, const Cell& c)
{
    switch (c.type) {
    case CellType::Null: out.push_back(char(TagNull)); break;
    case CellType::Integer: {
        out.push_back(char(TagInteger));
        const quint64 zigzag = (quint64(c.integer) << 1) ^ quint64(c.integer >> 63);
        putVarint(out, zigzag);
        break;
    }
    case CellType::Real: {
        out.push_back(char(TagReal));
        char bytes[sizeof(double)];
        std::memcpy(bytes, &c.real, sizeof bytes);
        out.insert(out.end(), bytes, bytes + sizeof bytes);
        break;
    }
    case CellType::Text:
    case CellType::Blob: {
        const unsigned tag = c.type == CellType::Text ? TagText : TagBlob;
        const quint64 size = quint64(c.size);
        if (size < kInlineLength) {
            out.push_back(char(tag | (size << 3)));
        } else {
            out.push_back(char(tag | (kInlineLength << 3)));
            putVarint(out, size);
        }
        out.insert(out.end(), c.data, c.data + c.size);
        break;
    }
    }
}

// Reads the cell at p and moves p past it.
Cell getCell(const char*& p)
{
    const unsigned char tag = static_cast<unsigned char>(*p++);
    Cell c;
    switch (tag & 7) {
    case TagInteger: {
        const quint64 zigzag = getVarint(p);
        c.type = CellType::Integer;
        c.integer = qint64(zigzag >> 1) ^ -qint64(zigzag & 1);
        break;
    }
    case TagReal:
        c.type = CellType::Real;
        std::memcpy(&c.real, p, sizeof(double));
        p += sizeof(double);
        break;
    case TagText:
    case TagBlob: {
        c.type = (tag & 7) == TagText ? CellType::Text : CellType::Blob;
        const unsigned inlineSize = tag >> 3;
        c.size = qsizetype(inlineSize < kInlineLength ? inlineSize : getVarint(p));
        c.data = p;
        p += c.size;
        break;
    }
    default: break;
    }
    return c;
}

int digitCount(quint64 v)
{
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// How many characters a cell shows (as Cell::text writes it), worked out from what is stored.
int shownLength(const Cell& c)
{
    switch (c.type) {
    case CellType::Integer:
        return digitCount(c.integer < 0 ? 0 - quint64(c.integer) : quint64(c.integer)) + (c.integer < 0);
    case CellType::Real: {
        double a = std::fabs(c.real);
        // Written with an exponent (or as inf, nan): rare enough to write out.
        if (!std::isfinite(a) || a >= 1e15 || (a != 0 && a < 1e-4)) return int(decimalText(c.real).size());
        int n = digitCount(quint64(a)) + (c.real < 0);
        // The shortest decimals that give the value back; a fraction of a few digits at most
        // in what a school stores.
        int decimals = 0;
        while (decimals < 15 && std::fabs(a - std::round(a)) > 1e-9 * std::max(1.0, a)) {
            a *= 10;
            ++decimals;
        }
        return decimals ? n + 1 + decimals : n;
    }
    case CellType::Text: {
        // Characters: every byte but the UTF-8 continuation bytes (10xxxxxx), counted eight
        // bytes at a time.
        const char* p = c.data;
        qsizetype i = 0;
        qsizetype continuation = 0;
        for (; i + 8 <= c.size; i += 8) {
            quint64 w;
            std::memcpy(&w, p + i, sizeof w);
            // One bit a continuation byte, summed by a multiply (no population count needed).
            const quint64 marks = (w & ~(w << 1) & Q_UINT64_C(0x8080808080808080)) >> 7;
            continuation += qsizetype((marks * Q_UINT64_C(0x0101010101010101)) >> 56);
        }
        for (; i < c.size; ++i) continuation += (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
        return int(c.size - continuation);
    }
    default: return 0;
    }
}

// A plain name goes in as written, so that every engine matches it in any letter case;
// anything else is quoted whole.
QString sqlName(const QString& identifier)
{
    return isPlainName(identifier) ? identifier.trimmed() : quotedName(identifier);
}

}  // namespace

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
    std::vector<qint64> rowStart;
    std::vector<char> arena;
    QStringList columns;
    int rows = 0;
    // A failure leaves the earlier rows as they were.
    {
        Statement q(sql, m_params);
        const int n = q.columnCount();
        for (int i = 0; i < n; ++i) columns << q.columnName(i);
        // The last run's size is the best guess for this one.
        rowStart.reserve(m_rowStart.size() + 16);
        arena.reserve(m_arena.size() + 4096);
        std::vector<Cell> row(static_cast<size_t>(n));
        while (q.next()) {
            q.cells(row.data());
            rowStart.push_back(qint64(arena.size()));
            for (const Cell& c : row) putCell(arena, c);
            ++rows;
        }
    }
    m_columns = columns;
    m_rowStart = std::move(rowStart);
    m_arena = std::move(arena);
    m_rowCount = rows;
    m_current = rows == 0 ? -1 : 0;
    // Unique across sources, so that a new source never passes for an earlier one.
    static std::atomic<quint64> refreshes {0};
    m_generation = ++refreshes;
    emit refreshed();
}

int GridSource::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const char* GridSource::cellAt(int row, int column) const
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_columns.size()) return nullptr;
    const char* p = m_arena.data() + m_rowStart[size_t(row)];
    for (int i = 0; i < column; ++i) getCell(p);
    return p;
}

QVariant GridSource::value(int row, int column) const
{
    const char* p = cellAt(row, column);
    return p ? getCell(p).toVariant() : QVariant();
}

QString GridSource::text(int row, int column) const
{
    const char* p = cellAt(row, column);
    if (!p) return QString();
    const Cell c = getCell(p);
    return c.type == CellType::Blob ? QString() : c.text();
}

std::vector<std::vector<int>> GridSource::longestRows(const QList<int>& columns, int count) const
{
    struct Candidate {
        int length;
        int row;
    };
    const int wanted = std::max(count, 0);
    std::vector<std::vector<Candidate>> best(size_t(columns.size()));
    int last = -1;
    for (int c : columns)
        if (c < m_columns.size()) last = std::max(last, c);
    if (wanted > 0 && last >= 0) {
        std::vector<int> lengths(size_t(last) + 1);
        for (int row = 0; row < m_rowCount; ++row) {
            const char* p = m_arena.data() + m_rowStart[size_t(row)];
            for (int i = 0; i <= last; ++i) lengths[size_t(i)] = shownLength(getCell(p));
            for (size_t k = 0; k < best.size(); ++k) {
                const int c = columns[qsizetype(k)];
                if (c < 0 || c > last) continue;
                const int length = lengths[size_t(c)];
                std::vector<Candidate>& kept = best[k];
                // Kept longest first; an equal length does not displace an earlier row.
                if (length == 0 || (int(kept.size()) == wanted && kept.back().length >= length)) continue;
                auto at = std::upper_bound(kept.begin(), kept.end(), length,
                                           [](int l, const Candidate& k) { return l > k.length; });
                kept.insert(at, Candidate {length, row});
                if (int(kept.size()) > wanted) kept.pop_back();
            }
        }
    }
    std::vector<std::vector<int>> rows(best.size());
    for (size_t k = 0; k < best.size(); ++k)
        for (const Candidate& c : best[k]) rows[k].push_back(c.row);
    return rows;
}

QVariant GridSource::value(int row, const QString& column) const { return value(row, columnIndex(column)); }

void GridSource::setCurrentRow(int row) { m_current = (row >= 0 && row < m_rowCount) ? row : -1; }

QVariant GridSource::field(const QString& name) const { return value(m_current, name); }

QString GridSource::fieldText(const QString& name) const { return displayText(field(name)); }

}  // namespace data
