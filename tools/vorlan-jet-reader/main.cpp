// vorlan-jet-reader FILE TABLE:COLUMN,COLUMN,... ...
//
// Reads the named tables of a Jet 3 or Jet 4 (Access) database file and writes their rows to
// standard output, for the program that runs this tool as a child process (app/jet_rows.cpp),
// with limits on its time and memory: the Jet library may crash, loop or grow on a damaged
// file, and then only this process goes.
//
// Tables and columns are found by name without regard to letter case; the columns of each
// row come in the order asked. Values are decoded here from the bytes the library finds:
// text as stored (Jet 4: two-byte or compressed; Jet 3: Windows-1256), memos whole, dates
// from their stored day numbers, long binaries as their bytes, a picture wrapped as an OLE
// object unwrapped to the picture file inside it.
//
// Output (all numbers little-endian):
//   "VJR1"
//   per table:   'T' u32 n, n bytes of the name as asked
//                per row: 'R' u16 columns, then per value one of
//                   'N'                     null
//                   'I' i64                 whole number
//                   'D' f64                 fraction
//                   'S' u32 n, n bytes      text, UTF-16LE code units
//                   'B' u32 n, n bytes      bytes
//                'E'
//   'Z' at the end, exit status 0.
// On an error: 'X' u32 n, n bytes of a reason in UTF-8, and exit status 1.
// The library header opens a C block around what it includes: its own includes come first.
#include <glib.h>
#include <iconv.h>
#include <strings.h>

#include <mdbtools.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string out;  // written in pieces of about a megabyte

void writeAll(const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t done = ::write(1, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) std::_Exit(3);  // the program stopped reading
        p += done;
        n -= size_t(done);
    }
}

void flushOut(bool all)
{
    if (out.empty() || (!all && out.size() < (1u << 20))) return;
    writeAll(out.data(), out.size());
    out.clear();
}

void put(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
void putByte(char c) { out.push_back(c); }
void putU16(uint16_t v) { put(&v, 2); }
void putU32(uint32_t v) { put(&v, 4); }
void putWhole(int64_t v)
{
    putByte('I');
    put(&v, 8);
}
void putFraction(double v)
{
    putByte('D');
    put(&v, 8);
}

[[noreturn]] void die(const std::string& why)
{
    putByte('X');
    putU32(uint32_t(why.size()));
    put(why.data(), why.size());
    flushOut(true);
    std::exit(1);
}

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Wanted {
    std::string table;
    std::vector<std::string> columns;
};

std::vector<Wanted> parseArguments(int argc, char** argv)
{
    std::vector<Wanted> wanted;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t colon = arg.find(':');
        if (colon == std::string::npos || colon == 0) die("bad argument " + arg);
        Wanted w;
        w.table = arg.substr(0, colon);
        size_t from = colon + 1;
        while (from <= arg.size()) {
            size_t comma = arg.find(',', from);
            if (comma == std::string::npos) comma = arg.size();
            if (comma > from) w.columns.push_back(arg.substr(from, comma - from));
            from = comma + 1;
        }
        if (w.columns.empty()) die("no columns for " + w.table);
        wanted.push_back(std::move(w));
    }
    return wanted;
}

// ---- values -------------------------------------------------------------------------------

bool jet3 = false;
iconv_t cp1256 = iconv_t(-1);

// UCS-2 code units of a Jet 4 text value, compressed or not.
void putJet4Text(const unsigned char* p, size_t n)
{
    std::string units;
    if (n >= 2 && p[0] == 0xff && p[1] == 0xfe) {
        bool compressed = true;
        size_t i = 2;
        while (i < n) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units.push_back(char(p[i]));
                units.push_back('\0');
                ++i;
            } else {
                if (i + 1 >= n) die("a text value ends inside a character");
                units.push_back(char(p[i]));
                units.push_back(char(p[i + 1]));
                i += 2;
            }
        }
    } else {
        if (n % 2) die("a text value of an odd number of bytes");
        units.assign(reinterpret_cast<const char*>(p), n);
    }
    putByte('S');
    putU32(uint32_t(units.size()));
    out += units;
}

void putJet3Text(const unsigned char* p, size_t n)
{
    std::string units(2 * n + 4, '\0');
    if (n) {
        iconv(cp1256, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
        size_t inLeft = n;
        char* to = units.data();
        size_t toLeft = units.size();
        if (iconv(cp1256, &in, &inLeft, &to, &toLeft) == size_t(-1)) die("a text value is not Windows-1256");
        units.resize(units.size() - toLeft);
    } else {
        units.clear();
    }
    putByte('S');
    putU32(uint32_t(units.size()));
    out += units;
}

void putText(const unsigned char* p, size_t n)
{
    if (jet3)
        putJet3Text(p, n);
    else
        putJet4Text(p, n);
}

void putBytes(const unsigned char* p, size_t n)
{
    putByte('B');
    putU32(uint32_t(n));
    if (n < (64u << 10)) {
        put(p, n);
        return;
    }
    // A photo goes out as it is, without a copy into the buffer.
    flushOut(true);
    writeAll(reinterpret_cast<const char*>(p), n);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void civilDate(int64_t days, int64_t* y, unsigned* m, unsigned* d)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

// A Jet date: days since 1899-12-30, the fraction the time of day (for days before that,
// the fraction still counts forward from midnight). Written "yyyy/mm/dd", with " hh:mm:ss"
// when the time is not midnight.
void putDate(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) die("a date out of range");
    double whole = std::trunc(value);
    int64_t seconds = std::llround(std::fabs(value - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += value < 0 ? -1 : 1;
    }
    int64_t y;
    unsigned m, d;
    civilDate(int64_t(whole) - 25569, &y, &m, &d);
    char text[64];
    int n = std::snprintf(text, sizeof text, "%04lld/%02u/%02u", static_cast<long long>(y), m, d);
    if (seconds)
        n += std::snprintf(text + n, sizeof text - size_t(n), " %02d:%02d:%02d", int(seconds / 3600),
                           int(seconds / 60 % 60), int(seconds % 60));
    std::string units;
    for (int i = 0; i < n; ++i) {
        units.push_back(text[i]);
        units.push_back('\0');
    }
    putByte('S');
    putU32(uint32_t(units.size()));
    out += units;
}

// A long binary that is an OLE object (the header Access writes, then an OLE1 stream) holding
// a BMP or JPEG picture: the picture's own bytes. Anything else stays as it is.
bool isPicture(const unsigned char* p, size_t n)
{
    return (n >= 2 && p[0] == 'B' && p[1] == 'M') || (n >= 3 && p[0] == 0xff && p[1] == 0xd8 && p[2] == 0xff);
}

bool unwrapOle(const unsigned char* p, size_t n, const unsigned char** picture, size_t* size)
{
    if (n < 20 || le16(p) != 0x1c15) return false;
    size_t at = le16(p + 2);  // the length of the Access header
    if (at < 20 || at > n) return false;
    // OLE1: version, format (2: embedded), class name, topic, item, native data.
    if (n - at < 8 || le32(p + at + 4) != 2) return false;
    at += 8;
    for (int i = 0; i < 3; ++i) {
        if (n - at < 4) return false;
        const uint32_t len = le32(p + at);
        at += 4;
        if (len > n - at) return false;
        at += len;
    }
    if (n - at < 4) return false;
    const uint32_t len = le32(p + at);
    at += 4;
    if (len > n - at) return false;
    if (!isPicture(p + at, len)) return false;
    *picture = p + at;
    *size = len;
    return true;
}

// ---- long values (memo and long binary) ---------------------------------------------------

// The bytes of a long value whose 12-byte field is at p: stored in the row itself, in one row
// of a long-value page, or in a chain of such rows. The chain is followed here, not by the
// library: every link must bring bytes and the whole may not grow past its stated length, so
// a looped or broken chain ends as a damaged file.
std::string readLongValue(MdbHandle* mdb, const unsigned char* p, size_t n)
{
    if (n < 12) die("a short long-value field");
    const uint32_t head = le32(p);
    const size_t length = head & 0x3fffffff;
    const size_t pageSize = size_t(mdb->fmt->pg_size);
    auto row = [&](uint32_t pgRow, const unsigned char** data, size_t* size) {
        void* buf = nullptr;
        int off = 0;
        size_t len = 0;
        if ((pgRow >> 8) == 0 || mdb_find_pg_row(mdb, int(pgRow), &buf, &off, &len) != 0)
            die("a long value points outside the file");
        off &= 0x1fff;
        if (size_t(off) + len > pageSize) die("a long value out of its page");
        *data = static_cast<const unsigned char*>(buf) + off;
        *size = len;
    };
    std::string value;
    if (head & 0x80000000u) {
        if (n - 12 != length) die("an inline long value of the wrong length");
        value.assign(reinterpret_cast<const char*>(p + 12), length);
    } else if (head & 0x40000000u) {
        const unsigned char* data;
        size_t size;
        row(le32(p + 4), &data, &size);
        if (size < length) die("a long value shorter than its length");
        value.assign(reinterpret_cast<const char*>(data), length);
    } else if ((head & 0xc0000000u) == 0) {
        uint32_t next = le32(p + 4);
        value.reserve(length);
        while (value.size() < length) {
            if (next == 0) die("a long-value chain ends early");
            const unsigned char* data;
            size_t size;
            row(next, &data, &size);
            if (size <= 4) die("an empty link in a long-value chain");
            if (value.size() + (size - 4) > length) die("a long-value chain longer than its value");
            next = le32(data);
            value.append(reinterpret_cast<const char*>(data + 4), size - 4);
        }
    } else {
        die("a long value of an unknown kind");
    }
    return value;
}

// ---- tables -------------------------------------------------------------------------------

void readTable(MdbHandle* mdb, GPtrArray* catalog, const Wanted& wanted)
{
    MdbCatalogEntry* entry = nullptr;
    for (unsigned i = 0; i < catalog->len; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (e->object_type == MDB_TABLE && strcasecmp(e->object_name, wanted.table.c_str()) == 0) {
            entry = e;
            break;
        }
    }
    if (!entry) die("no table " + wanted.table);
    MdbTableDef* table = mdb_read_table(entry);
    if (!table) die("cannot read the definition of " + wanted.table);
    if (!mdb_read_columns(table)) die("cannot read the columns of " + wanted.table);
    std::vector<int> index;  // the table's column number of each column asked
    for (const std::string& name : wanted.columns) {
        int found = -1;
        for (unsigned i = 0; i < table->num_cols; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
            if (strcasecmp(col->name, name.c_str()) == 0) found = int(i);
        }
        if (found < 0) die("no column " + wanted.table + "." + name);
        index.push_back(found);
    }
    putByte('T');
    putU32(uint32_t(wanted.table.size()));
    put(wanted.table.data(), wanted.table.size());

    const size_t pageSize = size_t(mdb->fmt->pg_size);
    std::vector<MdbField> fields(MDB_MAX_COLS);
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        // The row just read, cracked again for its null flags and value places.
        int start = 0;
        size_t length = 0;
        if (mdb_find_row(mdb, int(table->cur_row) - 1, &start, &length) != 0) die("a row out of its page");
        start &= 0x1fff;
        if (size_t(start) + length > pageSize) die("a row out of its page");
        const int cracked = mdb_crack_row(table, start, length, fields.data());
        if (cracked <= 0) die("a damaged row in " + wanted.table);
        putByte('R');
        putU16(uint16_t(index.size()));
        for (size_t c = 0; c < index.size(); ++c) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, index[c]));
            const MdbField* field = nullptr;
            for (int f = 0; f < cracked; ++f)
                if (fields[size_t(f)].colnum == index[c]) field = &fields[size_t(f)];
            if (!field) {
                putByte('N');
                continue;
            }
            if (col->col_type == MDB_BOOL) {
                putWhole(field->is_null ? 0 : 1);
                continue;
            }
            if (field->is_null) {
                putByte('N');
                continue;
            }
            const size_t at = size_t(field->start);
            const size_t n = size_t(field->siz);
            if (field->start < 0 || field->siz < 0 || at + n > pageSize) die("a value out of its page");
            const unsigned char* p = mdb->pg_buf + at;
            auto need = [&](size_t bytes) {
                if (n < bytes) die("a short value in " + wanted.table + "." + col->name);
            };
            // A number of the type of `zero` from the value's first bytes, stored little-endian as
            // on the machines this runs on.
            auto read = [&](auto zero) {
                need(sizeof zero);
                std::memcpy(&zero, p, sizeof zero);
                return zero;
            };
            switch (col->col_type) {
            case MDB_BYTE: putWhole(read(uint8_t())); break;
            case MDB_INT: putWhole(read(int16_t())); break;
            case MDB_LONGINT: putWhole(read(int32_t())); break;
            case MDB_MONEY: putFraction(double(read(int64_t())) / 10000.0); break;
            case MDB_FLOAT: putFraction(read(float())); break;
            case MDB_DOUBLE: putFraction(read(double())); break;
            case MDB_DATETIME: putDate(read(double())); break;
            case MDB_TEXT: putText(p, n); break;
            case MDB_BINARY:
            case MDB_REPID: putBytes(p, n); break;
            case MDB_MEMO:
            case MDB_OLE: {
                const std::string value = readLongValue(mdb, p, n);
                const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
                if (col->col_type == MDB_MEMO) {
                    putText(bytes, value.size());
                } else {
                    const unsigned char* picture = bytes;
                    size_t pictureSize = value.size();
                    unwrapOle(bytes, value.size(), &picture, &pictureSize);
                    putBytes(picture, pictureSize);
                }
                break;
            }
            default:
                die(std::string("a column of a kind this reader does not take: ") + wanted.table + "." + col->name);
            }
            flushOut(false);
        }
    }
    putByte('E');
    mdb_free_tabledef(table);
}

}  // namespace

int main(int argc, char** argv)
{
    out = "VJR1";
    if (argc < 3) die("usage: vorlan-jet-reader FILE TABLE:COLUMN,... ...");
    const std::vector<Wanted> wanted = parseArguments(argc, argv);
    // The library complains on its standard error; the program reads only the output.
    MdbHandle* mdb = mdb_open(argv[1], MDB_NOFLAGS);
    if (!mdb) die("not a Jet database");
    jet3 = mdb->f->jet_version == MDB_VER_JET3;
    if (mdb->f->jet_version != MDB_VER_JET3 && mdb->f->jet_version != MDB_VER_JET4)
        die("a Jet version this reader does not take");
    if (jet3) {
        cp1256 = iconv_open("UTF-16LE", "CP1256");
        if (cp1256 == iconv_t(-1)) die("no Windows-1256 converter");
    }
    GPtrArray* catalog = mdb_read_catalog(mdb, MDB_TABLE);
    if (!catalog) die("cannot read the catalog");
    for (const Wanted& w : wanted) readTable(mdb, catalog, w);
    putByte('Z');
    flushOut(true);
    mdb_close(mdb);
    return 0;
}
