#pragma once
// The columns of a tabular report written once: each column's heading (a label in a header
// section), the text box under it in the detail, and the sheet's column of the same heading
// and field all come from one table of the report's. Also the parts the two lists (of the
// students, of the changes) share: the title over the report's date, the count at the end,
// and the sheet made of them.
#include "reports/engine/report_layout.h"
#include "reports/engine/xlsx_writer.h"

#include <span>

namespace reports::engine {

// Where a control stands in its section, in twips.
struct Place {
    int left = 0, top = 0, width = 0, height = 0;
};

// One column of a report. The heading and its text box each have their own place: the
// printed forms set them a few twips apart.
struct Column {
    const char* heading;  // the heading label's name
    QString caption;
    Place headingPlace;
    const char* box;  // the text box's name
    const char* field;
    Place boxPlace;
    Align boxAlign = Align::Center;
};

// The columns' heading labels, centred, in the table's order.
QVector<Control> headings(std::span<const Column> columns, const FontChoice& font);
// The columns' text boxes, in the table's order.
QVector<Control> textBoxes(std::span<const Column> columns, const FontChoice& font);
// The sheet's columns, right to left as the report reads: each heading as the layout's
// section prints it (a caption changed since shows so) over its field.
QVector<SheetColumn> sheetColumns(const ReportLayout& layout, const QString& section, std::span<const Column> columns);

// A list's report header: its title (Label7) and, at the left under it, "تاريخ گزارش:"
// (Label11) and the date it is printed on (Label10).
QVector<Control> listTitle(const QString& title, const Place& place, const FontChoice& titleFont,
                           const FontChoice& dateFont);
// A list's report footer: a rule over the printed width (Line1), then the caption (Label8)
// and the number of lines (Function1).
QVector<Control> countFooter(int width, const QString& caption, const Place& captionPlace, const Place& countPlace,
                             const FontChoice& font);
// A list's sheet: named by its title, the title and the date at the top of each sheet page,
// the count at the bottom, and a column under each heading of the page header (Section2).
SheetLayout listSheet(const ReportLayout& layout, std::span<const Column> columns, const QString& date, qsizetype rows);

}  // namespace reports::engine
