/*
 * Builds a Jet 3 or Jet 4 database file page by page, so that tests have a real file to read. The
 * constructor reserves the first three pages; each addTable call then reserves a blank definition
 * page, encodes the rows and appends their pages; finish adds the catalog's rows and goes back to
 * fill in the definitions, the usage maps and the header. Tables must therefore be added before
 * finish, and a file without that last call has no usable header or catalog. The first error stays
 * in m_error and makes later addTable and finish calls return false. Two free functions prepare
 * cell values: a picture in its OLE wrapping and a date as a day number.
 */
#include "tests/support/jet_writer.h"

#include <QtEndian>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <cstring>

namespace testsupport::jet {

namespace {

// The put functions overwrite bytes that are already in the buffer and check no bounds, so the
// caller sizes it first; the append functions grow it. Both keep only the low 16 bits in their
// 16-bit form.
void put16(QByteArray& b, int at, quint32 v) { qToLittleEndian<quint16>(quint16(v), b.data() + at); }
void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }
void append16(QByteArray& b, quint32 v)
{
    char c[2];
    qToLittleEndian<quint16>(quint16(v), c);
    b.append(c, 2);
}
void append32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian<quint32>(v, c);
    b.append(c, 4);
}

// The header page's scrambled part: a stream cipher (RC4) with the fixed key of the format.
void scramble(char* data, int n)
{
    // The state is rebuilt from the key on each call, and the cipher is an XOR, so running the
    // same bytes through a second time restores them.
    const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};
    unsigned char s[256];
    for (int i = 0; i < 256; ++i) s[i] = (unsigned char)i;
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xff;
        std::swap(s[i], s[j]);
    }
    for (int k = 0, i = 0, j = 0; k < n; ++k) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        data[k] = char((unsigned char)data[k] ^ s[(s[i] + s[j]) & 0xff]);
    }
}

// Everything but text, memo and OLE has a fixed width. encodeRow and tdefPage both split the
// columns with this test, so a new kind must be handled here and in fixedSize together.
bool isFixed(Kind k) { return k != Kind::Text && k != Kind::Memo && k != Kind::Ole; }

int fixedSize(Kind k)
{
    switch (k) {
    case Kind::Byte: return 1;
    case Kind::Int: return 2;
    case Kind::Long: return 4;
    case Kind::Double:
    case Kind::Date: return 8;
    default: return 0;
    }
}

quint8 typeCode(Kind k)
{
    switch (k) {
    case Kind::Byte: return 0x02;
    case Kind::Int: return 0x03;
    case Kind::Long: return 0x04;
    case Kind::Double: return 0x07;
    case Kind::Date: return 0x08;
    case Kind::Text: return 0x0a;
    case Kind::Ole: return 0x0b;
    case Kind::Memo: return 0x0c;
    }
    return 0;
}

}  // namespace

Writer::Writer(const QString& path, Version version)
    : m_file(path), m_version(version), m_pageSize(version == Version::Jet4 ? 4096 : 2048)
{
    // When the file can't be opened no page is reserved, and the recorded error makes addTable and
    // finish give up at once.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = m_file.errorString();
        return;
    }
    // Pages 0 (header), 1 (usage maps) and 2 (the catalog's definition) are written last.
    for (int i = 0; i < 3; ++i) newPage(QByteArray(m_pageSize, '\0'));
}

Writer::~Writer() = default;

// Keeps the first reason, since later failures mostly follow from it, and returns false so that a
// caller can write "return fail(...)".
bool Writer::fail(const QString& why)
{
    if (m_error.isEmpty()) m_error = why;
    return false;
}

// Appends one page and returns its number. The buffer must be exactly one page long, as any other
// written length counts as a failure; the number is returned even then, so callers learn of it
// through m_error.
quint32 Writer::newPage(const QByteArray& page)
{
    m_file.seek(qint64(m_pages) * m_pageSize);
    if (m_file.write(page) != m_pageSize) fail(QStringLiteral("write: ") + m_file.errorString());
    return m_pages++;
}

QByteArray Writer::encodeText(const QString& text, bool* compressible) const
{
    if (m_version == Version::Jet3) {
        QByteArray out;
#ifdef Q_OS_WIN
        // The Arabic code page, through the system's own tables.
        const std::wstring wide = text.toStdWString();
        // The first call has no output buffer and only returns the byte count; the second one
        // fills the buffer sized from it.
        const int n = WideCharToMultiByte(1256, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
        out.resize(n);
        WideCharToMultiByte(1256, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
        return out;
#else
        iconv_t cd = iconv_open("CP1256", "UTF-8");
        QByteArray in = text.toUtf8();
        // Room for the worst case: the output size is not known beforehand, and what iconv leaves
        // unused is cut off below.
        out.resize(in.size() * 2 + 4);
        char* from = in.data();
        size_t fromLeft = size_t(in.size());
        char* to = out.data();
        size_t toLeft = size_t(out.size());
        iconv(cd, &from, &fromLeft, &to, &toLeft);
        iconv_close(cd);
        out.resize(out.size() - int(toLeft));
        return out;
#endif
    }
    bool small = !text.isEmpty();
    for (QChar c : text)
        if (c.unicode() == 0 || c.unicode() > 0xff) small = false;
    // This tells whether the characters would fit one byte each, not whether the short form was
    // used: for "ab" it is true although the text is stored as UTF-16. In Jet 3 the flag is left
    // untouched.
    if (compressible) *compressible = small;
    QByteArray out;
    // The two marker bytes pay off only from three characters on: "abc" takes 5 bytes instead of
    // 6, while "ab" would take 4 either way.
    if (small && text.size() > 2) {
        out.append("\xff\xfe", 2);
        for (QChar c : text) out.append(char(c.unicode()));
        return out;
    }
    for (QChar c : text) append16(out, c.unicode());
    return out;
}

QByteArray Writer::dataPageHeader(quint32 tdef) const
{
    QByteArray page(m_pageSize, '\0');
    page[0] = 0x01;
    page[1] = 0x01;
    put32(page, 4, tdef);
    return page;
}

// The 12-byte field of a memo or long binary: the value in the row itself when it is small,
// else in one row of a long-value page, else in a chain of such rows, one page each.
QByteArray Writer::longValue(const QByteArray& bytes)
{
    QByteArray field(12, '\0');
    const int header = m_version == Version::Jet4 ? 14 : 10;
    const int rowCount = m_version == Version::Jet4 ? 12 : 8;
    // Writes one long-value page with a single row at its very end and returns the page number.
    // The row must leave room for the page header and one 2-byte row offset.
    auto lvalPage = [&](const QByteArray& row) {
        QByteArray page(m_pageSize, '\0');
        page[0] = 0x01;
        page[1] = 0x01;
        std::memcpy(page.data() + 4, "LVAL", 4);
        put16(page, rowCount, 1);
        const int start = m_pageSize - int(row.size());
        put16(page, rowCount + 2, quint32(start));
        std::memcpy(page.data() + start, row.constData(), size_t(row.size()));
        put16(page, 2, quint32(start - header - 2));
        return newPage(page);
    };
    const quint32 length = quint32(bytes.size());
    // The top bits of the length tell the three forms apart: 0x80000000 for a value that follows
    // the field in the row, 0x40000000 for a single page, neither for a chain.
    if (length <= 40) {
        put32(field, 0, length | 0x80000000u);
        return field + bytes;
    }
    if (int(length) <= m_pageSize - header - 2) {
        const quint32 page = lvalPage(bytes);
        put32(field, 0, length | 0x40000000u);
        // A row pointer has the page number in its upper bytes and the row number in the lowest;
        // the row is 0 here, as it is alone on its page. Page 5 gives 0x500.
        put32(field, 4, page << 8);
        return field;
    }
    // A chain: the pages are written last to first, so each knows the next.
    const int chunk = m_pageSize - header - 2 - 4;
    // Each piece gives up 4 bytes to the pointer to the next one. In Jet 4 a piece holds 4096 - 14
    // - 2 - 4 = 4076 bytes, so 10000 bytes start pieces at 0, 4076 and 8152; the last is written
    // first, with a next pointer of 0.
    QList<int> starts;
    for (int at = 0; at < int(length); at += chunk) starts.append(at);
    quint32 next = 0;
    for (int i = int(starts.size()) - 1; i >= 0; --i) {
        QByteArray row;
        append32(row, next);
        row += bytes.mid(starts[i], chunk);
        next = lvalPage(row) << 8;
    }
    put32(field, 0, length);
    put32(field, 4, next);
    return field;
}

// Lays a row out as column count, fixed values, variable values, offset table and presence bits. A
// Jet 4 row of a Long and the text "abc" has 2 + 4 + 5 bytes of data, so the text's offset is 6
// and the end offset 11; with the offset table and one byte of bits it is 18 bytes long. Long
// values that don't fit the row are written to the file as a side effect.
bool Writer::encodeRow(const TableDef& t, const QVariantList& row, QByteArray* out)
{
    const bool jet4 = m_version == Version::Jet4;
    const int n = int(t.columns.size());
    if (row.size() != n) return fail(QStringLiteral("row of %1 values for %2").arg(row.size()).arg(t.name));
    const int countSize = jet4 ? 2 : 1;
    int fixedBytes = 0;
    for (const Column& c : t.columns) fixedBytes += fixedSize(c.kind);
    QByteArray fixed(fixedBytes, '\0');
    QByteArray var;
    QList<int> varOffsets;
    QByteArray nulls((n + 7) / 8, '\0');
    int fixedAt = 0;
    for (int i = 0; i < n; ++i) {
        const Column& c = t.columns[i];
        const QVariant& v = row[i];
        const bool present = v.isValid();
        // A set bit means the value is present; an invalid QVariant is the null. An empty text
        // therefore differs from a null only by this bit.
        if (present) nulls[i / 8] = char(nulls[i / 8] | (1 << (i % 8)));
        if (isFixed(c.kind)) {
            char* p = fixed.data() + fixedAt;
            if (present) switch (c.kind) {
                case Kind::Byte: *p = char(v.toLongLong()); break;
                case Kind::Int: qToLittleEndian<qint16>(qint16(v.toLongLong()), p); break;
                case Kind::Long: qToLittleEndian<qint32>(qint32(v.toLongLong()), p); break;
                // Double and Date share this branch, so a date has to arrive as a day number, such
                // as dayNumber returns.
                default: {
                    const double d = v.toDouble();
                    std::memcpy(p, &d, 8);
                }
                }
            // The space of a null fixed value is still skipped, because the definition page gives
            // each fixed column one constant offset.
            fixedAt += fixedSize(c.kind);
            continue;
        }
        // Recorded before the null check: a null variable column needs its entry too, equal to the
        // offset where the next value starts, or the later columns would shift.
        varOffsets.append(countSize + fixedBytes + int(var.size()));
        if (!present) continue;
        if (c.kind == Kind::Text)
            var += encodeText(v.toString());
        else if (c.kind == Kind::Memo)
            var += longValue(encodeText(v.toString()));
        else
            var += longValue(v.toByteArray());
    }
    QByteArray r;
    if (jet4)
        append16(r, quint32(n));
    else
        r.append(char(n));
    r += fixed;
    r += var;
    const int eod = int(r.size());
    // The offset table runs backwards, from the end of the data to the first variable column, so
    // that it can be read from the row's end.
    if (jet4) {
        append16(r, quint32(eod));
        for (int i = int(varOffsets.size()) - 1; i >= 0; --i) append16(r, quint32(varOffsets[i]));
        append16(r, quint32(varOffsets.size()));
    } else {
        r.append(char(eod));
        for (int i = int(varOffsets.size()) - 1; i >= 0; --i) r.append(char(varOffsets[i]));
        r.append(char(varOffsets.size()));
    }
    r += nulls;
    // Jet 3 keeps its offsets in single bytes, and this limit on the whole row keeps them in
    // range.
    if (!jet4 && r.size() > 256) return fail(QStringLiteral("a Jet 3 row over 256 bytes"));
    if (r.size() > m_pageSize - 16) return fail(QStringLiteral("a row over a page"));
    *out = r;
    return true;
}

// Takes rows from the callback until it returns false. Rows fill a page from its end downwards
// while their offsets grow upwards behind the header.
bool Writer::writeRows(TableDef* t, const std::function<bool(QVariantList*)>& next)
{
    const int header = m_version == Version::Jet4 ? 14 : 10;
    const int rowCount = m_version == Version::Jet4 ? 12 : 8;
    // The rows of a table, long values first, then its data pages one after the other, so
    // that one small map names them all.
    QList<QByteArray> pages;
    // Finished pages wait in memory because encodeRow may write long-value pages in between;
    // written at once, the data pages would not have consecutive numbers, which the usage map in
    // finish relies on.
    QByteArray page;
    int rows = 0;
    int low = m_pageSize;
    auto close = [&] {
        if (rows == 0) return;
        put16(page, rowCount, quint32(rows));
        put16(page, 2, quint32(low - header - 2 * rows));
        pages.append(page);
        rows = 0;
        low = m_pageSize;
    };
    QVariantList values;
    while (next(&values)) {
        QByteArray r;
        if (!encodeRow(*t, values, &r)) return false;
        // The page is closed when the new row would run into the offset list, counted with the new
        // row's own entry. The first row of a page is exempt, as encodeRow has already limited its
        // size.
        if (rows > 0 && low - int(r.size()) < header + 2 * (rows + 1)) close();
        if (rows == 0) page = dataPageHeader(t->tdefPage);
        low -= int(r.size());
        std::memcpy(page.data() + low, r.constData(), size_t(r.size()));
        put16(page, rowCount + 2 + 2 * rows, quint32(low));
        ++rows;
        ++t->rows;
    }
    close();
    // For a table without rows this is just the next free page number; dataPages is 0 then, and no
    // bit of the map gets set.
    t->firstDataPage = m_pages;
    t->dataPages = quint32(pages.size());
    for (const QByteArray& p : pages) newPage(p);
    return m_error.isEmpty();
}

bool Writer::addTable(const QString& name, const QList<Column>& columns, const std::function<bool(QVariantList*)>& next)
{
    if (!m_error.isEmpty()) return false;
    TableDef t;
    t.name = name;
    t.columns = columns;
    // The definition page is only reserved, since its number goes into the header of each data
    // page while its content needs the row count and the usage maps, known later.
    t.tdefPage = newPage(QByteArray(m_pageSize, '\0'));
    if (!writeRows(&t, next)) return false;
    m_tables.append(t);
    return true;
}

bool Writer::addTable(const QString& name, const QList<Column>& columns, const QList<QVariantList>& rows)
{
    int i = 0;
    return addTable(name, columns, [&](QVariantList* row) {
        if (i >= rows.size()) return false;
        *row = rows[i++];
        return true;
    });
}

// Builds a definition page: a fixed block, one entry per column, then the column names in the same
// order. usageRow and freeRow are row pointers into the maps on page 1.
QByteArray Writer::tdefPage(const TableDef& t, quint32 usageRow, quint32 freeRow) const
{
    const bool jet4 = m_version == Version::Jet4;
    QByteArray page(m_pageSize, '\0');
    page[0] = 0x02;
    page[1] = 0x01;
    if (!jet4) {
        page[2] = 'V';
        page[3] = 'C';
    }
    const int n = int(t.columns.size());
    int vars = 0;
    for (const Column& c : t.columns) vars += isFixed(c.kind) ? 0 : 1;
    QByteArray block;
    if (jet4) {
        block = QByteArray(55, '\0');
        put32(block, 8, t.rows);
        block[16] = 0x01;
        block[32] = char(t.system ? 0x53 : 0x4e);
        put16(block, 33, quint32(n));
        put16(block, 35, quint32(vars));
        put16(block, 37, quint32(n));
        put32(block, 47, usageRow);
        put32(block, 51, freeRow);
    } else {
        block = QByteArray(35, '\0');
        put32(block, 4, t.rows);
        block[12] = char(t.system ? 0x53 : 0x4e);
        put16(block, 13, quint32(n));
        put16(block, 15, quint32(vars));
        put16(block, 17, quint32(n));
        put32(block, 27, usageRow);
        put32(block, 31, freeRow);
    }
    QByteArray cols;
    int fixedAt = 0;
    int varAt = 0;
    for (int i = 0; i < n; ++i) {
        const Column& c = t.columns[i];
        const bool fixed = isFixed(c.kind);
        const bool text = c.kind == Kind::Text || c.kind == Kind::Memo;
        // Text declares its greatest length in bytes, so 128 characters make 256 in Jet 4 and 128
        // in Jet 3. Memo and OLE columns get 0.
        const int size = c.kind == Kind::Text ? (jet4 ? 2 * c.chars : c.chars) : fixedSize(c.kind);
        QByteArray e(jet4 ? 25 : 18, '\0');
        e[0] = char(typeCode(c.kind));
        if (jet4) {
            put16(e, 5, quint32(i));
            put16(e, 7, quint32(fixed ? 0 : varAt));
            put16(e, 9, quint32(i));
            if (text) put16(e, 11, 0x409);
            e[15] = char(fixed ? 0x03 : 0x02);
            e[16] = char(text ? 0x01 : 0x00);
            put16(e, 21, quint32(fixed ? fixedAt : 0));
            put16(e, 23, quint32(size));
        } else {
            put16(e, 1, quint32(i));
            put16(e, 3, quint32(fixed ? 0 : varAt));
            put16(e, 5, quint32(i));
            if (text) {
                put16(e, 7, 0x409);
                put16(e, 9, 1256);
            }
            e[13] = char(fixed ? 0x03 : 0x02);
            put16(e, 14, quint32(fixed ? fixedAt : 0));
            put16(e, 16, quint32(size));
        }
        // Both counters follow the declaration order, exactly as encodeRow lays the values out; a
        // change of order in one place makes readers pick up the wrong bytes.
        if (fixed)
            fixedAt += fixedSize(c.kind);
        else
            ++varAt;
        cols += e;
    }
    for (const Column& c : t.columns) {
        if (jet4) {
            // The name's length counts bytes, not characters, in two bytes for Jet 4 and in one
            // for Jet 3.
            append16(cols, quint32(2 * c.name.size()));
            for (QChar ch : c.name) append16(cols, ch.unicode());
        } else {
            const QByteArray latin = c.name.toLatin1();
            cols.append(char(latin.size()));
            cols += latin;
        }
    }
    append16(cols, 0xffff);
    QByteArray body = block + cols;
    // The length can be filled in only now, with columns and names in place; it takes the first
    // four bytes of the block, left zero until here.
    put32(body, 0, quint32(body.size()));
    std::memcpy(page.data() + 8, body.constData(), size_t(std::min<qsizetype>(body.size(), m_pageSize - 8)));
    put16(page, 2, quint32(m_pageSize - 8 - body.size()));
    // Jet 3 has these two letters where Jet 4 keeps the free space, so they go back over the
    // number just written.
    if (!jet4) {
        page[2] = 'V';
        page[3] = 'C';
    }
    return page;
}

bool Writer::finish()
{
    if (!m_error.isEmpty()) return false;
    const bool jet4 = m_version == Version::Jet4;
    // The catalog: one row for itself and one for each table.
    TableDef catalog;
    catalog.name = QStringLiteral("MSysObjects");
    catalog.system = true;
    catalog.tdefPage = 2;
    catalog.columns = {{QStringLiteral("Id"), Kind::Long},        {QStringLiteral("ParentId"), Kind::Long},
                       {QStringLiteral("Name"), Kind::Text, 128}, {QStringLiteral("Type"), Kind::Int},
                       {QStringLiteral("Flags"), Kind::Long},     {QStringLiteral("LvProp"), Kind::Ole}};
    QList<QVariantList> entries;
    entries.append(
        {qint64(2), qint64(0), QStringLiteral("MSysObjects"), qint64(1), qint64(qint32(0x80000002u)), QVariant()});
    // A table's Id is the number of its definition page, which is how a reader gets from the name
    // to the columns.
    for (const TableDef& t : m_tables)
        entries.append({qint64(t.tdefPage), qint64(0), t.name, qint64(1), qint64(0), QVariant()});
    int e = 0;
    if (!writeRows(&catalog, [&](QVariantList* row) {
            if (e >= entries.size()) return false;
            *row = entries[e++];
            return true;
        }))
        return false;

    // Page 1: two usage maps a table (its pages; its pages with room, none here).
    QList<TableDef> all = m_tables;
    // The catalog comes first, so table i of this list owns the map rows 2 * i and 2 * i + 1.
    all.prepend(catalog);
    const int header = jet4 ? 14 : 10;
    const int rowCount = jet4 ? 12 : 8;
    QByteArray maps = dataPageHeader(0);
    int low = m_pageSize;
    int row = 0;
    QList<quint32> usage;
    for (const TableDef& t : all) {
        // A map is a zero type byte, the first page number in four bytes, then one bit per page.
        // With 10 pages from page 7 on, the bitmap takes 2 bytes and page 15 is the lowest bit of
        // the second.
        QByteArray used(5 + std::max<int>(1, int((t.dataPages + 7) / 8)), '\0');
        put32(used, 1, t.firstDataPage);
        for (quint32 i = 0; i < t.dataPages; ++i) used[5 + int(i / 8)] = char(used[5 + int(i / 8)] | (1 << (i % 8)));
        const QByteArray free(5, '\0');
        for (const QByteArray& m : {used, free}) {
            low -= int(m.size());
            if (low < header + 2 * (row + 1)) return fail(QStringLiteral("usage maps over a page"));
            std::memcpy(maps.data() + low, m.constData(), size_t(m.size()));
            put16(maps, rowCount + 2 + 2 * row, quint32(low));
            // The maps lie on page 1, so row 3 is pointed to by 0x103.
            usage.append((1u << 8) | quint32(row));
            ++row;
        }
    }
    put16(maps, rowCount, quint32(row));
    put16(maps, 2, quint32(low - header - 2 * row));
    for (int i = 0; i < all.size(); ++i) {
        const QByteArray page = tdefPage(all[i], usage[2 * i], usage[2 * i + 1]);
        m_file.seek(qint64(all[i].tdefPage) * m_pageSize);
        m_file.write(page);
    }
    m_file.seek(m_pageSize);
    m_file.write(maps);

    // Page 0: the header.
    QByteArray head(m_pageSize, '\0');
    head[1] = 0x01;
    std::memcpy(head.data() + 4, "Standard Jet DB", 15);
    put32(head, 0x14, jet4 ? 1 : 0);
    // This buffer starts at byte 0x18 of the page, hence the subtraction in the offsets below. Its
    // fields must be set before the scrambling, and only this stretch of the header is scrambled.
    QByteArray plain(jet4 ? 128 : 126, '\0');
    put16(plain, 0x3a - 0x18, 0x0429);  // the sort order of Jet 3 (Persian)
    put16(plain, 0x3c - 0x18, 1256);  // the code page of its texts
    if (jet4) put16(plain, 0x6e - 0x18, 0x0429);
    scramble(plain.data(), int(plain.size()));
    std::memcpy(head.data() + 0x18, plain.constData(), size_t(plain.size()));
    m_file.seek(0);
    m_file.write(head);
    m_file.close();
    // Closing flushes what is still buffered, so the file's error state is read after it.
    return m_error.isEmpty() && m_file.error() == QFile::NoError;
}

// Puts a header, the class name and the picture's length before the picture, whose own bytes start
// at offset 85.
QByteArray oleWrapped(const QByteArray& picture)
{
    const QByteArray name("Bitmap Image", 13);  // with its terminating zero
    const QByteArray cls("Paint.Picture", 14);
    QByteArray b;
    append16(b, 0x1c15);
    // The header's fixed fields take 20 bytes and the two names 13 and 14, so the header is 47
    // bytes long, with the names at offsets 20 and 33.
    append16(b, quint32(20 + name.size() + cls.size()));
    append32(b, 2);
    append16(b, quint32(name.size()));
    append16(b, quint32(cls.size()));
    append16(b, 20);
    append16(b, quint32(20 + name.size()));
    append32(b, 0xffffffffu);
    b += name;
    b += cls;
    append32(b, 0x0501);
    append32(b, 2);
    append32(b, quint32(cls.size()));
    b += cls;
    append32(b, 0);  // topic
    append32(b, 0);  // item
    append32(b, quint32(picture.size()));
    b += picture;
    append32(b, 0x0501);  // no presentation
    append32(b, 0);
    append32(b, 0xfe05ad00u);  // Access's closing mark
    return b;
}

// The year is counted from March, so that a leap day comes last and the month lengths follow one
// formula. For 2000-01-01 y is 1999, doy 306 and doe 146037, which gives 36526.
double dayNumber(int year, int month, int day, int seconds)
{
    // Days from the civil date to 1970-01-01, then to 1899-12-30.
    const int y = year - (month <= 2);
    // Shifting a negative year by 399 makes the division round down, so yoe stays between 0 and
    // 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = (long long)era * 146097 + doe - 719468 + 25569;
    const double fraction = seconds / 86400.0;
    // Before 1899-12-30 the whole part is negative but the time of day still counts away from
    // zero: six in the morning of 1899-12-29 is -1.25, not -0.75.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

}  // namespace testsupport::jet
