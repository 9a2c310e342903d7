#pragma once
// The columns of a tabular report written once: each column's heading (a label in a header
// section), the text box under it in the detail, and the sheet's column of the same heading
// and field all come from one table of the report's.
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

}  // namespace reports::engine
