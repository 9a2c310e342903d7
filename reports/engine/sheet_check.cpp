/*
 * Walks the zip structure by hand and streams one worksheet through zlib to look for a given row
 * and the closing tag. findSheet goes from the end record to the central directory and fills an
 * Entry; sheetEndsWithRow then follows it to the local header and reads the data in pieces. Each
 * read of the zip's records goes through readAt, which fails unless all its bytes are there. A
 * false result carries no reason: a file that won't open, a damaged zip and a lost row look alike
 * to writeXlsx, which asks before it commits the side file.
 */
#include "reports/engine/sheet_check.h"

#include <QByteArray>
#include <QFile>

#include <zlib.h>

namespace reports::engine {

namespace {

constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kEndOfDirectory64 = 0x06064b50;
constexpr quint32 kEndLocator64 = 0x07064b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;
// In a 32-bit field this value means that the real one is kept in a zip64 structure.
constexpr quint32 kAll32 = 0xFFFFFFFFu;

// Reads a little-endian number from its highest byte down: the bytes 50 4B 05 06 give 0x06054b50.
// The cast to quint8 keeps a byte above 0x7F from being sign-extended into the higher bits.
quint64 le(const char* p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | quint8(p[i]);
    return v;
}

bool readAt(QFile& file, qint64 offset, qint64 size, QByteArray* into)
{
    if (offset < 0 || size < 0 || offset + size > file.size() || !file.seek(offset)) return false;
    *into = file.read(size);
    return into->size() == size;
}

struct Entry {
    quint64 compressed = 0;
    quint64 offset = 0;
    int method = -1;
};

// The first worksheet's place in the zip, from its central directory.
bool findSheet(QFile& file, Entry* sheet)
{
    const qint64 size = file.size();
    QByteArray tail;
    // The end record is 22 bytes, followed by a comment of at most 65535, so it must start within
    // this tail.
    const qint64 look = std::min<qint64>(size, 65535 + 22);
    if (!readAt(file, size - look, look, &tail)) return false;
    qint64 end = -1;
    // Searched backwards, so the match nearest the file's end wins. A file under 22 bytes starts
    // with i negative and is refused below.
    for (qint64 i = tail.size() - 22; i >= 0; --i)
        if (le(tail.constData() + i, 4) == kEndOfDirectory) {
            end = i;
            break;
        }
    if (end < 0) return false;
    quint64 directory = le(tail.constData() + end + 16, 4);
    quint64 directorySize = le(tail.constData() + end + 12, 4);
    if (directory == kAll32 || directorySize == kAll32) {
        // The zip64 locator is the 20 bytes just before the end record; size - look turns an index
        // in the tail into a file offset.
        const qint64 locator = size - look + end - 20;
        QByteArray bytes;
        if (!readAt(file, locator, 20, &bytes) || le(bytes.constData(), 4) != kEndLocator64) return false;
        const qint64 record = qint64(le(bytes.constData() + 8, 8));
        if (!readAt(file, record, 56, &bytes) || le(bytes.constData(), 4) != kEndOfDirectory64) return false;
        directorySize = le(bytes.constData() + 40, 8);
        directory = le(bytes.constData() + 48, 8);
    }
    QByteArray entries;
    // The directory is read whole, so its claimed size is capped at 64 MiB before memory is taken
    // for it.
    if (directorySize > quint64(64 << 20) || !readAt(file, qint64(directory), qint64(directorySize), &entries))
        return false;
    for (qint64 at = 0; at + 46 <= entries.size();) {
        const char* e = entries.constData() + at;
        if (le(e, 4) != kDirectoryEntry) return false;
        const int nameLength = int(le(e + 28, 2)), extraLength = int(le(e + 30, 2)), commentLength = int(le(e + 32, 2));
        if (at + 46 + nameLength + extraLength > entries.size()) return false;
        const QByteArray name(e + 46, nameLength);
        if (name == "xl/worksheets/sheet1.xml") {
            sheet->method = int(le(e + 10, 2));
            quint64 uncompressed = le(e + 24, 4);
            sheet->compressed = le(e + 20, 4);
            sheet->offset = le(e + 42, 4);
            // The sizes and place that did not fit, in the zip64 field, in this order.
            for (const char* x = e + 46 + nameLength; x + 4 <= e + 46 + nameLength + extraLength;) {
                const int id = int(le(x, 2)), length = int(le(x + 2, 2));
                const char* field = x + 4;
                if (id == 1) {
                    // Only values that overflowed are present, so field advances just past those.
                    // If the offset alone is all ones, it is the first 8 bytes; the uncompressed
                    // size is read only to step over it.
                    if (uncompressed == kAll32) uncompressed = le(field, 8), field += 8;
                    if (sheet->compressed == kAll32) sheet->compressed = le(field, 8), field += 8;
                    if (sheet->offset == kAll32) sheet->offset = le(field, 8);
                }
                x += 4 + length;
            }
            return true;
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    return false;
}

}  // namespace

bool sheetEndsWithRow(const QString& path, qint64 lastRow)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    Entry sheet;
    if (!findSheet(file, &sheet) || (sheet.method != 0 && sheet.method != 8)) return false;
    QByteArray local;
    if (!readAt(file, qint64(sheet.offset), 30, &local) || le(local.constData(), 4) != kLocalHeader) return false;
    // The lengths come from the local header because its extra field can differ in length from the
    // directory's.
    const qint64 data =
        qint64(sheet.offset) + 30 + qint64(le(local.constData() + 26, 2)) + qint64(le(local.constData() + 28, 2));
    if (!file.seek(data) || data + qint64(sheet.compressed) > file.size()) return false;

    // The closing quote matters: without it row 12 would also match row 123.
    const QByteArray wanted = "<row r=\"" + QByteArray::number(lastRow) + "\"";
    const QByteArray closing = "</worksheet>";
    bool found = false;
    QByteArray carry;  // the end of the text so far, for a match across two pieces
    z_stream z {};
    // Negative window bits select raw deflate, as zip entries have no zlib header.
    if (sheet.method == 8 && inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    QByteArray in(1 << 16, Qt::Uninitialized), out(1 << 18, Qt::Uninitialized);
    quint64 left = sheet.compressed;
    bool ended = false;
    auto look = [&](const char* text, qsizetype size) {
        carry.append(text, size);
        if (!found && carry.contains(wanted)) found = true;
        // Cut only after the search. For row 1000 wanted is 13 bytes and closing 12, so 13 are
        // kept.
        const qsizetype keep = std::max(wanted.size(), closing.size());
        if (carry.size() > keep) carry = carry.right(keep);
    };
    while (left > 0 && !ended) {
        const qint64 n = file.read(in.data(), qint64(std::min<quint64>(left, quint64(in.size()))));
        if (n <= 0) break;
        left -= quint64(n);
        if (sheet.method == 0) {
            look(in.constData(), n);
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = uInt(n);
        // One piece of input can inflate to more than out holds, so it is drained over several
        // calls.
        while (z.avail_in > 0 && !ended) {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) {
                inflateEnd(&z);
                return false;
            }
            look(out.constData(), out.size() - qsizetype(z.avail_out));
            ended = rc == Z_STREAM_END;
        }
    }
    if (sheet.method == 8) inflateEnd(&z);
    // A deflate stream cut short fails here, even if the row was already seen.
    if (sheet.method == 8 && !ended) return false;
    return found && carry.trimmed().endsWith(closing);
}

}  // namespace reports::engine
