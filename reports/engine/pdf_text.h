#pragma once
// The text a PDF gives when it is copied or searched. The PDF printer takes each glyph's
// text from the font's character map, and a Persian face reaches its joined letter shapes
// only through the Arabic presentation forms, so «لیست» would copy out as «ﻟﯿﺴﺖ» and no
// search would find it. These rewrite the fonts' copy-out maps (their /ToUnicode CMaps) to
// give the letters as stored; what the pages show does not change.
#include <QByteArray>
#include <QString>

namespace reports::engine {

// The letters a text of presentation forms shows: each Arabic presentation form (initial,
// medial, final, isolated, ligature) becomes its letter or letters, «ﻻ» → «لا»; everything
// else stays as it is.
QString storedLetters(const QString& text);

// A copy-out map (a ToUnicode CMap) with every destination in stored letters.
QByteArray storedLettersCMap(const QByteArray& cmap);

// The PDF with every font's copy-out map in stored letters, streams and cross-reference
// table rebuilt. A PDF with nothing to change, or of a structure this does not read
// (cross-reference streams, incremental updates, encryption), comes back as it was.
QByteArray searchablePdf(const QByteArray& pdf);

// What writeSearchablePdf() made of a file.
enum class PdfRewrite {
    Unchanged,  // nothing to change, or a structure this does not read: the source is the result
    Written,  // the target holds the searchable PDF
    Failed,  // the source could not be read, or the target written
};

// searchablePdf() from the file at `source` to the file at `target` (made or emptied), byte
// for byte, without holding either file in memory: the source is read where it lies, runs of
// objects that do not change are copied as they are. After Unchanged, what the target holds
// is of no use.
PdfRewrite writeSearchablePdf(const QString& source, const QString& target);

// searchablePdf() on a written file, in place; false when it cannot be read or written back.
bool makePdfSearchable(const QString& path);

}  // namespace reports::engine
