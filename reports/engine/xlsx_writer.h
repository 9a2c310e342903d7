#pragma once
// A report's lines as one spreadsheet worksheet (.xlsx), written with libxlsxwriter in its
// constant-memory mode, so a class report card of a million lines needs no more memory
// than one of ten.
//
// The sheet reads right to left. Its first row holds the column headings as the report
// prints them, then one row per detail line in the report's order: numbers as number
// cells, texts as text cells, an empty value as an empty cell. The report's title and date
// go into the sheet's name and printed header, never into the data rows. Totals, when the
// report has them, follow the lines: their captions in one row and their values under them.
// Each column is as wide as its heading and its longest text; every cell is in the report's
// face.
#include "reports/engine/row_set.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

namespace reports::engine {

struct SheetColumn {
    QString heading;  // as the report prints it
    QString field;  // the row's column it shows
    QString text;  // with no field: the same text on every line (a heading value of the report)
};

struct SheetTotal {
    QString caption;
    double value = 0;
};

struct SheetLayout {
    QString name;  // the worksheet's name (cut to 31 characters, characters Excel refuses replaced)
    QString header;  // printed at the top of each sheet page, centred: title and date
    QString footer;  // printed at the bottom, centred; may be empty
    QVector<SheetColumn> columns;  // right to left as the report reads
    QVector<SheetTotal> totals;
    QString font = QStringLiteral("Tahoma");  // every cell's face: the report's own

    bool isEmpty() const { return columns.isEmpty(); }
};

enum class XlsxResult { Done, Cancelled, Failed, TooManyRows, DiskFull };

// The rows a worksheet holds at most, headings included.
constexpr int kSheetRowLimit = 1048576;

// Writes the sheet beside `path` and renames it there when complete: a cancelled or failed
// export leaves no file of that name, and an older file of that name as it was. The
// library's own temporary files go beside `path` too, so a full system temporary folder
// costs no row; a disk without room for the sheet is DiskFull, and so is a written sheet
// that, read back, lacks its last row (the library does not check its temporary writes). `done` (if given) counts the lines written, for a
// progress display on another thread; setting `cancel` stops at the next line.
XlsxResult writeXlsx(const SheetLayout& sheetLayout, const RowSet& rows, const QString& path,
                     std::atomic<int>* done = nullptr, const std::atomic<bool>* cancel = nullptr);

// The same over lines that are not held whole: `blocks` hands every line in order, in blocks,
// to the function it is given (from the first line each time it is called; that function
// returns false to stop it, and it then returns false). It is called twice: once for the
// columns' widths, once to write. `lines` is their number. Throws what `blocks` throws.
using LineBlocks = std::function<bool(const std::function<bool(const RowSet& block)>& each)>;
XlsxResult writeXlsx(const SheetLayout& sheetLayout, qint64 lines, const LineBlocks& blocks, const QString& path,
                     std::atomic<int>* done = nullptr, const std::atomic<bool>* cancel = nullptr);

// The name a worksheet can carry: at most 31 characters, none of []:*?/\ (replaced by a
// blank), no apostrophe at either end, never empty.
QString sheetName(const QString& wanted);

}  // namespace reports::engine
