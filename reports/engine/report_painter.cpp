#include "reports/engine/report_painter.h"

#include "reports/engine/paginator.h"
#include "reports/engine/side_file.h"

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


void paintItems(QPainter& painter, const Page& page, bool rightToLeft)
{
    painter.save();
    painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (const PageItem& item : page.items) {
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

} // namespace

PageSource pagesOf(const PageModel& model)
{
    PageSource source;
    source.pageCount = model.pageCount();
    source.paperWidth = model.paperWidth;
    source.paperHeight = model.paperHeight;
    source.rightToLeft = !model.layout || model.layout->rightToLeft;
    source.caption = model.caption();
    source.page = [&model](int index) { return model.pages.value(index); };
    return source;
}

PageSource pagesOf(const ReportDocument& document)
{
    PageSource source;
    source.pageCount = document.pageCount();
    source.paperWidth = document.paperWidth();
    source.paperHeight = document.paperHeight();
    source.rightToLeft = document.layout()->rightToLeft;
    source.caption = document.caption();
    source.page = [&document](int index) { return document.page(index); };
    return source;
}

void paintPageTwips(QPainter& painter, const PageModel& model, int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= model.pages.size()) return;
    paintItems(painter, model.pages.at(pageIndex), !model.layout || model.layout->rightToLeft);
}

void paintPage(QPainter& painter, const Page& page, const PageSource& source, const QRectF& target)
{
    if (source.paperWidth <= 0 || source.paperHeight <= 0) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / source.paperWidth, target.height() / source.paperHeight);
    paintItems(painter, page, source.rightToLeft);
    painter.restore();
}

void paintPage(QPainter& painter, const PageModel& model, int pageIndex, const QRectF& target)
{
    if (pageIndex < 0 || pageIndex >= model.pages.size()) return;
    paintPage(painter, model.pages.at(pageIndex), pagesOf(model), target);
}

void preparePrinter(QPrinter& printer, const PageSource& source)
{
    const QPageSize size(QSizeF(source.paperWidth / 1440.0, source.paperHeight / 1440.0),
                         QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()));
    printer.setFullPage(true);
    printer.setDocName(source.caption.trimmed());
}

void preparePrinter(QPrinter& printer, const PageModel& model)
{
    preparePrinter(printer, pagesOf(model));
}

PrintResult printPages(QPrinter& printer, const PageSource& source, int fromPage, int toPage,
                       const PageProgress& progress)
{
    if (source.pageCount <= 0) return PrintResult::Failed;
    printer.setFullPage(true);
    const int first = std::clamp(fromPage > 0 ? fromPage : 1, 1, source.pageCount);
    const int last = toPage > 0 ? std::clamp(toPage, first, source.pageCount) : source.pageCount;
    QPainter painter;
    if (!painter.begin(&printer)) return PrintResult::Failed;
    const QRectF paper(QPointF(0, 0), printer.paperRect(QPrinter::DevicePixel).size());
    const int total = last - first + 1;
    for (int page = first; page <= last; ++page) {
        if (page > first && !printer.newPage()) {
            painter.end();
            return PrintResult::Failed;
        }
        paintPage(painter, source.page(page - 1), source, paper);
        if (progress && !progress(page - first + 1, total)) {
            printer.abort();
            painter.end();
            return PrintResult::Cancelled;
        }
    }
    return painter.end() ? PrintResult::Done : PrintResult::Failed;
}

bool printPages(QPrinter& printer, const PageModel& model, int fromPage, int toPage)
{
    return printPages(printer, pagesOf(model), fromPage, toPage, {}) == PrintResult::Done;
}

PrintResult writePdf(const PageSource& source, const QString& path, const PageProgress& progress)
{
    if (path.isEmpty() || source.pageCount <= 0) return PrintResult::Failed;
    SideFile file(path);
    if (!file.create()) return PrintResult::Failed;
    PrintResult result = PrintResult::Failed;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file.path());
        printer.setCreator(QStringLiteral("Vorlan1"));
        preparePrinter(printer, source);
        result = printPages(printer, source, 0, 0, progress);
    }
    if (result != PrintResult::Done) return result;  // the side file goes with `file`
    if (QFileInfo(file.path()).size() <= 0 || !file.commit()) return PrintResult::Failed;
    return PrintResult::Done;
}

bool writePdf(const PageModel& model, const QString& path)
{
    return writePdf(pagesOf(model), path) == PrintResult::Done;
}

} // namespace reports::engine
