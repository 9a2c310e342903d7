#pragma once
// The layout of a banded report: page set-up, the seven sections and their controls, all
// measured in twips (1/1440 inch) from the section's left and top edges.
//
// A layout is plain data. The paginator (paginator.h) turns a layout and its rows into pages
// of positioned items; the painter (report_painter.h) draws those pages on the screen, on a
// printer or into a PDF file.
#include <QColor>
#include <QString>
#include <QVector>

#include <memory>

namespace reports::engine {

enum class Align { Left, Center, Right };

struct FontChoice {
    QString face = QStringLiteral("Arial");
    double points = 8.25;
    bool bold = false;
    // The face for Persian letters when the layout's face has none of its own (Arial);
    // empty: whatever the font set-up falls back to.
    QString persianFace = {};
};

enum class ControlKind {
    Label,  // prints its caption; "%D", "%p" and the like are replaced when printed
    TextBox,  // prints one column of the current row
    Function,  // prints a count, sum or average over the lines of its scope
    Line,  // a straight line from (left, top) to (left + width, top + height)
    Shape,  // a rectangle
};

enum class FunctionKind { Count, Sum, Average };

struct Control {
    ControlKind kind = ControlKind::Label;
    QString name;
    int left = 0, top = 0, width = 0, height = 0;
    QString caption;  // Label
    QString field;  // TextBox, Function (Sum, Average)
    FunctionKind function = FunctionKind::Count;
    int decimals = 2;  // Function: at most this many decimals
    FontChoice font;
    QColor color = Qt::black;
    Align align = Align::Left;
};

enum class SectionKind { ReportHeader, PageHeader, GroupHeader, Detail, GroupFooter, PageFooter, ReportFooter };

struct Section {
    SectionKind kind = SectionKind::Detail;
    QString name;  // the layout's name: "Section1" (detail) .. "Section7"
    int height = 0;
    QVector<Control> controls;

    Control* control(const QString& name);
    const Control* control(const QString& name) const;
};

struct ReportLayout {
    QString name;  // "DataReport1"
    QString caption;  // the preview window's caption
    int width = 0;  // of the printed area, twips
    int leftMargin = 1440, rightMargin = 1440, topMargin = 1440, bottomMargin = 1440;
    int paperWidth = 11906, paperHeight = 16838;  // A4
    FontChoice defaultFont;  // Arial 8.25
    bool rightToLeft = true;

    // The rows of one group share the value of this column; empty: no grouping.
    QString groupKey;

    Section reportHeader {SectionKind::ReportHeader, {}, 0, {}};
    Section pageHeader {SectionKind::PageHeader, {}, 0, {}};
    Section groupHeader {SectionKind::GroupHeader, {}, 0, {}};
    Section detail {SectionKind::Detail, {}, 0, {}};
    Section groupFooter {SectionKind::GroupFooter, {}, 0, {}};
    Section pageFooter {SectionKind::PageFooter, {}, 0, {}};
    Section reportFooter {SectionKind::ReportFooter, {}, 0, {}};

    // A section by its layout name ("Section2"); nullptr when there is none.
    Section* section(const QString& name);
    const Section* section(const QString& name) const;
    Control* control(const QString& section, const QString& name);
    const Control* control(const QString& section, const QString& name) const;
};

// Builders that keep a layout's code as close to its tables as possible.
// An empty layout of a name, its preview window's caption and its printed width in twips,
// in the default font (Arial 8.25).
std::shared_ptr<ReportLayout> newLayout(const QString& name, const QString& caption, int width);
Control label(const QString& name, const QString& caption, int left, int top, int width, int height, Align align,
              const FontChoice& font, QColor color = Qt::black);
Control textBox(const QString& name, const QString& field, int left, int top, int width, int height, Align align,
                const FontChoice& font, QColor color = Qt::black);
Control function(const QString& name, FunctionKind kind, const QString& field, int left, int top, int width, int height,
                 Align align, const FontChoice& font, QColor color = Qt::black);
Control line(const QString& name, int left, int top, int width, int height = 0);
Control shape(const QString& name, int left, int top, int width, int height);

}  // namespace reports::engine
