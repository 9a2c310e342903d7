/*
 * Turns a spreadsheet or text table into rows of strings. readBytes chooses the route by the
 * file's first bytes: a zip goes through unzip and then to readXlsx, or through storedZip to the
 * orcus ODS filter, and anything else goes to readCsv. The three routes fill a Cells object, whose
 * set() applies the row, column and length limits. A limit broken deep inside a parser throws
 * Stop, which readCsv or readBytes turns into the sheet's error and row. Deflated worksheet parts
 * are views into the file's bytes, so those bytes must stay alive until parsing ends.
 */
#include "screens/students/sheet_reader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtEndian>

#include <orcus/orcus_ods.hpp>
#include <orcus/spreadsheet/import_interface.hpp>

#include <zlib.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace students::sheet {

namespace {

namespace ss = orcus::spreadsheet;

// Thrown from inside the parser to stop it at once.
struct Stop {
    SheetError error;
    // Counted from 1, as a clerk counts rows; 0 when the text was met outside any cell, as in the
    // shared strings.
    int row;
};

// Collects the cells of the first sheet.
class Cells {
public:
    // Takes row and column counted from 0. A cell too far to the right is dropped before its row
    // or length is looked at, while a row or length over the limit ends the reading. Index
    // kMaxRows itself still passes, so kMaxRows + 1 rows fit.
    void set(int row, int col, QString text)
    {
        if (row < 0 || col < 0 || col >= kMaxColumns) return;
        if (row > kMaxRows) throw Stop {SheetError::TooManyRows, row + 1};
        if (text.size() > kMaxCellChars) throw Stop {SheetError::CellTooLong, row + 1};
        // Tested after the limits: an empty cell below the last allowed row still stops the
        // reading, but one within them does not make the table grow.
        if (text.isEmpty()) return;
        while (rows.size() <= row) rows.append(QStringList());
        // The table grows to the cell on demand. On an empty table, set(2, 3, "x") leaves rows 0
        // and 1 as empty lists and gives row 2 four strings, the first three empty.
        QStringList& r = rows[row];
        while (r.size() <= col) r.append(QString());
        r[col] = std::move(text);
    }
    // Rows differ in length, because trailing empty cells are not stored; check a row's size
    // before indexing it.
    QList<QStringList> rows;
};

// Gives a number cell the text a person would expect: 1234567.0 becomes "1234567", and
// 0.30000000000000004 becomes "0.3" under the 15 digits.
QString numberText(double v)
{
    // Below 1e15 a whole double is exact and fits qint64. Infinity and NaN must be turned away
    // before the cast, which is undefined for them.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString fromView(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The pool of text the ODS filter fills. The index returned for a string is the id that later
// reaches SheetCells::set_string, so entries must not be removed or reordered. Equal strings are
// stored again, not merged.
class SharedStrings : public ss::iface::import_shared_strings {
public:
    size_t append(std::string_view s) override
    {
        // Counts bytes, whereas Cells::set counts UTF-16 units. A character takes at most 4 bytes
        // in UTF-8, so text over this bound is surely too long, and the exact test comes later.
        // The pool serves the other sheets too, so their long strings also stop the reading.
        if (s.size() > size_t(4 * kMaxCellChars)) throw Stop {SheetError::CellTooLong, 0};
        strings.emplace_back(s);
        return strings.size() - 1;
    }
    size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    // Formatted text arrives in pieces that gather in `segments` until commit_segments() makes one
    // string of them. The length is tested as they gather, so the buffer cannot grow without
    // bound.
    void append_segment(std::string_view s) override
    {
        segments.append(s.data(), s.size());
        if (segments.size() > size_t(4 * kMaxCellChars)) throw Stop {SheetError::CellTooLong, 0};
    }
    size_t commit_segments() override
    {
        strings.push_back(std::move(segments));
        // A moved-from string has an unspecified value; clearing it makes the next string start
        // empty.
        segments.clear();
        return strings.size() - 1;
    }
    std::vector<std::string> strings;
    std::string segments;
};

// Passes the parser's cells on to Cells as text. With a null `cells` it swallows them, which lets
// the parser walk through the other sheets without storing anything.
class SheetCells : public ss::iface::import_sheet {
public:
    SheetCells(Cells* cells, SharedStrings* strings) : m_cells(cells), m_strings(strings) {}
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override
    {
        if (m_cells) m_cells->set(row, col, fromView(s));
    }
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t id) override
    {
        // An id outside the pool is ignored, so the cell stays empty.
        if (m_cells && id < m_strings->strings.size()) m_cells->set(row, col, fromView(m_strings->strings[id]));
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override
    {
        if (m_cells) m_cells->set(row, col, numberText(value));
    }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override
    {
        if (m_cells) m_cells->set(row, col, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Keeps the date and drops the time of day. Zero padding gives a fixed width: 1403, 2, 5
    // becomes "1403/02/05".
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int, int, double) override
    {
        if (m_cells)
            m_cells->set(row, col,
                         QStringLiteral("%1/%2/%3")
                             .arg(year, 4, 10, QLatin1Char('0'))
                             .arg(month, 2, 10, QLatin1Char('0'))
                             .arg(day, 2, 10, QLatin1Char('0')));
    }
    void set_format(ss::row_t, ss::col_t, size_t) override {}
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, size_t) override {}
    void fill_down_cells(ss::row_t, ss::col_t, ss::row_t) override {}
    // The grid of an Excel sheet, in rows and columns. It promises the parser room; the limits in
    // Cells::set still apply to what is kept.
    ss::range_size_t get_sheet_size() const override { return {1048576, 16384}; }

private:
    Cells* m_cells;
    SharedStrings* m_strings;
};

// Cell references as the sheet part writes them ("B12", "A1:J40"), in the first sheet.
class References : public ss::iface::import_reference_resolver {
public:
    // Reads the letters as a number in base 26 with A as 1, then counts both parts from 0. For
    // "AB12" the column is 1 * 26 + 2 = 28, stored as 27, and the row is stored as 11. Dollar
    // signs before either part are skipped.
    ss::src_address_t resolve_address(std::string_view address) override
    {
        ss::src_address_t a {0, 0, 0};
        size_t i = 0;
        int col = 0;
        while (i < address.size() && address[i] == '$') ++i;
        // The bounds on `col` and `row` end the loops long before an integer could overflow.
        // Characters left over then fail the test on `i` below.
        while (i < address.size() && std::isalpha(static_cast<unsigned char>(address[i])) && col < 100000)
            col = col * 26 + (std::toupper(static_cast<unsigned char>(address[i++])) - 'A' + 1);
        while (i < address.size() && address[i] == '$') ++i;
        long row = 0;
        while (i < address.size() && std::isdigit(static_cast<unsigned char>(address[i])) && row < 10000000)
            row = row * 10 + (address[i++] - '0');
        if (col == 0 || row == 0 || i != address.size()) throw std::invalid_argument("not a cell reference");
        a.row = ss::row_t(row - 1);
        a.column = ss::col_t(col - 1);
        return a;
    }
    ss::src_range_t resolve_range(std::string_view range) override
    {
        const size_t colon = range.find(':');
        ss::src_range_t r;
        r.first = resolve_address(range.substr(0, colon));
        // A reference without a colon is a range of one cell. "A1:J40" gives rows 0 to 39 and
        // columns 0 to 9.
        r.last = colon == std::string_view::npos ? r.first : resolve_address(range.substr(colon + 1));
        return r;
    }
};

// Gives the ODS filter its receivers. Sheet 0 is tied to the caller's Cells and the other sheets
// to a SheetCells without one. Both point into this object's string pool, so the factory and the
// Cells must outlive the read.
class Factory : public ss::iface::import_factory {
public:
    explicit Factory(Cells* cells) : m_first(cells, &m_strings), m_other(nullptr, &m_strings) {}
    ss::iface::import_shared_strings* get_shared_strings() override { return &m_strings; }
    ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override
    {
        return &m_references;
    }
    ss::iface::import_sheet* append_sheet(ss::sheet_t index, std::string_view name) override
    {
        // Remembered so that a later lookup by name finds the same receiver as a lookup by index.
        if (index == 0) m_firstName = std::string(name);
        return index == 0 ? &m_first : &m_other;
    }
    ss::iface::import_sheet* get_sheet(std::string_view name) override
    {
        return name == m_firstName ? &m_first : &m_other;
    }
    ss::iface::import_sheet* get_sheet(ss::sheet_t index) override { return index == 0 ? &m_first : &m_other; }
    void finalize() override {}

private:
    SharedStrings m_strings;
    References m_references;
    SheetCells m_first;
    SheetCells m_other;
    std::string m_firstName;
};

// ---- the zip, taken apart and put together again --------------------------------------------

struct Entry {
    QString name;
    // The inflated bytes; empty for a part that is held in `packed` instead.
    QByteArray data;
    // A worksheet part of a workbook is inflated only as it is read (InflatingDevice): the
    // compressed bytes (a view into the file's bytes) and the size stated for it.
    QByteArray packed;
    // Set together with `packed`; it stays 0 for a part already inflated into `data`.
    quint32 size = 0;
};

// The inflated bytes of a deflated part, as a device that QXmlStreamReader pulls from: no more
// than the stated size ever comes out (more is a zip bomb), and the whole never sits in memory.
class InflatingDevice : public QIODevice {
public:
    // Keeps a reference to the entry and a pointer into its packed bytes, so the entry must
    // outlive the device.
    explicit InflatingDevice(const Entry& e) : m_entry(e)
    {
        // Negative window bits mean raw deflate data, which is how a zip stores it, without the
        // zlib header and checksum.
        m_ok = inflateInit2(&m_z, -MAX_WBITS) == Z_OK;
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.packed.constData()));
        m_z.avail_in = uInt(e.packed.size());
        open(QIODevice::ReadOnly);
    }
    ~InflatingDevice() override { inflateEnd(&m_z); }
    // The data can be pulled forwards only; another pass needs a new device, as unzip() and
    // readXlsx each make their own.
    bool isSequential() const override { return true; }
    bool bomb() const { return m_bomb; }

protected:
    // Returns the number of bytes produced, 0 when no progress is possible, and -1 once the stream
    // has ended, broken or passed its stated size.
    qint64 readData(char* data, qint64 max) override
    {
        if (!m_ok || m_done || max <= 0) return m_done ? -1 : 0;
        m_z.next_out = reinterpret_cast<Bytef*>(data);
        // At most 1 MiB a call, which also keeps the conversion to uInt in range.
        m_z.avail_out = uInt(std::min<qint64>(max, 1 << 20));
        const uInt before = m_z.avail_out;
        const int rc = inflate(&m_z, Z_NO_FLUSH);
        const qint64 got = before - m_z.avail_out;
        // Tested before the new bytes are handed over. With a stated size of 1000, the call that
        // brings the total to 1001 returns -1 and its bytes never reach the reader.
        if (m_z.total_out > m_entry.size) {
            m_bomb = true;
            m_done = true;
            return -1;
        }
        if (rc == Z_STREAM_END)
            m_done = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            m_done = true;
            // Bytes produced before the damage are still delivered; the next call then returns -1
            // because m_done is set.
            return got ? got : -1;
        }
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const Entry& m_entry;
    z_stream m_z {};
    bool m_ok = false;
    bool m_done = false;
    // Stays set, so that a caller can ask after reading whether the end was a real one or the size
    // limit.
    bool m_bomb = false;
};

// Zip numbers are little-endian. Neither this nor u32 checks bounds: the caller must know that the
// bytes at `at` exist.
quint16 u16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// Parts such as pictures are passed over here, before their sizes count towards the total. The
// mimetype part is kept because readBytes recognises an ODS file by it.
bool wanted(const QString& name)
{
    return name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"))
        || name == QLatin1String("mimetype");
}

// The parts of a zip that a sheet needs, inflated under caps. A part named with a leading
// slash, or a relationship target that is absolute, is made relative.
SheetError unzip(const QByteArray& zip, QList<Entry>* entries, bool lazySheets)
{
    const qsizetype n = zip.size();
    // The end record is 22 bytes long and may be followed by a comment of up to 65535 bytes, so
    // the search runs backwards from the last place it can start. A file under 22 bytes never
    // enters the loop.
    qsizetype eocd = -1;
    for (qsizetype at = n - 22; at >= 0 && at >= n - 22 - 65535; --at)
        if (u32(zip, at) == 0x06054b50u) {
            eocd = at;
            break;
        }
    if (eocd < 0) return SheetError::NotASpreadsheet;
    const quint16 count = u16(zip, eocd + 10);
    qsizetype at = u32(zip, eocd + 16);
    // Adding up stated sizes is enough for the cap, since the second loop refuses a part that
    // inflates to more than it stated.
    qint64 total = 0;
    struct Found {
        QString name;
        quint16 method;
        quint32 packed, size, local;
    };
    // The directory is read to its end before any part is inflated, so a file over the total is
    // refused at the cost of its directory alone.
    QList<Found> found;
    for (int i = 0; i < count; ++i) {
        // A directory record has 46 fixed bytes, followed by the name, an extra field and a
        // comment of the lengths it gives. Both the fixed part and the whole record are checked
        // against the file's end before use.
        if (at + 46 > n || u32(zip, at) != 0x02014b50u) return SheetError::NotASpreadsheet;
        Found f;
        f.method = u16(zip, at + 10);
        f.packed = u32(zip, at + 20);
        f.size = u32(zip, at + 24);
        const quint16 nameLength = u16(zip, at + 28);
        const qsizetype next = at + 46 + nameLength + u16(zip, at + 30) + u16(zip, at + 32);
        f.local = u32(zip, at + 42);
        if (next > n) return SheetError::NotASpreadsheet;
        f.name = QString::fromUtf8(zip.constData() + at + 46, nameLength);
        at = next;
        if (!wanted(f.name)) continue;
        // A zip64 entry (sizes of 0xFFFFFFFF) is far bigger than a sheet of students.
        if (f.size == 0xffffffffu || f.packed == 0xffffffffu) return SheetError::ZipBomb;
        total += f.size;
        if (total > kMaxInflated) return SheetError::ZipBomb;
        found.append(f);
    }
    for (const Found& f : found) {
        const qsizetype local = f.local;
        if (local + 30 > n || u32(zip, local) != 0x04034b50u) return SheetError::NotASpreadsheet;
        // The local header repeats the name and has an extra field of its own, whose length may
        // differ from the directory's, so both lengths are read again here. A header at 0 with a
        // 19-byte name and no extra field puts the data at 49.
        const qsizetype data = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
        if (data + qsizetype(f.packed) > n) return SheetError::NotASpreadsheet;
        Entry e;
        e.name = f.name.startsWith(QLatin1Char('/')) ? f.name.mid(1) : f.name;
        if (f.method == 0) {
            // A stored part is not compressed, so two different sizes contradict each other.
            if (f.packed != f.size) return SheetError::NotASpreadsheet;
            e.data = zip.mid(data, f.packed);
        } else if (f.method == 8 && lazySheets && e.name.startsWith(QLatin1String("xl/worksheets/"))) {
            // This does not copy: the view is valid as long as the caller's `zip` bytes are.
            e.packed = QByteArray::fromRawData(zip.constData() + data, qsizetype(f.packed));
            e.size = f.size;
            // One pass through it now, into a small scratch buffer, so that a part inflating
            // past its stated size is refused as what it is before anything else is read.
            InflatingDevice probe(e);
            char scratch[1 << 16];
            while (probe.read(scratch, sizeof scratch) > 0) {}
            // The pass looks for excess size alone. A part that breaks off early is left for the
            // XML reader to meet.
            if (probe.bomb()) return SheetError::ZipBomb;
        } else if (f.method == 8) {
            e.data.resize(qsizetype(f.size) + 1);
            z_stream z {};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return SheetError::Unreadable;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.constData() + data));
            z.avail_in = f.packed;
            z.next_out = reinterpret_cast<Bytef*>(e.data.data());
            z.avail_out = f.size + 1;  // one byte of room more than stated: a lie shows
            // The whole part is inflated in one call. If 10 bytes are stated, 11 are offered: a
            // longer stream fills the eleventh and counts as a bomb, while one of 9 fails the size
            // comparison below.
            const int rc = inflate(&z, Z_FINISH);
            const uLong produced = z.total_out;
            inflateEnd(&z);
            if (produced > f.size) return SheetError::ZipBomb;
            if (rc != Z_STREAM_END || produced != f.size) return SheetError::NotASpreadsheet;
            // Takes off the spare byte, which would otherwise end up in the XML.
            e.data.resize(qsizetype(f.size));
        } else {
            return SheetError::NotASpreadsheet;
        }
        if (e.name.endsWith(QLatin1String(".rels"))) {
            // "xl/_rels/workbook.xml.rels" speaks of parts under "xl/".
            const QString base = e.name.section(QLatin1String("_rels/"), 0, 0);
            QString text = QString::fromUtf8(e.data);
            // Matches targets that begin with a slash and captures the path without it; a target
            // that is already relative is left as it is.
            static const QRegularExpression target(QStringLiteral("Target=\"/([^\"]*)\""));
            QString fixed;
            qsizetype last = 0;
            for (auto m = target.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                QString path = match.captured(1);
                // A part under the same base just loses the base: in the workbook's relationships
                // "/xl/worksheets/sheet1.xml" becomes "worksheets/sheet1.xml". For other parts the
                // path climbs one "../" per folder of the base.
                if (!base.isEmpty() && path.startsWith(base)) {
                    path = path.mid(base.size());
                } else {
                    for (int up = int(base.count(QLatin1Char('/'))); up > 0; --up) path.prepend(QLatin1String("../"));
                }
                fixed += text.mid(last, match.capturedStart() - last) + QStringLiteral("Target=\"") + path
                    + QLatin1Char('"');
                last = match.capturedEnd();
            }
            // When nothing matched, the original bytes are kept and not encoded again.
            if (last > 0) e.data = (fixed + text.mid(last)).toUtf8();
        }
        entries->append(e);
    }
    return SheetError::None;
}

// Builds an uncompressed zip from parts that unzip() has already inflated and capped, so the ODS
// filter has nothing left to inflate. It writes `data` alone, so an entry held in `packed` would
// come out empty.
QByteArray storedZip(const QList<Entry>& entries)
{
    QByteArray out, directory;
    auto le16 = [](QByteArray& b, quint32 v) {
        char c[2];
        qToLittleEndian<quint16>(quint16(v), c);
        b.append(c, 2);
    };
    auto le32 = [](QByteArray& b, quint32 v) {
        char c[4];
        qToLittleEndian<quint32>(v, c);
        b.append(c, 4);
    };
    for (const Entry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(e.data.constData()), uInt(e.data.size())));
        // Taken before the header is appended, because the directory must point at the header's
        // first byte.
        const quint32 offset = quint32(out.size());
        // What the entry's header and its directory record both say, from the version needed
        // on: version 2.0, UTF-8 names, stored, no time, the checksum, both sizes, the
        // name's length and no extra field.
        auto entryFields = [&](QByteArray& b) {
            le16(b, 20);
            le16(b, 0x0800);
            le16(b, 0);
            // The time and the date, two 16-bit fields written as one.
            le32(b, 0);
            le32(b, crc);
            le32(b, quint32(e.data.size()));
            le32(b, quint32(e.data.size()));
            le16(b, quint32(name.size()));
            le16(b, 0);
        };
        le32(out, 0x04034b50u);
        entryFields(out);
        out += name;
        out += e.data;
        le32(directory, 0x02014b50u);
        le16(directory, 20);  // made by version 2.0
        entryFields(directory);
        // No comment, disk 0, no attributes; then where the entry's header stands.
        le16(directory, 0);
        le16(directory, 0);
        le16(directory, 0);
        le32(directory, 0);
        le32(directory, offset);
        directory += name;
    }
    // The directory begins where the last entry ended; the end record needs this offset, so take
    // it before appending.
    const quint32 at = quint32(out.size());
    out += directory;
    le32(out, 0x06054b50u);
    le16(out, 0);
    le16(out, 0);
    // The format asks for the count twice: the entries on this disk and the entries in the whole
    // archive.
    le16(out, quint32(entries.size()));
    le16(out, quint32(entries.size()));
    le32(out, quint32(directory.size()));
    le32(out, at);
    le16(out, 0);
    return out;
}

// ---- workbooks of Excel ----------------------------------------------------------------------

// The first sheet of an .xlsx workbook, from its parts: the workbook names its sheets, its
// relationships name their parts (relative or, as some writers do, absolute), the shared
// strings hold the text of most text cells.
const QByteArray* part(const QList<Entry>& entries, const QString& name)
{
    // The name must match exactly. The pointer leads into the caller's list and holds until that
    // list changes.
    for (const Entry& e : entries)
        if (e.name == name) return &e.data;
    return nullptr;
}

// Expects the reader to stand on the item's start tag and leaves it on the matching end tag. An
// item with a run "Ab" followed by a phonetic run "x" gives "Ab".
QString cellText(QXmlStreamReader& xml)
{
    // The text of a string item: its <t> elements, rich runs included, phonetic runs not.
    QString text;
    const QStringView end = xml.name();
    // Counts the elements open below the item, so that an end tag at depth 0 is the item's own.
    int depth = 0;
    bool phonetic = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("rPh")) phonetic = true;
            if (xml.name() == QLatin1String("t") && !phonetic) {
                text += xml.readElementText();
                // readElementText() has already consumed the end tag of <t>, so the loop will not
                // see it and the level is taken back here.
                --depth;
                if (text.size() > kMaxCellChars) throw Stop {SheetError::CellTooLong, 0};
            }
        } else if (xml.isEndElement()) {
            if (depth == 0 && xml.name() == end) break;
            if (xml.name() == QLatin1String("rPh")) phonetic = false;
            --depth;
        }
    }
    return text;
}

// Follows the chain from the workbook's first sheet to its relationship id, then to the part's
// name, and then reads that part's cells as a stream. Shared strings must be loaded before the
// cells, which refer to them by index.
void readXlsx(const QList<Entry>& entries, Cells* cells)
{
    const QByteArray* workbook = part(entries, QStringLiteral("xl/workbook.xml"));
    const QByteArray* rels = part(entries, QStringLiteral("xl/_rels/workbook.xml.rels"));
    // The std::runtime_error thrown here and below reaches the clerk as NotASpreadsheet, whereas
    // Stop carries an error of its own.
    if (!workbook || !rels) throw std::runtime_error("no workbook");
    // The attribute is compared by its local name, so "r:id" matches whatever prefix the writer
    // chose, and "sheetId" does not.
    QString firstId;
    {
        QXmlStreamReader xml(*workbook);
        while (!xml.atEnd() && firstId.isEmpty())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
                for (const QXmlStreamAttribute& a : xml.attributes())
                    if (a.name() == QLatin1String("id")) firstId = a.value().toString();
    }
    QString target;
    {
        QXmlStreamReader xml(*rels);
        while (!xml.atEnd() && target.isEmpty())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")
                && xml.attributes().value(QLatin1String("Id")) == firstId)
                target = xml.attributes().value(QLatin1String("Target")).toString();
    }
    if (target.isEmpty()) throw std::runtime_error("no first sheet");
    // unzip() made absolute targets relative already; a relative one is below xl/.
    if (target.startsWith(QLatin1Char('/')))
        target = target.mid(1);
    else
        target = QStringLiteral("xl/") + target;
    const Entry* sheet = nullptr;
    for (const Entry& e : entries)
        if (e.name == target) sheet = &e;
    if (!sheet) throw std::runtime_error("no sheet part");

    // An item's position is its index, so an item without text still takes a place.
    std::vector<QString> shared;
    // The part may be absent, as when a workbook holds just numbers or inline text.
    if (const QByteArray* strings = part(entries, QStringLiteral("xl/sharedStrings.xml"))) {
        QXmlStreamReader xml(*strings);
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                shared.push_back(cellText(xml));
        // Checked before any cell is read: a list cut short would turn later references into empty
        // cells.
        if (xml.hasError()) throw std::runtime_error("shared strings");
    }
    // The device and the buffer are declared before the reader so that they are destroyed after
    // it.
    std::unique_ptr<InflatingDevice> device;
    QBuffer stored;
    QXmlStreamReader xml;
    // A worksheet that the zip stored without compression has its bytes in `data`, and no packed
    // bytes.
    if (!sheet->packed.isNull()) {
        device = std::make_unique<InflatingDevice>(*sheet);
        xml.setDevice(device.get());
    } else {
        stored.setData(sheet->data);
        stored.open(QIODevice::ReadOnly);
        xml.setDevice(&stored);
    }
    // Starts at -1 so that a first row without a number becomes row 0.
    int rowIndex = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            // Writers may leave out the row number. After r="5", which is index 4, a row without
            // one becomes index 5.
            rowIndex = ok ? r - 1 : rowIndex + 1;
            // Tested for the row itself, so a row beyond the limit stops the reading even if it
            // has no cells.
            if (rowIndex > kMaxRows) throw Stop {SheetError::TooManyRows, rowIndex + 1};
            continue;
        }
        if (xml.name() != QLatin1String("c")) continue;
        const QString ref = xml.attributes().value(QLatin1String("r")).toString();
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        // Counts from 1 here, so 0 means that the reference had no letters; such a cell is skipped
        // below.
        int col = 0;
        int i = 0;
        while (i < ref.size() && ref[i].isLetter() && col < 100000)
            col = col * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
        // The row in the cell's own reference wins; the enclosing row element serves when it has
        // none.
        int row = rowIndex;
        if (i < ref.size()) {
            bool ok = false;
            const int r = QStringView(ref).mid(i).toInt(&ok);
            if (ok) row = r - 1;
        }
        QString value;
        // Tells a cell that has a value from one that is merely formatted.
        bool haveValue = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("c")) break;
            if (!xml.isStartElement()) continue;
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText();
                haveValue = true;
            } else if (xml.name() == QLatin1String("is")) {
                value = cellText(xml);
                haveValue = true;
            } else if (xml.name() == QLatin1String("f")) {
                // The formula's text is skipped, so the cell shows the result that the writing
                // program saved in <v>.
                xml.skipCurrentElement();
            }
        }
        if (!haveValue || col == 0) continue;
        // The type decides what the value means: "s" is an index into the shared strings, "b" a
        // truth value, and "n" or no type a number. Text of the remaining types is taken as it
        // stands.
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            // A bad index gives an empty string, which Cells::set drops.
            value = ok && index >= 0 && size_t(index) < shared.size() ? shared[size_t(index)] : QString();
        } else if (type == QLatin1String("b")) {
            value = value == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            bool ok = false;
            const double d = value.toDouble(&ok);
            // Evens out the writer's notation: "1.0E3" becomes "1000". A value that does not parse
            // keeps its text.
            if (ok) value = numberText(d);
        }
        cells->set(row, col - 1, value);
    }
    // Must come before the XML check, because a device that stops at its size limit can also leave
    // the XML unfinished, and the clerk would then get the wrong message.
    if (device && device->bomb()) throw Stop {SheetError::ZipBomb, 0};
    if (xml.hasError()) throw std::runtime_error("sheet part");
}

// ---- text tables ----------------------------------------------------------------------------

Sheet readCsv(const QByteArray& raw)
{
    Sheet sheet;
    // A NUL byte points to binary data or UTF-16 text, neither of which is read here.
    if (raw.contains('\0')) {
        sheet.error = SheetError::NotASpreadsheet;
        return sheet;
    }
    QByteArray bytes = raw.startsWith("\xef\xbb\xbf") ? raw.mid(3) : raw;
    QString text;
    {
        // UTF-8 is tried first because it is strict about its byte sequences. Windows-1256 gives
        // nearly any byte a meaning, so trying it first would not reveal UTF-8 text.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) {
            QStringDecoder arabic("windows-1256");
            // Whether Qt knows this encoding depends on how it was built.
            if (!arabic.isValid()) {
                sheet.error = SheetError::NotASpreadsheet;
                return sheet;
            }
            text = arabic.decode(bytes);
        }
    }
    // The separator the first line uses most: comma, semicolon or tab.
    const QString first = text.section(QLatin1Char('\n'), 0, 0);
    QChar separator = QLatin1Char(',');
    // The comparison below is strict, so a tie keeps the comma. A first line "a;b;c,d" has two
    // semicolons against one comma, so the semicolon is chosen.
    qsizetype most = first.count(QLatin1Char(','));
    for (QChar c : {QChar(u';'), QChar(u'\t')})
        if (first.count(c) > most) {
            most = first.count(c);
            separator = c;
        }
    Cells cells;
    try {
        int row = 0, col = 0;
        QString cell;
        // `quoted` holds while inside open quotes. `wasQuoted` lasts until the cell ends and stops
        // a second quoted stretch from opening in it.
        bool quoted = false, wasQuoted = false;
        const qsizetype n = text.size();
        // Runs one step past the text and treats that step as a newline, which stores a last line
        // that has none.
        for (qsizetype i = 0; i <= n; ++i) {
            const QChar c = i < n ? text[i] : QChar(u'\n');
            if (quoted) {
                // Two quotes inside a quoted cell stand for one: "a""b" in the file gives a"b.
                if (c == QLatin1Char('"') && i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else if (c == QLatin1Char('"')) {
                    quoted = false;
                } else if (i < n) {
                    cell += c;
                    if (cell.size() > kMaxCellChars) throw Stop {SheetError::CellTooLong, row + 1};
                } else {
                    quoted = false;  // an open quote at the end closes there
                    // Repeats the final step with the quote closed, so that the added newline now
                    // stores the cell.
                    --i;
                }
                continue;
            }
            // A quote opens a quoted cell just at the cell's start; later on it is an ordinary
            // character, as in 5".
            if (c == QLatin1Char('"') && cell.isEmpty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (c == separator) {
                cells.set(row, col++, cell);
                cell.clear();
                wasQuoted = false;
            } else if (c == QLatin1Char('\n')) {
                // Removes the carriage return of a CRLF line end. After a closing quote the branch
                // below has already skipped it, and one inside quotes belongs to the text.
                if (!cell.isEmpty() && cell.endsWith(QLatin1Char('\r')) && !wasQuoted) cell.chop(1);
                // The added newline stores nothing when the text already ended in one. Otherwise a
                // file with the full number of rows would be refused for an empty row after its
                // last.
                if (i < n || col > 0 || !cell.isEmpty()) cells.set(row, col, cell);
                cell.clear();
                wasQuoted = false;
                col = 0;
                ++row;
            } else if (c == QLatin1Char('\r') && wasQuoted) {
                // after a closing quote
            } else {
                cell += c;
                if (cell.size() > kMaxCellChars) throw Stop {SheetError::CellTooLong, row + 1};
            }
        }
    } catch (const Stop& stop) {
        sheet.error = stop.error;
        // The rows gathered so far are left behind: a sheet with an error carries none of them.
        sheet.errorRow = stop.row;
        return sheet;
    }
    sheet.rows = std::move(cells.rows);
    return sheet;
}

// Reads the file whole, checks its kind by content and parses it. The early returns leave sha256
// empty.
Sheet readBytes(const QString& path)
{
    Sheet sheet;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        sheet.error = SheetError::Unreadable;
        return sheet;
    }
    // A sheet of 100,000 students is a few tens of megabytes at most.
    if (f.size() > (qint64(200) << 20)) {
        // Judged by the file's size before it is read, so no row has been counted at this point.
        sheet.error = SheetError::TooManyRows;
        return sheet;
    }
    // Must outlive `entries`, whose packed worksheets are views into it.
    const QByteArray bytes = f.readAll();
    const QByteArray sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    if (!bytes.startsWith("PK\x03\x04")) {
        // A file named as a workbook that is not a zip is refused here, the binary .xls format
        // included, so that its bytes are not read as a text table. Other names go to readCsv.
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("ods") || suffix == QLatin1String("xls")) {
            sheet.error = SheetError::NotASpreadsheet;
            return sheet;
        }
        sheet = readCsv(bytes);
    } else {
        QList<Entry> entries;
        sheet.error = unzip(bytes, &entries, QFileInfo(path).suffix().toLower() != QLatin1String("ods"));
        if (sheet.error != SheetError::None) return sheet;
        // From here on the contents decide, not the file's name. If both marks are present, the
        // file is read as an Excel workbook.
        bool ods = false, xlsx = false;
        for (const Entry& e : entries) {
            if (e.name == QLatin1String("xl/workbook.xml")) xlsx = true;
            if (e.name == QLatin1String("mimetype")
                && e.data.startsWith("application/vnd.oasis.opendocument.spreadsheet"))
                ods = true;
        }
        if (!ods && !xlsx) {
            sheet.error = SheetError::NotASpreadsheet;
            return sheet;
        }
        Cells cells;
        try {
            if (xlsx) {
                readXlsx(entries, &cells);
            } else {
                const QByteArray stored = storedZip(entries);
                // Releases the inflated parts before the filter starts, as `stored` now holds a
                // copy of them.
                entries.clear();
                Factory factory(&cells);
                orcus::orcus_ods filter(&factory);
                filter.read_stream(std::string_view(stored.constData(), size_t(stored.size())));
            }
        } catch (const Stop& stop) {
            // Stop does not derive from std::exception, so it needs this handler of its own.
            sheet.error = stop.error;
            sheet.errorRow = stop.row;
            return sheet;
        } catch (const std::exception&) {
            sheet.error = SheetError::NotASpreadsheet;
            return sheet;
        }
        sheet.rows = std::move(cells.rows);
    }
    // Empty texts are never stored, so a sheet of blank cells has no rows and counts as empty.
    if (sheet.error == SheetError::None && sheet.rows.isEmpty()) sheet.error = SheetError::Empty;
    // Set at the end because the result of readCsv() replaces the whole struct.
    sheet.sha256 = sha256;
    return sheet;
}

}  // namespace

Sheet readSheet(const QString& path)
{
    Sheet sheet = readBytes(path);
    // Filled in after failures too, so a message can name the file.
    sheet.fileName = QFileInfo(path).fileName();
    return sheet;
}

// Gives the clerk's message for the sheet's error, and an empty string when there is none.
QString errorText(const Sheet& sheet)
{
    switch (sheet.error) {
    case SheetError::None: return {};
    case SheetError::NotASpreadsheet:
        return QStringLiteral("اين پرونده صفحه گسترده (xlsx، ods يا csv) نيست؛ چيزي ثبت نشد.");
    case SheetError::Empty: return QStringLiteral("نخستين برگه اين پرونده خالي است؛ چيزي ثبت نشد.");
    case SheetError::TooManyRows:
        return QStringLiteral("اين پرونده بيش از ۱۰۰٬۰۰۰ رديف دارد؛ آن را چند پرونده کنيد. چيزي ثبت نشد.");
    case SheetError::CellTooLong:
        return QStringLiteral("يک خانه در رديف %1 بيش از ۱۰۰٬۰۰۰ نويسه دارد؛ چيزي ثبت نشد.").arg(sheet.errorRow);
    case SheetError::ZipBomb:
        return QStringLiteral(
            "اين پرونده پس از باز شدن بسيار بزرگ‌تر از يک فهرست دانش آموزان مي‌شود و خوانده نشد؛ چيزي ثبت نشد.");
    case SheetError::Unreadable: return QStringLiteral("اين پرونده خوانده نشد؛ چيزي ثبت نشد.");
    }
    // Reached just by a value outside the enumeration. The switch has no default label, so
    // compilers can warn when a new error lacks a message.
    return {};
}

}  // namespace students::sheet
