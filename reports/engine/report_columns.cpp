/*
 * Turns a report's column table into layout controls, and later reads the finished layout back to
 * build the spreadsheet. Control names link the two steps: listTitle and countFooter create
 * Label7, Label11 and Label8, and listSheet looks them up again in Section4 and Section5, so they
 * must be placed there first.
 */
#include "reports/engine/report_columns.h"

namespace reports::engine {

QVector<Control> headings(std::span<const Column> columns, const FontChoice& font)
{
    QVector<Control> controls;
    for (const Column& c : columns) {
        const Place& p = c.headingPlace;
        controls.append(
            label(QString::fromLatin1(c.heading), c.caption, p.left, p.top, p.width, p.height, Align::Center, font));
    }
    return controls;
}

QVector<Control> textBoxes(std::span<const Column> columns, const FontChoice& font)
{
    QVector<Control> controls;
    for (const Column& c : columns) {
        const Place& p = c.boxPlace;
        controls.append(textBox(QString::fromLatin1(c.box), QString::fromLatin1(c.field), p.left, p.top, p.width,
                                p.height, c.boxAlign, font));
    }
    return controls;
}

QVector<SheetColumn> sheetColumns(const ReportLayout& layout, const QString& section, std::span<const Column> columns)
{
    QVector<SheetColumn> sheet;
    for (const Column& c : columns) {
        // A heading that is not in this section gives an empty caption, but its column is still
        // added, so the sheet keeps the table's count and order.
        const Control* heading = layout.control(section, QString::fromLatin1(c.heading));
        sheet.append({heading ? heading->caption : QString(), QString::fromLatin1(c.field), QString()});
    }
    return sheet;
}

QVector<Control> listTitle(const QString& title, const Place& place, const FontChoice& titleFont,
                           const FontChoice& dateFont)
{
    // Only the title's place comes from the caller. The date's box spans 0 to 1701 twips and ends
    // where its caption's box begins.
    return {
        label(QStringLiteral("Label7"), title, place.left, place.top, place.width, place.height, Align::Center,
              titleFont),
        label(QStringLiteral("Label11"), QStringLiteral("تاريخ گزارش:"), 1701, 567, 1134, 567, Align::Right, dateFont),
        label(QStringLiteral("Label10"), QStringLiteral("%D"), 0, 567, 1701, 240, Align::Right, dateFont),
    };
}

QVector<Control> countFooter(int width, const QString& caption, const Place& captionPlace, const Place& countPlace,
                             const FontChoice& font)
{
    const Place& c = captionPlace;
    const Place& n = countPlace;
    // Line1 leaves its height at 0, so it runs level from (0, 0) to (width, 0). A Count reads no
    // column, hence the empty field.
    return {
        line(QStringLiteral("Line1"), 0, 0, width),
        label(QStringLiteral("Label8"), caption, c.left, c.top, c.width, c.height, Align::Right, font),
        function(QStringLiteral("Function1"), FunctionKind::Count, QString(), n.left, n.top, n.width, n.height,
                 Align::Right, font),
    };
}

SheetLayout listSheet(const ReportLayout& layout, std::span<const Column> columns, const QString& date, qsizetype rows)
{
    SheetLayout sheet;
    const QString title = layout.control("Section4", "Label7")->caption.trimmed();
    sheet.name = title;
    // Label10 holds just the "%D" placeholder, so the date arrives here as ready text.
    sheet.header =
        title + QStringLiteral("   ") + layout.control("Section4", "Label11")->caption + QLatin1Char(' ') + date;
    // With 120 rows the footer is the caption, a space and "120"; Function1 is not consulted.
    sheet.footer = layout.control("Section5", "Label8")->caption + QLatin1Char(' ') + QString::number(rows);
    // Each heading over the line's column it stands above, right to left.
    sheet.columns = sheetColumns(layout, QStringLiteral("Section2"), columns);
    return sheet;
}

}  // namespace reports::engine
