/*
 * Finds sections and controls of a layout by name, and builds the layouts and controls themselves.
 * A lookup goes from the layout to one of its seven sections and then through that section's
 * controls, giving nullptr when either step finds nothing. The builders share two helpers, one
 * that sets kind, name and place and one that adds what printed text needs, and return plain
 * values that the caller puts into a section.
 */
#include "reports/engine/report_layout.h"

namespace reports::engine {

Control* Section::control(const QString& controlName)
{
    // Names match without regard to case, and the first match wins over a later duplicate. The
    // pointer leads into the vector's storage, so appending to or removing from controls can
    // invalidate it.
    for (Control& c : controls)
        if (c.name.compare(controlName, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

const Control* Section::control(const QString& controlName) const
{
    return const_cast<Section*>(this)->control(controlName);
}

Section* ReportLayout::section(const QString& sectionName)
{
    // Sections start out unnamed, so the empty check keeps an empty sectionName from matching one
    // of them. A section can be found only after its name has been set.
    for (Section* s : {&reportHeader, &pageHeader, &groupHeader, &detail, &groupFooter, &pageFooter, &reportFooter})
        if (!s->name.isEmpty() && s->name.compare(sectionName, Qt::CaseInsensitive) == 0) return s;
    return nullptr;
}

const Section* ReportLayout::section(const QString& sectionName) const
{
    return const_cast<ReportLayout*>(this)->section(sectionName);
}

Control* ReportLayout::control(const QString& sectionName, const QString& controlName)
{
    Section* s = section(sectionName);
    return s ? s->control(controlName) : nullptr;
}

const Control* ReportLayout::control(const QString& sectionName, const QString& controlName) const
{
    return const_cast<ReportLayout*>(this)->control(sectionName, controlName);
}

std::shared_ptr<ReportLayout> newLayout(const QString& name, const QString& caption, int width)
{
    // Margins, A4 paper and right-to-left order keep the struct's defaults; the sections are still
    // unnamed, with no height and no controls.
    auto r = std::make_shared<ReportLayout>();
    r->name = name;
    r->caption = caption;
    r->width = width;
    r->defaultFont = {QStringLiteral("Arial"), 8.25, false};
    return r;
}

namespace {

Control placed(ControlKind kind, const QString& name, int left, int top, int width, int height)
{
    // Whatever is not set here keeps Control's defaults, such as black, left alignment and two
    // decimals.
    Control c;
    c.kind = kind;
    c.name = name;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    return c;
}

}  // namespace

// A control that prints text: placed, aligned, in its font and colour.
static Control written(ControlKind kind, const QString& name, int left, int top, int width, int height, Align align,
                       const FontChoice& font, QColor color)
{
    Control c = placed(kind, name, left, top, width, height);
    c.align = align;
    c.font = font;
    c.color = color;
    return c;
}

Control label(const QString& name, const QString& caption, int left, int top, int width, int height, Align align,
              const FontChoice& font, QColor color)
{
    Control c = written(ControlKind::Label, name, left, top, width, height, align, font, color);
    c.caption = caption;
    return c;
}

Control textBox(const QString& name, const QString& field, int left, int top, int width, int height, Align align,
                const FontChoice& font, QColor color)
{
    Control c = written(ControlKind::TextBox, name, left, top, width, height, align, font, color);
    c.field = field;
    return c;
}

Control function(const QString& name, FunctionKind kind, const QString& field, int left, int top, int width, int height,
                 Align align, const FontChoice& font, QColor color)
{
    // Decimals stay at 2 unless the caller changes them on the returned control. The field matters
    // for Sum and Average only.
    Control c = written(ControlKind::Function, name, left, top, width, height, align, font, color);
    c.function = kind;
    c.field = field;
    return c;
}

Control line(const QString& name, int left, int top, int width, int height)
{
    // Width and height are offsets to the end point: left 100, top 50, width 300 and height 0 draw
    // from (100, 50) to (400, 50).
    return placed(ControlKind::Line, name, left, top, width, height);
}

Control shape(const QString& name, int left, int top, int width, int height)
{
    return placed(ControlKind::Shape, name, left, top, width, height);
}

}  // namespace reports::engine
