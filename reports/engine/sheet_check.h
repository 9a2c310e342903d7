#pragma once
// Reads a written .xlsx back far enough to know that the spreadsheet library lost no row.
//
// In its constant-memory mode the library writes the rows to a temporary file without
// looking at what each write returned, and copies that file into the workbook when it is
// closed: a write that failed there (the disk full) leaves the sheet short by every later row,
// and the workbook is still "written". The last row's element and the sheet's end are looked
// for in the first worksheet of the zip, inflated as it streams by (no more than a buffer
// in memory).
#include <QString>

namespace reports::engine {

// Whether the first worksheet of the workbook at path holds row `lastRow` (1-based, as the
// sheet numbers them) and ends as a worksheet does.
bool sheetEndsWithRow(const QString& path, qint64 lastRow);

}  // namespace reports::engine
