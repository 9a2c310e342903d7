#include "data_access/grid_source.h"

#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/typed_value.h"

#include "data_access/sqlite_engine.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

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

constexpr size_t kBlockBytes = size_t(4) << 20;
constexpr int kBlockShift = 40;
constexpr quint64 kPlaceMask = (quint64(1) << kBlockShift) - 1;
// How many of each column's longest cells are kept while reading (a grid asks for fewer).
constexpr int kLongestKept = 16;
// Below this many row numbers a table is read through the shared connection alone.
constexpr qint64 kSideBySideRows = 50000;
constexpr int kMostReaders = 4;

using Ranked = std::pair<int, int>;  // (shown length, row)

// Longest first; among equals the earlier row first.
bool ranksBefore(const Ranked& a, const Ranked& b)
{
    return a.first > b.first || (a.first == b.first && a.second < b.second);
}

void consider(std::vector<Ranked>& kept, Ranked candidate, int depth)
{
    if (candidate.first == 0 || depth <= 0) return;
    if (int(kept.size()) >= depth && !ranksBefore(candidate, kept.back())) return;
    kept.insert(std::upper_bound(kept.begin(), kept.end(), candidate, ranksBefore), candidate);
    if (int(kept.size()) > depth) kept.pop_back();
}

// Rows written into blocks as they are read, their longest cells picked out on the way.
struct RowWriter {
    std::vector<std::vector<char>> blocks;
    std::vector<quint64> rowStart;
    std::vector<std::vector<Ranked>> longest;
    std::vector<char> scratch;

    void encode(const Cell* row, int n)
    {
        scratch.clear();
        for (int i = 0; i < n; ++i) putCell(scratch, row[i]);
    }

    // Places the encoded row (scratch) after the last one in the blocks; returns its start.
    static quint64 place(std::vector<std::vector<char>>& blocks, const std::vector<char>& row)
    {
        if (blocks.empty() || blocks.back().size() + row.size() > blocks.back().capacity()) {
            blocks.emplace_back();
            blocks.back().reserve(std::max(kBlockBytes, row.size()));
        }
        std::vector<char>& b = blocks.back();
        const quint64 start = (quint64(blocks.size() - 1) << kBlockShift) | quint64(b.size());
        b.insert(b.end(), row.begin(), row.end());
        return start;
    }

    void add(const Cell* row, int n)
    {
        encode(row, n);
        rowStart.push_back(place(blocks, scratch));
        if (longest.size() != size_t(n)) longest.resize(size_t(n));
        const int index = int(rowStart.size()) - 1;
        for (int i = 0; i < n; ++i) consider(longest[size_t(i)], {shownLength(row[i]), index}, kLongestKept);
    }
};

// Reads every row of a statement; returns the column names.
QStringList readAll(PreparedStatement& q, RowWriter& out)
{
    const int n = q.columnCount();
    QStringList columns;
    for (int i = 0; i < n; ++i) columns << q.columnName(i);
    std::vector<Cell> row(static_cast<size_t>(n));
    while (q.step()) {
        q.cells(row.data());
        out.add(row.data(), n);
    }
    return columns;
}

// "select * from NAME": the whole table, as its plain name reads it.
QString tableOfWholeRead(const QString& source)
{
    if (isPlainName(source)) return source.trimmed();
    static const QRegularExpression whole(QStringLiteral("^\\s*select\\s*\\*\\s*from\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = whole.match(source);
    return m.hasMatch() ? m.captured(1) : QString();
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

namespace {

// Whether name is a table of the file with row numbers (not a view, not on a server).
bool isFileTable(const QString& name)
{
    if (name.isEmpty() || Database::onServer()) return false;
    Statement q(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"), {name});
    return q.next() && Database::shared().tableInfo(name).order == QLatin1String("rowid");
}

}  // namespace

QString GridSource::wholeTable() const
{
    // Read in row order either way: as a plain name by its natural order, as a query by the
    // engine's scan of the table.
    const QString table = m_params.isEmpty() ? tableOfWholeRead(m_source) : QString();
    return isFileTable(table) ? table : QString();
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

WriteStamp GridSource::writeStamp() { return Database::shared().writeStamp(); }

namespace {

#ifndef _WIN32
// The leaves of the file's b-trees with these root pages handed to the system to read ahead,
// all at once: a list read from the disk (the first after a restart) otherwise waits for one
// page after the other, and the pages of a list registered student by student lie one by one
// between the photos' pages. The trees' inner pages are read here (a few dozen); a page that
// is no inner page of a b-tree ends the walk of its tree. The hints are only hints: a wrong
// one costs a read, never a wrong row.
void readAhead(const QByteArray& path, const QList<qint64>& roots, int pageSize, qint64 pageCount)
{
    if (pageSize < 512 || pageSize > 65536 || pageCount <= 0) return;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<unsigned char> page(size_t(pageSize), 0);
    auto offset = [pageSize](qint64 no) { return off_t(no - 1) * pageSize; };
    auto read = [&](qint64 no) { return ::pread(fd, page.data(), size_t(pageSize), offset(no)) == pageSize; };
    auto be = [&](size_t at, int bytes) {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | page[at + size_t(i)];
        return v;
    };
    auto hint = [&](qint64 no) { ::posix_fadvise(fd, offset(no), pageSize, POSIX_FADV_WILLNEED); };
    auto isLeaf = [&](qint64 no) {
        const unsigned char type = page[no == 1 ? 100 : 0];
        return type == 0x0a || type == 0x0d;
    };
    // A damaged file's pages may point anywhere, round and round: each page once a level,
    // and no more inner pages than a tree of every page of the file has.
    qint64 budget = std::max<qint64>(4096, pageCount / 64);
    for (qint64 root : roots) {
        std::vector<qint64> level {root};
        for (int depth = 0; depth < 16 && !level.empty(); ++depth) {
            for (qint64 no : level) hint(no);
            std::vector<qint64> children;
            for (qint64 no : level) {
                if (--budget < 0 || !read(no)) break;
                const size_t header = no == 1 ? 100 : 0;
                const unsigned char type = page[header];
                if (type != 0x02 && type != 0x05) break;  // an inner page of an index or a table
                const quint32 cells = be(header + 3, 2);
                if (header + 12 + 2 * size_t(cells) > size_t(pageSize)) break;
                for (quint32 i = 0; i < cells; ++i) {
                    const size_t cell = be(header + 12 + 2 * i, 2);
                    if (cell + 4 <= size_t(pageSize)) children.push_back(be(cell, 4));
                }
                children.push_back(be(header + 8, 4));
            }
            children.erase(std::remove_if(children.begin(), children.end(),
                                          [pageCount](qint64 c) { return c < 1 || c > pageCount; }),
                           children.end());
            std::sort(children.begin(), children.end());  // in the file's order, each once
            children.erase(std::unique(children.begin(), children.end()), children.end());
            if (children.empty() || !read(children.front())) break;
            if (isLeaf(children.front())) {
                for (qint64 no : children) hint(no);
                break;
            }
            level = std::move(children);
        }
    }
    ::close(fd);
}
#endif

// The whole table read by several read-only connections of the file side by side, each a
// range of row numbers in order, into `rows`. False (rows untouched) where that does not
// apply or any of them failed, or a commit came between: the caller reads alone then.
bool readSideBySide(const QString& table, const QStringList& fields, GridSource::Rows& rows)
{
    Connection& shared = Database::shared();
    // Inside a transaction of its own the shared connection sees rows nobody else does yet.
    if (!sqlite3_get_autocommit(Database::handle())) return false;
    qint64 low = 0, high = 0;
    // Each one step down the table's tree (both in one statement would read every row).
    for (const char* aggregate : {"min", "max"}) {
        Statement q(QStringLiteral("SELECT %1(rowid) FROM %2").arg(QLatin1String(aggregate), sqlName(table)));
        if (!q.next() || q.cell(0).type != CellType::Integer) return false;
        *(aggregate[1] == 'i' ? &low : &high) = q.cell(0).integer;
    }
    if (high - low < kSideBySideRows) return false;
    const int readers = std::min(kMostReaders, std::max(2, QThread::idealThreadCount() / 2));
    QStringList cols;
    for (const QString& f : fields) cols << sqlName(f);
    const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE ")
                               .arg(fields.isEmpty() ? QStringLiteral("*") : cols.join(','), sqlName(table));
    const QByteArray path = QFileInfo(Database::databasePath()).absoluteFilePath().toUtf8();
    const WriteStamp before = shared.writeStamp();

    struct Part {
        RowWriter writer;
        QStringList columns;
        bool ok = false;
    };
    std::vector<Part> parts(static_cast<size_t>(readers));
    std::vector<std::thread> threads;
#ifndef _WIN32
    try {
        // The trees the readers walk (the table's, or an index that holds the columns), for
        // the system to read ahead while they start.
        QList<qint64> roots;
        Statement plan(QStringLiteral("EXPLAIN ") + select + QStringLiteral("rowid >= ? ORDER BY rowid"), {low});
        while (plan.next())
            if (plan.cell(1).text() == QLatin1String("OpenRead") && plan.cell(4).integer == 0)
                roots << plan.cell(3).integer;
        Statement size(QStringLiteral("SELECT page_size, page_count FROM pragma_page_size, pragma_page_count"));
        if (!roots.isEmpty() && size.next()) {
            const int pageSize = int(size.cell(0).integer);
            const qint64 pageCount = size.cell(1).integer;
            threads.emplace_back([path, roots, pageSize, pageCount] { readAhead(path, roots, pageSize, pageCount); });
        }
    } catch (const StoreError&) {
        // Without the hints the readers read all the same.
    }
#endif
    const qint64 step = (high - low) / readers + 1;
    for (int i = 0; i < readers; ++i) {
        // The first range has no lower end and the last no upper one: every row falls in one.
        const qint64 from = low + step * i, to = low + step * (i + 1);
        QString where;
        QVariantList params;
        if (i > 0) {
            where = QStringLiteral("rowid >= ?");
            params << from;
        }
        if (i < readers - 1) {
            where += where.isEmpty() ? QStringLiteral("rowid < ?") : QStringLiteral(" AND rowid < ?");
            params << to;
        }
        const QString sql = select + where + QStringLiteral(" ORDER BY rowid");
        threads.emplace_back([&part = parts[size_t(i)], sql, params, path] {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
                != SQLITE_OK) {
                sqlite3_close_v2(db);
                return;
            }
            sqlite3_busy_timeout(db, 3000);
            try {
                std::unique_ptr<Connection> reader = sqliteConnection(db, true);
                std::unique_ptr<PreparedStatement> q = reader->prepare(sql, params);
                part.columns = readAll(*q, part.writer);
                part.ok = true;
            } catch (...) {
                part.ok = false;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (const Part& p : parts)
        if (!p.ok || p.columns != parts[0].columns) return false;
    if (shared.writeStamp() != before) return false;

    // One list in row order: each part's blocks after the earlier ones'.
    rows.columns = parts[0].columns;
    rows.stamp = before;
    size_t total = 0;
    for (const Part& p : parts) total += p.writer.rowStart.size();
    rows.rowStart.reserve(total);
    rows.longest.assign(size_t(rows.columns.size()), {});
    for (Part& p : parts) {
        const quint64 blockBase = quint64(rows.blocks.size()) << kBlockShift;
        const int rowBase = int(rows.rowStart.size());
        for (quint64 start : p.writer.rowStart) rows.rowStart.push_back(start + blockBase);
        for (auto& b : p.writer.blocks) rows.blocks.push_back(std::move(b));
        for (size_t c = 0; c < p.writer.longest.size() && c < rows.longest.size(); ++c)
            for (const Ranked& r : p.writer.longest[c])
                consider(rows.longest[c], {r.first, r.second + rowBase}, kLongestKept);
    }
    rows.longestDepth = kLongestKept;
    return true;
}

}  // namespace

void GridSource::refresh()
{
    if (m_source.trimmed().isEmpty()) return;
    auto rows = std::make_shared<Rows>();
    const QString table = wholeTable();
    // A failure leaves the earlier rows as they were.
    if (table.isEmpty() || !readSideBySide(table, m_required, *rows)) {
        *rows = Rows {};
        const QString sql = statement();
        rows->stamp = writeStamp();
        RowWriter writer;
        {
            Statement q(sql, m_params);
            const int n = q.columnCount();
            for (int i = 0; i < n; ++i) rows->columns << q.columnName(i);
            writer.longest.resize(size_t(n));
            std::vector<Cell> row(static_cast<size_t>(n));
            while (q.next()) {
                q.cells(row.data());
                writer.add(row.data(), n);
            }
        }
        rows->blocks = std::move(writer.blocks);
        rows->rowStart = std::move(writer.rowStart);
        rows->longest = std::move(writer.longest);
        rows->longestDepth = kLongestKept;
    }
    rows->table = table;
    rows->fields = m_required;
    if (!rows->table.isEmpty()) {
        const QStringList key = Database::shared().tableInfo(rows->table).rowKey;
        if (key.size() == 1)
            for (int i = 0; i < rows->columns.size(); ++i)
                if (rows->columns[i].compare(key[0], Qt::CaseInsensitive) == 0) rows->keyColumn = i;
    }
    show(std::move(rows));
}

void GridSource::show(KeptRows rows)
{
    m_rows = std::move(rows);
    m_current = recordCount() == 0 ? -1 : 0;
    // Unique across sources, so that a new source never passes for an earlier one.
    static std::atomic<quint64> refreshes {0};
    m_generation = ++refreshes;
    emit refreshed();
}

bool GridSource::showAgain(const KeptRows& kept, const QString& tableOrQuery, const QVariantList& changedKeys,
                           const WriteStamp& before)
{
    if (!kept || kept->table.isEmpty() || !kept->stamp.known) return false;
    if (tableOfWholeRead(tableOrQuery).compare(kept->table, Qt::CaseInsensitive) != 0 || kept->fields != m_required)
        return false;
    const WriteStamp now = writeStamp();
    if (changedKeys.isEmpty()) {
        if (kept->stamp != now) return false;
        m_source = tableOrQuery;
        m_params.clear();
        show(kept);
        return true;
    }
    // Only this program's own change since the rows were read, and nobody else's.
    if (kept->stamp != before || !now.known || now.connection != before.connection
        || now.othersVersion != before.othersVersion || kept->keyColumn < 0)
        return false;
    std::vector<qint64> keys;
    try {
        for (const QVariant& k : changedKeys)
            keys.push_back(k.typeId() == QMetaType::QString ? toKey(k.toString(), QString()) : k.toLongLong());
    } catch (const StoreError&) {
        return false;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    // The changed rows as they are stored now (none for a key no longer stored).
    QStringList cols, marks;
    for (const QString& c : kept->columns) cols << sqlName(c);
    QVariantList params;
    for (qint64 k : keys) {
        marks << QStringLiteral("?");
        params << k;
    }
    std::vector<std::vector<char>> fresh;
    std::vector<qint64> freshKeys;
    std::vector<std::vector<int>> freshLengths;
    {
        Statement q(QStringLiteral("SELECT %1 FROM %2 WHERE rowid IN (%3) ORDER BY rowid")
                        .arg(cols.join(','), sqlName(kept->table), marks.join(',')),
                    params);
        if (q.columnCount() != kept->columns.size()) return false;
        const int n = q.columnCount();
        std::vector<Cell> row(static_cast<size_t>(n));
        RowWriter writer;
        while (q.next()) {
            q.cells(row.data());
            if (row[size_t(kept->keyColumn)].type != CellType::Integer) return false;
            writer.encode(row.data(), n);
            fresh.push_back(writer.scratch);
            freshKeys.push_back(row[size_t(kept->keyColumn)].integer);
            std::vector<int> lengths;
            for (const Cell& c : row) lengths.push_back(shownLength(c));
            freshLengths.push_back(std::move(lengths));
        }
    }

    // Changed in place unless someone else holds the rows as well.
    KeptRows rows = kept;
    if (rows.use_count() > (rows == m_rows ? 3 : 2)) rows = std::make_shared<Rows>(*kept);
    Rows& r = *rows;
    auto keyAt = [&r](size_t row) {
        const char* p = r.blocks[size_t(r.rowStart[row] >> kBlockShift)].data() + (r.rowStart[row] & kPlaceMask);
        for (int i = 0; i < r.keyColumn; ++i) getCell(p);
        return getCell(p).integer;
    };
    auto firstAtOrAfter = [&](qint64 key) {
        size_t lo = 0, hi = r.rowStart.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (keyAt(mid) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    // The old rows of the changed keys leave; each costs the longest cells one row of depth.
    std::vector<size_t> gone;
    for (qint64 k : keys) {
        const size_t at = firstAtOrAfter(k);
        if (at < r.rowStart.size() && keyAt(at) == k) gone.push_back(at);
    }
    std::sort(gone.rbegin(), gone.rend());
    for (size_t at : gone) {
        r.rowStart.erase(r.rowStart.begin() + qsizetype(at));
        for (auto& list : r.longest) {
            list.erase(std::remove_if(list.begin(), list.end(), [at](const Ranked& x) { return x.second == int(at); }),
                       list.end());
            for (Ranked& x : list)
                if (x.second > int(at)) --x.second;
        }
        --r.longestDepth;
    }
    // The rows as stored now go in at their keys' places.
    for (size_t i = 0; i < fresh.size(); ++i) {
        const size_t at = firstAtOrAfter(freshKeys[i]);
        r.rowStart.insert(r.rowStart.begin() + qsizetype(at), RowWriter::place(r.blocks, fresh[i]));
        for (size_t c = 0; c < r.longest.size(); ++c) {
            auto& list = r.longest[c];
            for (Ranked& x : list)
                if (x.second >= int(at)) ++x.second;
            consider(list, {freshLengths[i][c], int(at)}, std::max(r.longestDepth, 0));
        }
    }
    r.stamp = now;
    m_source = tableOrQuery;
    m_params.clear();
    show(std::move(rows));
    return true;
}

const QStringList& GridSource::columns() const
{
    static const QStringList none;
    return m_rows ? m_rows->columns : none;
}

int GridSource::columnIndex(const QString& name) const
{
    const QStringList& cols = columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const char* GridSource::cellAt(int row, int column) const
{
    if (!m_rows || row < 0 || row >= recordCount() || column < 0 || column >= m_rows->columns.size()) return nullptr;
    const quint64 start = m_rows->rowStart[size_t(row)];
    const char* p = m_rows->blocks[size_t(start >> kBlockShift)].data() + (start & kPlaceMask);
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
    const int wanted = std::max(count, 0);
    std::vector<std::vector<int>> rows(size_t(columns.size()));
    if (!m_rows || wanted == 0) return rows;
    Rows& r = *m_rows;
    const int n = int(r.columns.size());
    if (r.longestDepth < wanted || int(r.longest.size()) != n) {
        // Worked out again from every stored row (after changes used up what reading found).
        const int depth = std::max(wanted, kLongestKept);
        r.longest.assign(size_t(n), {});
        for (int row = 0; row < recordCount(); ++row) {
            const char* p = cellAt(row, 0);
            for (int c = 0; c < n; ++c) consider(r.longest[size_t(c)], {shownLength(getCell(p)), row}, depth);
        }
        r.longestDepth = depth;
    }
    for (qsizetype k = 0; k < columns.size(); ++k) {
        const int c = columns[k];
        if (c < 0 || c >= n) continue;
        const auto& list = r.longest[size_t(c)];
        for (int i = 0; i < wanted && i < int(list.size()); ++i) rows[size_t(k)].push_back(list[size_t(i)].second);
    }
    return rows;
}

QVariant GridSource::value(int row, const QString& column) const { return value(row, columnIndex(column)); }

void GridSource::setCurrentRow(int row) { m_current = (row >= 0 && row < recordCount()) ? row : -1; }

QVariant GridSource::field(const QString& name) const { return value(m_current, name); }

QString GridSource::fieldText(const QString& name) const { return displayText(field(name)); }

}  // namespace data
