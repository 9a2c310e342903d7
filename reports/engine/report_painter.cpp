#include "reports/engine/report_painter.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace reports::engine {

namespace {

constexpr int kTwipsPerPoint = 20;
constexpr int kPenTwips = 15;  // one screen pixel at 96 dpi; a hairline on paper

// A layout font in twips: painted under a transform that maps twips to the device, its
// pixel size is its size in twips.
QFont twipsFont(const FontSpec& spec)
{
    QFont font(spec.face);
    font.setPixelSize(std::max(1, int(std::lround(spec.points * kTwipsPerPoint))));
    font.setBold(spec.bold);
    return font;
}

Qt::Alignment horizontal(Align align)
{
    // Absolute: right means the right edge of the box in either reading direction.
    switch (align) {
    case Align::Right: return Qt::AlignRight | Qt::AlignAbsolute;
    case Align::Center: return Qt::AlignHCenter;
    case Align::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignAbsolute;
}

void paintText(QPainter& painter, const PageItem& item)
{
    if (item.text.isEmpty()) return;
    const Control& c = *item.control;
    QFont font = twipsFont(c.font);
    int flags = int(horizontal(c.align)) | Qt::AlignTop | Qt::TextDontClip;
    const QFontMetricsF metrics(font);
    if (item.rect.height() >= 2 * metrics.height()) {
        // A box with room for more lines wraps its text.
        flags |= Qt::TextWordWrap;
    } else {
        // A one-line box: the installed fonts run wider than the ones the layouts were
        // drawn with, so a text that does not fit is set a little smaller (down to 75%);
        // beyond that it runs past its box rather than lose its ends.
        const qreal advance = metrics.horizontalAdvance(item.text);
        if (advance > item.rect.width() && advance > 0) {
            const qreal scale = std::max<qreal>(0.75, item.rect.width() / advance);
            font.setPixelSize(std::max(1, int(font.pixelSize() * scale)));
        }
    }
    painter.setFont(font);
    painter.setPen(c.color);
    painter.drawText(QRectF(item.rect), flags, item.text);
}

} // namespace

void paintPageTwips(QPainter& painter, const PageModel& model, int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= model.pages.size()) return;
    const bool rightToLeft = !model.layout || model.layout->rightToLeft;
    painter.save();
    painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (const PageItem& item : model.pages.at(pageIndex).items) {
        switch (item.kind) {
        case PageItem::Text:
            paintText(painter, item);
            break;
        case PageItem::Line:
            painter.setPen(QPen(item.control ? item.control->color : QColor(Qt::black), kPenTwips));
            painter.drawLine(item.rect.topLeft(),
                             item.rect.topLeft() + QPoint(item.rect.width(), item.rect.height()));
            break;
        case PageItem::Rect:
            painter.setPen(QPen(item.control ? item.control->color : QColor(Qt::black), kPenTwips));
            painter.drawRect(item.rect);
            break;
        }
    }
    painter.restore();
}

void paintPage(QPainter& painter, const PageModel& model, int pageIndex, const QRectF& target)
{
    if (model.paperWidth <= 0 || model.paperHeight <= 0) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / model.paperWidth, target.height() / model.paperHeight);
    paintPageTwips(painter, model, pageIndex);
    painter.restore();
}

void preparePrinter(QPrinter& printer, const PageModel& model)
{
    const QPageSize size(QSizeF(model.paperWidth / 1440.0, model.paperHeight / 1440.0),
                         QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()));
    printer.setFullPage(true);
    printer.setDocName(model.caption().trimmed());
}

bool printPages(QPrinter& printer, const PageModel& model, int fromPage, int toPage)
{
    if (model.pages.isEmpty()) return false;
    printer.setFullPage(true);
    const int first = fromPage > 0 ? fromPage : 1;
    const int last = toPage > 0 ? std::min(toPage, model.pageCount()) : model.pageCount();
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    for (int page = first; page <= last; ++page) {
        if (page > first && !printer.newPage()) {
            painter.end();
            return false;
        }
        paintPage(painter, model, page - 1, QRectF(QPointF(0, 0), paper.size()));
    }
    return painter.end();
}

bool writePdf(const PageModel& model, const QString& path)
{
    if (path.isEmpty()) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setCreator(QStringLiteral("Vorlan1"));
    preparePrinter(printer, model);
    if (!printPages(printer, model)) return false;
    const QFileInfo written(path);
    return written.exists() && written.size() > 0;
}

} // namespace reports::engine
