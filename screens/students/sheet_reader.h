#pragma once
// The first sheet of a spreadsheet file (.xlsx, .ods or .csv) as rows of text, for bringing a
// class of students in.
//
// Every workbook's zip is taken apart here first: each part a sheet needs is inflated with a
// hard cap at the size the zip's directory states for it (and all of them together at most
// kMaxInflated), so a tiny file claiming gigabytes is refused before it takes the memory.
// OpenDocument sheets (.ods) are then read with liborcus, from those parts put together
// again as a plain stored zip. Excel workbooks (.xlsx) are read here from their parts
// (workbook, relationships, shared strings, the first sheet), not with liborcus: its 0.17
// reads no cells from a workbook whose sheet part is named by an absolute path (as openpyxl
// names it), and gave none of the text cells of the student list's own export (inline
// strings) either. CSV files are read here too, not by liborcus, whose CSV reader turns a
// national code such as 0033333333 into a number: every cell stays the text it is (UTF-8,
// with or without its mark, else Windows-1256).
//
// Cells come as text: a number cell as its shortest text ("12", "18.5"), a text cell as it
// stands. Rows and columns keep their places (empty cells are empty strings).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace students::sheet {

enum class SheetError {
    None,
    NotASpreadsheet,  // not a workbook or a text table
    Empty,  // no cell at all in the first sheet
    TooManyRows,  // more than kMaxRows rows below the headings
    CellTooLong,  // a cell of more than kMaxCellChars characters
    ZipBomb,  // entries that inflate far beyond what a sheet of students needs
    Unreadable,  // the file cannot be read
};

constexpr int kMaxRows = 100000;
constexpr int kMaxCellChars = 100000;
constexpr qint64 kMaxInflated = qint64(160) << 20;
constexpr int kMaxColumns = 256;

struct Sheet {
    QList<QStringList> rows;  // row 0 holds the headings
    SheetError error = SheetError::None;
    int errorRow = 0;  // for CellTooLong: the 1-based row of the cell
    QString fileName;  // the file's name, without its folder
    QByteArray sha256;  // the SHA-256 (hex) of the bytes read, for the history
};

Sheet readSheet(const QString& path);

// The clerk's sentence for each error.
QString errorText(const Sheet& sheet);

}  // namespace students::sheet
