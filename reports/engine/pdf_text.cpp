#include "reports/engine/pdf_text.h"

#include "reports/engine/side_file.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace reports::engine {

namespace {

// ---- Letters ----

bool isPresentationForm(char16_t u) { return (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF); }

bool isContextualForm(QChar c)
{
    switch (c.decompositionTag()) {
    case QChar::Initial:
    case QChar::Medial:
    case QChar::Final:
    case QChar::Isolated: return true;
    default: return false;
    }
}

// ---- Reading PDF syntax ----

bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) { return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr; }
bool endsToken(const QByteArray& d, qsizetype at) { return at >= d.size() || isWhite(d[at]) || isDelimiter(d[at]); }

qsizetype skipWhite(const QByteArray& d, qsizetype at)
{
    while (at < d.size()) {
        if (isWhite(d[at])) {
            ++at;
        } else if (d[at] == '%') {  // a comment, to the end of its line
            while (at < d.size() && d[at] != '\n' && d[at] != '\r') ++at;
        } else {
            break;
        }
    }
    return at;
}

std::optional<qint64> readInt(const QByteArray& d, qsizetype& at)
{
    qsizetype i = skipWhite(d, at);
    const qsizetype start = i;
    qint64 value = 0;
    while (i < d.size() && d[i] >= '0' && d[i] <= '9' && i - start < 15) value = value * 10 + (d[i++] - '0');
    if (i == start || !endsToken(d, i)) return std::nullopt;
    at = i;
    return value;
}

bool readKeyword(const QByteArray& d, qsizetype& at, const char* word)
{
    const qsizetype i = skipWhite(d, at);
    const qsizetype length = qsizetype(std::strlen(word));
    if (d.mid(i, length) != word || !endsToken(d, i + length)) return false;
    at = i + length;
    return true;
}

struct Reference {
    qint64 number = 0;
    qint64 generation = 0;
};

// "N G R" at `at`; leaves `at` alone when there is none.
std::optional<Reference> readReference(const QByteArray& d, qsizetype& at)
{
    qsizetype i = at;
    const auto number = readInt(d, i);
    const auto generation = number ? readInt(d, i) : std::nullopt;
    if (!generation || !readKeyword(d, i, "R")) return std::nullopt;
    at = i;
    return Reference {*number, *generation};
}

// Walks the dictionary opening at `at` ("<<"): returns the offset just past its closing
// ">>", and, when `key` is given, sets `value` to just past that key at the dictionary's own
// level (nested dictionaries, strings and hex strings are stepped over).
qsizetype walkDictionary(const QByteArray& d, qsizetype at, const char* key = nullptr, qsizetype* value = nullptr)
{
    if (d.mid(at, 2) != "<<") return -1;
    const qsizetype keyLength = key ? qsizetype(std::strlen(key)) : 0;
    int depth = 0;
    qsizetype i = at;
    while (i < d.size()) {
        const char c = d[i];
        if (c == '(') {  // a literal string, with balanced parentheses and escapes
            int open = 1;
            for (++i; i < d.size() && open > 0; ++i) {
                if (d[i] == '\\')
                    ++i;
                else if (d[i] == '(')
                    ++open;
                else if (d[i] == ')')
                    --open;
            }
        } else if (c == '<' && i + 1 < d.size() && d[i + 1] == '<') {
            ++depth;
            i += 2;
        } else if (c == '<') {  // a hex string
            i = d.indexOf('>', i);
            if (i < 0) return -1;
            ++i;
        } else if (c == '>' && i + 1 < d.size() && d[i + 1] == '>') {
            i += 2;
            if (--depth == 0) return i;
        } else if (c == '%') {
            while (i < d.size() && d[i] != '\n' && d[i] != '\r') ++i;
        } else if (c == '/' && depth == 1 && key && value && d.mid(i, keyLength) == key
                   && endsToken(d, i + keyLength)) {
            *value = i + keyLength;
            i += keyLength;
        } else {
            ++i;
        }
    }
    return -1;
}

// ---- The file's layout: its objects and its cross-reference table ----

struct XrefEntry {
    qint64 offset = 0;  // a free entry: the next free object's number
    qint64 generation = 0;
    bool used = false;
};

struct Layout {
    QVector<std::pair<qint64, qint64>> sections;  // first object, count, as the table has them
    std::vector<XrefEntry> entries;  // by object number
    QByteArray trailer;  // the trailer dictionary as written
    qsizetype xrefAt = 0;
};

struct Piece {
    qint64 number = 0;
    qsizetype begin = 0;  // at "N G obj"
    qsizetype end = 0;  // where the next object or the table starts
};

// "N G obj" at `at`, the object's number and generation as the table gives them; on
// success `at` is just past "obj".
bool readObjectHeader(const QByteArray& d, qsizetype& at, qint64 number, qint64 generation)
{
    qsizetype i = at;
    const auto n = readInt(d, i);
    const auto g = n ? readInt(d, i) : std::nullopt;
    if (n != number || g != generation || !readKeyword(d, i, "obj")) return false;
    at = i;
    return true;
}

std::optional<Layout> readLayout(const QByteArray& d)
{
    Layout layout;
    qsizetype at = d.lastIndexOf("startxref");
    if (at < 0) return std::nullopt;
    at += 9;
    const auto xrefAt = readInt(d, at);
    if (!xrefAt || *xrefAt <= 0 || *xrefAt >= d.size()) return std::nullopt;
    layout.xrefAt = qsizetype(*xrefAt);
    at = layout.xrefAt;
    if (d.mid(at, 4) != "xref" || !endsToken(d, at + 4)) return std::nullopt;  // a cross-reference stream
    at += 4;
    while (!readKeyword(d, at, "trailer")) {
        const auto first = readInt(d, at);
        const auto count = first ? readInt(d, at) : std::nullopt;
        if (!count || *first + *count > 8'000'000) return std::nullopt;
        layout.sections.append({*first, *count});
        if (qint64(layout.entries.size()) < *first + *count) layout.entries.resize(size_t(*first + *count));
        for (qint64 k = 0; k < *count; ++k) {
            const auto offset = readInt(d, at);
            const auto generation = offset ? readInt(d, at) : std::nullopt;
            if (!generation) return std::nullopt;
            at = skipWhite(d, at);
            if (at >= d.size() || (d[at] != 'n' && d[at] != 'f')) return std::nullopt;
            layout.entries[size_t(*first + k)] = {*offset, *generation, d[at] == 'n'};
            ++at;
        }
    }
    at = skipWhite(d, at);
    const qsizetype end = walkDictionary(d, at);
    if (end < 0) return std::nullopt;
    layout.trailer = d.mid(at, end - at);
    // Updates appended to an earlier file, or an encrypted one: left as they are.
    for (const char* key : {"/Prev", "/Encrypt", "/XRefStm"}) {
        qsizetype value = -1;
        walkDictionary(layout.trailer, 0, key, &value);
        if (value >= 0) return std::nullopt;
    }
    if (layout.entries.empty() || layout.entries[0].used) return std::nullopt;
    return layout;
}

// Told, as a pass walks the file front to back, the offset it has reached.
using Reached = std::function<void(qsizetype)>;

// The objects in the order the file has them, each checked to start where the table says.
std::optional<QVector<Piece>> readPieces(const QByteArray& d, const Layout& layout, const Reached& reached = {})
{
    QVector<Piece> pieces;
    pieces.reserve(qsizetype(std::count_if(layout.entries.begin() + 1, layout.entries.end(),
                                           [](const XrefEntry& entry) { return entry.used; })));
    for (size_t n = 1; n < layout.entries.size(); ++n) {
        const XrefEntry& entry = layout.entries[n];
        if (entry.used) pieces.append({qint64(n), qsizetype(entry.offset), 0});
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.begin < b.begin; });
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        Piece& piece = pieces[k];
        piece.end = k + 1 < pieces.size() ? pieces[k + 1].begin : layout.xrefAt;
        qsizetype at = piece.begin;
        if (piece.begin <= 0 || piece.end <= piece.begin
            || !readObjectHeader(d, at, piece.number, layout.entries[size_t(piece.number)].generation))
            return std::nullopt;
        if (reached) reached(piece.begin);
    }
    return pieces;
}

// The objects that are fonts' copy-out maps: those a /ToUnicode names.
QSet<qint64> copyOutMaps(const QByteArray& d, const Layout& layout, const QVector<Piece>& pieces,
                         const Reached& reached = {})
{
    QSet<qint64> maps;
    for (const Piece& piece : pieces) {
        qsizetype at = piece.begin;
        readObjectHeader(d, at, piece.number, layout.entries[size_t(piece.number)].generation);
        at = skipWhite(d, at);
        qsizetype value = -1;
        if (reached) reached(piece.begin);
        if (walkDictionary(d, at, "/ToUnicode", &value) < 0 || value < 0) continue;
        if (const auto ref = readReference(d, value)) maps.insert(ref->number);
    }
    return maps;
}

// ---- Copy-out maps ----

struct Token {
    enum Kind { Hex, Open, Close } kind;
    QByteArray bytes;  // Hex: the string's bytes
};

std::optional<QVector<Token>> tokens(const QByteArray& body)
{
    QVector<Token> out;
    qsizetype i = 0;
    while ((i = skipWhite(body, i)) < body.size()) {
        const char c = body[i];
        if (c == '[' || c == ']') {
            out.append(Token {c == '[' ? Token::Open : Token::Close, {}});
            ++i;
            continue;
        }
        if (c != '<') return std::nullopt;
        const qsizetype close = body.indexOf('>', i);
        if (close < 0) return std::nullopt;
        QByteArray digits;
        for (qsizetype k = i + 1; k < close; ++k) {
            if (isWhite(body[k])) continue;
            if (!std::isxdigit(static_cast<unsigned char>(body[k]))) return std::nullopt;
            digits += body[k];
        }
        if (digits.size() % 2) digits += '0';
        out.append(Token {Token::Hex, QByteArray::fromHex(digits)});
        i = close + 1;
    }
    return out;
}

std::optional<QString> utf16(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() % 2) return std::nullopt;
    QString text;
    for (qsizetype k = 0; k < bytes.size(); k += 2)
        text += QChar(char16_t((uchar(bytes[k]) << 8) | uchar(bytes[k + 1])));
    return text;
}

qint64 codeOf(const QByteArray& bytes)
{
    qint64 code = 0;
    for (const char b : bytes) code = (code << 8) | uchar(b);
    return code;
}

QByteArray hex(const QByteArray& bytes) { return '<' + bytes.toHex().toUpper() + '>'; }

// A glyph of several right-to-left letters (a lam-alef) lists them as the page shows them,
// right one last: readers of the poppler kind (pdftotext, the desktop's viewers) lay a
// glyph's letters out left to right and then read the line from the right, which gives
// them back in the order stored.
QString asDrawn(const QString& letters)
{
    if (letters.size() < 2) return letters;
    for (const QChar c : letters)
        if (c.direction() != QChar::DirR && c.direction() != QChar::DirAL) return letters;
    QString out(letters.size(), Qt::Uninitialized);
    std::reverse_copy(letters.begin(), letters.end(), out.begin());
    return out;
}

QByteArray hex(const QString& text)
{
    QByteArray out = "<";
    for (const QChar c : text) out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

// A bfchar block's pairs, each destination in stored letters; nullopt when malformed.
std::optional<QByteArray> storedChars(const QVector<Token>& list, bool& changed)
{
    if (list.size() % 2) return std::nullopt;
    QByteArray out = "\n";
    for (qsizetype k = 0; k < list.size(); k += 2) {
        if (list[k].kind != Token::Hex || list[k + 1].kind != Token::Hex) return std::nullopt;
        const auto text = utf16(list[k + 1].bytes);
        if (!text) return std::nullopt;
        const QString letters = storedLetters(*text);
        changed = changed || letters != *text;
        out += hex(list[k].bytes) + ' ' + hex(asDrawn(letters)) + '\n';
    }
    return out;
}

// A bfrange block's ranges; a range that runs over presentation forms is written out as
// an array of its codes' letters.
std::optional<QByteArray> storedRanges(const QVector<Token>& list, bool& changed)
{
    QByteArray out = "\n";
    qsizetype k = 0;
    while (k < list.size()) {
        if (k + 2 >= list.size() || list[k].kind != Token::Hex || list[k + 1].kind != Token::Hex) return std::nullopt;
        const QByteArray& low = list[k].bytes;
        const QByteArray& high = list[k + 1].bytes;
        const qint64 count = codeOf(high) - codeOf(low) + 1;
        if (count < 1 || count > 0x10000) return std::nullopt;
        QVector<QString> texts;
        bool differs = false;
        if (list[k + 2].kind == Token::Hex) {
            // Successive codes: the destination's last unit counts up.
            const auto first = utf16(list[k + 2].bytes);
            if (!first) return std::nullopt;
            for (qint64 i = 0; i < count; ++i) {
                QString text = *first;
                text.back() = QChar(char16_t(text.back().unicode() + i));
                texts.append(text);
                differs = differs || storedLetters(text) != text;
            }
            k += 3;
            if (!differs) {
                out += hex(low) + ' ' + hex(high) + ' ' + hex(list[k - 1].bytes) + '\n';
                continue;
            }
        } else if (list[k + 2].kind == Token::Open) {
            for (k += 3; k < list.size() && list[k].kind == Token::Hex; ++k) {
                const auto text = utf16(list[k].bytes);
                if (!text) return std::nullopt;
                texts.append(*text);
            }
            if (k >= list.size() || list[k].kind != Token::Close || texts.size() != count) return std::nullopt;
            ++k;
        } else {
            return std::nullopt;
        }
        out += hex(low) + ' ' + hex(high) + " [";
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString letters = storedLetters(texts[i]);
            changed = changed || letters != texts[i];
            out += (i ? " " : "") + hex(asDrawn(letters));
        }
        out += "]\n";
    }
    return out;
}

// ---- Streams ----

std::optional<QByteArray> inflate(const QByteArray& data)
{
    // qUncompress wants zlib data behind its expected size, which it grows from as needed.
    const quint32 guess = quint32(std::min<qint64>(qint64(data.size()) * 4 + 64, 1 << 26));
    QByteArray framed(4, Qt::Uninitialized);
    framed[0] = char(guess >> 24);
    framed[1] = char(guess >> 16);
    framed[2] = char(guess >> 8);
    framed[3] = char(guess);
    framed += data;
    QByteArray out = qUncompress(framed);
    if (out.isEmpty() && !data.isEmpty()) return std::nullopt;
    return out;
}

QByteArray deflate(const QByteArray& data) { return qCompress(data).mid(4); }  // zlib data, as FlateDecode reads it

// The value of an object that is a bare integer (a stream's length kept apart).
std::optional<qint64> integerObject(const QByteArray& d, const Layout& layout, const Reference& ref)
{
    if (ref.number <= 0 || ref.number >= qint64(layout.entries.size())) return std::nullopt;
    const XrefEntry& entry = layout.entries[size_t(ref.number)];
    if (!entry.used || entry.generation != ref.generation) return std::nullopt;
    qsizetype at = qsizetype(entry.offset);
    if (!readObjectHeader(d, at, ref.number, ref.generation)) return std::nullopt;
    const auto value = readInt(d, at);
    if (!value || !readKeyword(d, at, "endobj")) return std::nullopt;
    return value;
}

// A copy-out map's stream object written anew, or nullopt when it needs no change or is not
// one this reads (then it stays as written).
std::optional<QByteArray> storedLettersStream(const QByteArray& d, const Layout& layout, const Piece& piece)
{
    qsizetype at = piece.begin;
    if (!readObjectHeader(d, at, piece.number, layout.entries[size_t(piece.number)].generation)) return std::nullopt;
    const qsizetype headerEnd = at;
    const qsizetype dictAt = skipWhite(d, at);
    qsizetype lengthAt = -1, filterAt = -1, parmsAt = -1;
    const qsizetype dictEnd = walkDictionary(d, dictAt, "/Length", &lengthAt);
    walkDictionary(d, dictAt, "/Filter", &filterAt);
    walkDictionary(d, dictAt, "/DecodeParms", &parmsAt);
    if (dictEnd < 0 || lengthAt < 0 || parmsAt >= 0 || dictEnd > piece.end) return std::nullopt;

    // The length, given or kept in an object of its own.
    qsizetype lengthEnd = lengthAt;
    std::optional<qint64> length;
    if (const auto ref = readReference(d, lengthEnd))
        length = integerObject(d, layout, *ref);
    else
        length = readInt(d, lengthEnd);
    if (!length) return std::nullopt;

    // No filter, or Flate alone.
    bool compressed = false;
    if (filterAt >= 0) {
        qsizetype i = skipWhite(d, filterAt);
        const bool array = i < d.size() && d[i] == '[';
        if (array) i = skipWhite(d, i + 1);
        if (d.mid(i, 12) != "/FlateDecode" || !endsToken(d, i + 12)) return std::nullopt;
        i += 12;
        if (array && (i = skipWhite(d, i)) < d.size() && d[i] != ']') return std::nullopt;
        compressed = true;
    }

    at = dictEnd;
    if (!readKeyword(d, at, "stream")) return std::nullopt;
    if (d.mid(at, 2) == "\r\n")
        at += 2;
    else if (at < d.size() && d[at] == '\n')
        at += 1;
    else
        return std::nullopt;
    const qsizetype dataEnd = at + qsizetype(*length);
    qsizetype after = dataEnd;
    if (*length < 0 || dataEnd > piece.end || !readKeyword(d, after, "endstream")) return std::nullopt;

    const QByteArray data = d.mid(at, dataEnd - at);
    const auto cmap = compressed ? inflate(data) : std::optional<QByteArray>(data);
    if (!cmap) return std::nullopt;
    const QByteArray letters = storedLettersCMap(*cmap);
    if (letters == *cmap) return std::nullopt;
    const QByteArray written = compressed ? deflate(letters) : letters;

    QByteArray object = d.mid(piece.begin, headerEnd - piece.begin) + '\n';
    object += d.mid(dictAt, lengthAt - dictAt) + ' ' + QByteArray::number(written.size())
        + d.mid(lengthEnd, dictEnd - lengthEnd);
    object += "\nstream\n" + written + "\nendstream\nendobj\n";
    return object;
}

QByteArray xrefLine(qint64 offset, qint64 generation, bool used)
{
    return QByteArray::number(offset).rightJustified(10, '0') + ' '
        + QByteArray::number(generation).rightJustified(5, '0') + (used ? " n \n" : " f \n");
}

// ---- A written file, read where it lies ----

// A file's bytes, mapped read-only where the system can (else read whole). The mapped pages
// are the file's own: a pass that walks the file front to back gives back those behind it,
// and the kernel reads them again from its cache should they be touched once more, so a file
// of any size costs the process no more than a few steps of it.
class MappedFile {
public:
    bool open(const QString& path)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly)) return false;
        const qint64 size = m_file.size();
        if (size > 0 && size <= std::numeric_limits<qsizetype>::max()) m_map = m_file.map(0, size);
        if (m_map) {
            m_bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(m_map), qsizetype(size));
            return true;
        }
        m_bytes = m_file.readAll();
        return m_file.error() == QFileDevice::NoError;
    }

    // The file's bytes (a view of the map: never to be changed).
    const QByteArray& bytes() const { return m_bytes; }

    // A pass has reached `at`: the pages before it go back once they make a step.
    void reached(qsizetype at)
    {
        if (at - m_released >= kStep) release(m_released, at);
    }

    // Every page goes back, and the next pass starts from the front.
    void releaseAll()
    {
        release(0, m_bytes.size());
        m_released = 0;
    }

private:
    static constexpr qsizetype kStep = qsizetype(4) << 20;

    void release(qsizetype from, qsizetype to)
    {
        m_released = std::max(m_released, to);
#ifdef Q_OS_UNIX
        if (!m_map) return;
        static const qsizetype page = qsizetype(::sysconf(_SC_PAGESIZE));
        const qsizetype begin = from / page * page;  // the map starts on a page
        const qsizetype end = std::min(to, m_bytes.size()) / page * page;
        if (end > begin) ::madvise(m_map + begin, size_t(end - begin), MADV_DONTNEED);
#else
        Q_UNUSED(from);
        Q_UNUSED(to);
#endif
    }

    QFile m_file;
    uchar* m_map = nullptr;
    QByteArray m_bytes;
    qsizetype m_released = 0;
};

// The rewritten file, written front to back: short pieces gathered in a buffer, long runs of
// the source written from its map as they are.
class OrderedWriter {
public:
    explicit OrderedWriter(QFile& file) : m_file(file) { m_buffer.reserve(kBuffer); }

    qint64 position() const { return m_position; }

    void write(const char* data, qsizetype size)
    {
        m_position += size;
        if (m_buffer.size() + size > kBuffer) flush();
        if (size >= kBuffer)
            put(data, size);
        else
            m_buffer.append(data, size);
    }
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

    // Everything written out; false when any of it could not be.
    bool finish()
    {
        flush();
        return m_ok && m_file.flush() && m_file.error() == QFileDevice::NoError;
    }

private:
    static constexpr qsizetype kBuffer = qsizetype(1) << 20;

    void flush()
    {
        put(m_buffer.constData(), m_buffer.size());
        m_buffer.resize(0);
    }
    void put(const char* data, qsizetype size)
    {
        if (m_ok && size > 0) m_ok = m_file.write(data, size) == size;
    }

    QFile& m_file;
    QByteArray m_buffer;
    qint64 m_position = 0;
    bool m_ok = true;
};

enum class Rewrite { Unchanged, Written, Failed };

// The PDF of `source` with every font's copy-out map in stored letters, written to `out`
// byte for byte as searchablePdf() makes it; Unchanged, with nothing written, when
// searchablePdf() would give the PDF back as it was.
Rewrite writeSearchable(MappedFile& source, QFile& out)
{
    const QByteArray& d = source.bytes();
    auto layout = readLayout(d);
    source.releaseAll();  // the table, at the end
    if (!layout) return Rewrite::Unchanged;
    const qsizetype objects = qsizetype(layout->entries.size());
    {
        const Reached reached = [&source](qsizetype at) { source.reached(at); };
        const auto pieces = readPieces(d, *layout, reached);
        source.releaseAll();
        if (!pieces || pieces->isEmpty()) return Rewrite::Unchanged;
        const QSet<qint64> maps = copyOutMaps(d, *layout, *pieces, reached);
        source.releaseAll();

        // The maps rewritten first (there are a few per font): with none to change, nothing is written.
        QHash<qint64, QByteArray> rewritten;
        for (const Piece& piece : *pieces) {
            if (!maps.contains(piece.number)) continue;
            if (auto object = storedLettersStream(d, *layout, piece)) rewritten.insert(piece.number, *object);
        }
        source.releaseAll();
        if (rewritten.isEmpty()) return Rewrite::Unchanged;

        // The objects in their order, runs of unchanged ones copied as they lie; each object's
        // table entry takes its new offset (the old ones are read no more).
        OrderedWriter writer(out);
        std::vector<XrefEntry>& entries = layout->entries;
        qsizetype run = 0;  // the unchanged bytes not yet written start here
        const auto writeRun = [&](qsizetype end) {
            writer.write(d.constData() + run, end - run);
            source.reached(end);
            run = end;
        };
        for (const Piece& piece : *pieces) {
            const auto object = rewritten.constFind(piece.number);
            if (object != rewritten.cend()) {
                writeRun(piece.begin);
                entries[size_t(piece.number)].offset = writer.position();
                writer.write(*object);
                run = piece.end;
                continue;
            }
            entries[size_t(piece.number)].offset = writer.position() + (piece.begin - run);
            if (piece.end - run >= (qsizetype(4) << 20)) writeRun(piece.end);
        }
        writeRun(layout->xrefAt);
        source.releaseAll();

        const qint64 xrefAt = writer.position();
        writer.write(QByteArrayLiteral("xref\n"));
        for (const auto& [first, count] : layout->sections) {
            writer.write(QByteArray::number(first) + ' ' + QByteArray::number(count) + '\n');
            for (qint64 n = first; n < first + count; ++n) {
                const XrefEntry& entry = entries[size_t(n)];
                writer.write(xrefLine(entry.offset, entry.generation, entry.used));
            }
        }
        writer.write("trailer\n" + layout->trailer + "\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n");
        if (!writer.finish()) return Rewrite::Failed;
    }
    layout.reset();  // the check reads a table of its own

    // What was written reads back object for object, or the file stays as it was.
    MappedFile written;
    if (!written.open(out.fileName())) return Rewrite::Failed;
    const auto check = readLayout(written.bytes());
    written.releaseAll();
    if (!check || qsizetype(check->entries.size()) != objects
        || !readPieces(written.bytes(), *check, [&written](qsizetype at) { written.reached(at); }))
        return Rewrite::Unchanged;
    return Rewrite::Written;
}

}  // namespace

QString storedLetters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {  // the presentation forms all lie in the BMP
        if (!isPresentationForm(c.unicode()) || !isContextualForm(c)) {
            out += c;
            continue;
        }
        QString letters = c.decomposition();
        // A mark's own forms («ﹰ» is a blank and a fathatan): the glyph is the mark alone.
        if (letters.size() > 1 && letters.front() == u' '
            && std::all_of(letters.begin() + 1, letters.end(),
                           [](QChar m) { return m.category() == QChar::Mark_NonSpacing; }))
            letters.remove(0, 1);
        out += letters;
    }
    return out;
}

QByteArray storedLettersCMap(const QByteArray& cmap)
{
    QByteArray out;
    bool changed = false;
    qsizetype at = 0;
    for (;;) {
        const qsizetype chars = cmap.indexOf("beginbfchar", at);
        const qsizetype ranges = cmap.indexOf("beginbfrange", at);
        if (chars < 0 && ranges < 0) break;
        const bool range = chars < 0 || (ranges >= 0 && ranges < chars);
        const qsizetype begin = (range ? ranges : chars) + (range ? 12 : 11);
        const qsizetype end = cmap.indexOf(range ? "endbfrange" : "endbfchar", begin);
        if (end < 0) return cmap;
        const auto list = tokens(cmap.mid(begin, end - begin));
        if (!list) return cmap;
        bool blockChanged = false;
        const auto body = range ? storedRanges(*list, blockChanged) : storedChars(*list, blockChanged);
        if (!body) return cmap;
        out += cmap.mid(at, begin - at) + (blockChanged ? *body : cmap.mid(begin, end - begin));
        changed = changed || blockChanged;
        at = end;
    }
    if (!changed) return cmap;
    return out + cmap.mid(at);
}

QByteArray searchablePdf(const QByteArray& pdf)
{
    const auto layout = readLayout(pdf);
    if (!layout) return pdf;
    const auto pieces = readPieces(pdf, *layout);
    if (!pieces || pieces->isEmpty()) return pdf;

    const QSet<qint64> maps = copyOutMaps(pdf, *layout, *pieces);

    QByteArray out = pdf.left(pieces->first().begin);
    std::vector<qint64> offsets(layout->entries.size(), 0);
    bool changed = false;
    for (const Piece& piece : *pieces) {
        offsets[size_t(piece.number)] = out.size();
        const auto rewritten = maps.contains(piece.number) ? storedLettersStream(pdf, *layout, piece) : std::nullopt;
        out += rewritten ? *rewritten : pdf.mid(piece.begin, piece.end - piece.begin);
        changed = changed || rewritten.has_value();
    }
    if (!changed) return pdf;

    const qsizetype xrefAt = out.size();
    out += "xref\n";
    for (const auto& [first, count] : layout->sections) {
        out += QByteArray::number(first) + ' ' + QByteArray::number(count) + '\n';
        for (qint64 n = first; n < first + count; ++n) {
            const XrefEntry& entry = layout->entries[size_t(n)];
            out += xrefLine(entry.used ? offsets[size_t(n)] : entry.offset, entry.generation, entry.used);
        }
    }
    out += "trailer\n" + layout->trailer + "\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";

    // What was written reads back object for object, or the file stays as it was.
    const auto check = readLayout(out);
    if (!check || !readPieces(out, *check) || check->entries.size() != layout->entries.size()) return pdf;
    return out;
}

PdfRewrite writeSearchablePdf(const QString& source, const QString& target)
{
    MappedFile pdf;
    if (!pdf.open(source)) return PdfRewrite::Failed;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return PdfRewrite::Failed;
    switch (writeSearchable(pdf, out)) {
    case Rewrite::Unchanged: return PdfRewrite::Unchanged;
    case Rewrite::Written: return PdfRewrite::Written;
    case Rewrite::Failed: break;
    }
    return PdfRewrite::Failed;
}

bool makePdfSearchable(const QString& path)
{
    // The searchable form is written beside the file (or, in a folder that takes no new file,
    // in the temporary folder), then over the file in place: the file keeps its permissions,
    // and a failure is reported.
    SideFile side(path);
    QTemporaryFile temporary;
    QString written;
    if (side.create()) {
        written = side.path();
    } else if (temporary.open()) {
        written = temporary.fileName();
        temporary.close();
    } else {
        return false;
    }
    switch (writeSearchablePdf(path, written)) {
    case PdfRewrite::Unchanged: return true;
    case PdfRewrite::Failed: return false;
    case PdfRewrite::Written: break;
    }
    QFile from(written);
    QFile file(path);
    if (!from.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    bool copied = true;
    QByteArray chunk;
    while (copied && !(chunk = from.read(qint64(1) << 20)).isEmpty()) copied = file.write(chunk) == chunk.size();
    copied = copied && from.error() == QFileDevice::NoError && file.flush();
    file.close();
    return copied && file.error() == QFileDevice::NoError;
}

}  // namespace reports::engine
