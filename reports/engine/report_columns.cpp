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
        const Control* heading = layout.control(section, QString::fromLatin1(c.heading));
        sheet.append({heading ? heading->caption : QString(), QString::fromLatin1(c.field), QString()});
    }
    return sheet;
}

}  // namespace reports::engine
