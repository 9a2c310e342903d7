#include "reports/engine/report_painter.h"

#include "reports/engine/paginator.h"
#include "reports/engine/pdf_text.h"
#include "reports/engine/side_file.h"

#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <unordered_map>

#include <memory>
#include <vector>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace reports::engine {

namespace {

constexpr int kTwipsPerPoint = 20;
constexpr int kPenTwips = 15;  // one screen pixel at 96 dpi; a hairline on paper

// A layout font in twips: painted under a transform that maps twips to the device, its
// pixel size is its size in twips. A face named for Persian letters takes them; the
// layout's face keeps Latin letters and digits.
QFont makeFont(const FontChoice& choice)
{
    QFont font(choice.face);
    if (!choice.persianFace.isEmpty()) font.setFamilies({QFontInfo(font).family(), choice.persianFace});
    font.setPixelSize(std::max(1, int(std::lround(choice.points * kTwipsPerPoint))));
    font.setBold(choice.bold);
    return font;
}

QString fontKey(const FontChoice& choice)
{
    return choice.face + QLatin1Char('|') + choice.persianFace + QLatin1Char('|') + QString::number(choice.points)
        + (choice.bold ? QLatin1String("|b") : QLatin1String("|"));
}

struct LineHash {
    template <class Key> std::size_t operator()(const Key& key) const noexcept
    {
        return qHash(key.second, qHash(key.first.first) ^ std::size_t(key.first.second));
    }
};

// Fonts and shaped texts, made once: a report repeats its fonts on every item and most of
// its texts (headings, course names, grades) on every page.
class TextCache {
public:
    struct Font {
        QFont font;
        qreal lineHeight;
    };

    const Font& font(const FontChoice& choice)
    {
        const QString key = fontKey(choice);
        auto it = m_fonts.find(key);
        if (it == m_fonts.end()) {
            const QFont f = makeFont(choice);
            it = m_fonts.insert(key, std::make_shared<Font>(Font {f, QFontMetricsF(f).height()}));
        }
        return **it;
    }

    // A one-line text shaped once in a font (the text's own direction, set from its left
    // end): drawing it again skips the shaping, the costly part of painting a page.
    // Forgets the shaped texts when there are many; only between pages, as the texts of
    // the page being painted are in use.
    void trim()
    {
        if (m_lines.size() > 8000) m_lines.clear();
    }

    const QTextLayout& line(const Font& base, int pixelSize, const QString& text)
    {
        const LineKey key {{&base, pixelSize}, text};
        auto it = m_lines.find(key);
        if (it != m_lines.end()) return *it->second;
        QFont font = base.font;
        font.setPixelSize(pixelSize);
        auto layout = std::make_unique<QTextLayout>(text, font);
        QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::NoWrap);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        if (line.isValid()) {
            line.setLineWidth(1e9);
            line.setPosition(QPointF(0, 0));
        }
        layout->endLayout();
        return *m_lines.emplace(key, std::move(layout)).first->second;
    }

private:
    using LineKey = std::pair<std::pair<const Font*, int>, QString>;  // font, pixel size, text
    QHash<QString, std::shared_ptr<Font>> m_fonts;
    std::unordered_map<LineKey, std::unique_ptr<QTextLayout>, LineHash> m_lines;
};

TextCache& textCache()
{
    thread_local TextCache cache;
    return cache;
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

// A text item made ready to paint.
struct PlacedText {
    const PageItem* item = nullptr;
    const TextCache::Font* font = nullptr;
    bool wrap = false;  // a box with room for more lines wraps its text
    qreal scale = 1;  // the font's size against the layout's
    qreal baseline = 0;  // one-line texts: where their letters stand
    int row = -1;
    int run = -1;  // the printing of a section it belongs to
    const QTextLayout* line = nullptr;  // one-line texts, shaped at full size
};

// Lays out the texts of a page. A one-line box whose text does not fit (the installed
// fonts run wider than the ones the layouts were drawn with) is set a little smaller,
// down to 75%; beyond that the text runs past its box rather than lose its ends. Labels of
// one font in one printing of a section share one size, so a long label is never smaller
// than its neighbours; and every one-line text of a row stands on one baseline, whatever
// its font and however its box sits a twip or two higher or lower.
std::vector<PlacedText> placeTexts(const Page& page)
{
    constexpr int kRowTolerance = 45;  // twips (3 pixels) between the tops of one row's boxes
    TextCache& cache = textCache();
    cache.trim();
    QHash<const Control*, const TextCache::Font*> fonts;  // this page's, looked up once
    std::vector<PlacedText> placed;
    placed.reserve(std::size_t(page.items.size()));
    for (const PageItem& item : page.items) {
        if (item.kind != PageItem::Text || item.text.isEmpty() || !item.control) continue;
        PlacedText t;
        t.item = &item;
        const TextCache::Font*& font = fonts[item.control];
        if (!font) font = &cache.font(item.control->font);
        t.font = font;
        t.wrap = item.rect.height() >= 2 * t.font->lineHeight;
        if (!t.wrap) {
            t.line = &cache.line(*t.font, t.font->font.pixelSize(), item.text);
            const qreal advance = t.line->lineAt(0).naturalTextWidth();  // at full size
            if (advance > item.rect.width() && advance > 0)
                t.scale = std::max<qreal>(0.75, item.rect.width() / advance);
        }
        placed.push_back(t);
    }
    // Rows: one-line texts of one printed section whose tops are within the tolerance.
    struct Row {
        const Section* section;
        int top;
        std::size_t end;  // one past the last item of the section's run
    };
    std::vector<Row> rows;
    std::size_t runStart = 0;
    int run = -1;
    qsizetype lastIndex = -1;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        PlacedText& t = placed[i];
        if (t.wrap) continue;
        // A new printing of a section starts with its first control again.
        const Section* section = t.item->section;
        const auto index = section ? t.item->control - section->controls.constData() : 0;
        if (i == 0 || placed[i - 1].item->section != section || index <= lastIndex) {
            runStart = rows.size();
            ++run;
        }
        lastIndex = index;
        t.run = run;
        int found = -1;
        for (std::size_t r = runStart; r < rows.size(); ++r)
            if (rows[r].section == t.item->section && std::abs(rows[r].top - t.item->rect.top()) <= kRowTolerance) {
                found = int(r);
                break;
            }
        if (found < 0) {
            rows.push_back({t.item->section, t.item->rect.top(), i});
            found = int(rows.size() - 1);
        }
        t.row = found;
    }
    // One size for the labels of one font in a printed section: a long label set smaller
    // to fit takes its neighbours with it. Values keep their own sizes.
    const auto isLabel = [](const PlacedText& t) { return t.item->control->kind == ControlKind::Label; };
    for (PlacedText& t : placed) {
        if (t.run < 0 || t.scale >= 1 || !isLabel(t)) continue;
        for (PlacedText& other : placed)
            if (other.run == t.run && other.font == t.font && isLabel(other))
                other.scale = std::min(other.scale, t.scale);
    }
    // One baseline per row: the lowest of the row's texts set at the tops of their boxes.
    std::vector<qreal> baselines(rows.size(), 0);
    for (const PlacedText& t : placed)
        if (t.row >= 0)
            baselines[std::size_t(t.row)] =
                std::max(baselines[std::size_t(t.row)], t.item->rect.top() + t.line->lineAt(0).ascent() * t.scale);
    for (PlacedText& t : placed)
        if (t.row >= 0) t.baseline = baselines[std::size_t(t.row)];
    return placed;
}

void paintText(QPainter& painter, const PlacedText& t, QColor& pen)
{
    const PageItem& item = *t.item;
    const Control& c = *item.control;
    if (c.color != pen) {
        pen = c.color;
        painter.setPen(pen);
    }
    if (t.wrap) {
        painter.setFont(t.font->font);
        painter.drawText(QRectF(item.rect),
                         int(horizontal(c.align)) | Qt::AlignTop | Qt::TextDontClip | Qt::TextWordWrap, item.text);
        return;
    }
    const QTextLayout* layout = t.line;
    if (t.scale < 1) {
        layout = &textCache().line(*t.font, std::max(1, int(t.font->font.pixelSize() * t.scale)), item.text);
    }
    const QTextLine line = layout->lineAt(0);
    const qreal advance = line.naturalTextWidth();
    const QRectF box(item.rect);
    qreal x = box.left();
    if (c.align == Align::Right)
        x = box.right() - advance;
    else if (c.align == Align::Center)
        x = box.left() + (box.width() - advance) / 2;
    layout->draw(&painter, QPointF(x, t.baseline - line.ascent()));
}

void paintItems(QPainter& painter, const Page& page, bool rightToLeft)
{
    painter.save();
    painter.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::NoBrush);
    QColor pen = Qt::black;
    painter.setPen(pen);
    for (const PlacedText& text : placeTexts(page)) paintText(painter, text, pen);
    for (const PageItem& item : page.items) {
        switch (item.kind) {
        case PageItem::Text: break;
        case PageItem::Line:
            painter.setPen(QPen(item.control ? item.control->color : QColor(Qt::black), kPenTwips));
            painter.drawLine(item.rect.topLeft(), item.rect.topLeft() + QPoint(item.rect.width(), item.rect.height()));
            break;
        case PageItem::Rect:
            painter.setPen(QPen(item.control ? item.control->color : QColor(Qt::black), kPenTwips));
            painter.drawRect(item.rect);
            break;
        }
    }
    painter.restore();
}

}  // namespace

QVector<TextPlacement> textPlacements(const Page& page)
{
    QVector<TextPlacement> out;
    for (const PlacedText& t : placeTexts(page)) {
        TextPlacement p;
        p.item = t.item;
        p.families = t.font->font.families();
        if (p.families.isEmpty()) p.families << t.font->font.family();
        p.pixelSize = t.scale < 1 ? std::max(1, int(t.font->font.pixelSize() * t.scale)) : t.font->font.pixelSize();
        p.baseline = t.wrap ? 0 : t.baseline;
        out.append(p);
    }
    return out;
}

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
    const QPageSize size(QSizeF(source.paperWidth / 1440.0, source.paperHeight / 1440.0), QPageSize::Inch, QString(),
                         QPageSize::FuzzyMatch);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()));
    printer.setFullPage(true);
    printer.setDocName(source.caption.trimmed());
}

void preparePrinter(QPrinter& printer, const PageModel& model) { preparePrinter(printer, pagesOf(model)); }

namespace {

// The pages painted on the printer, as they are (a PDF as the printer writes it).
PrintResult paintPages(QPrinter& printer, const PageSource& source, int fromPage, int toPage,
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
        try {
            paintPage(painter, source.page(page - 1), source, paper);
        } catch (...) {
            // A page that cannot be made ends the run: none of it goes out.
            printer.abort();
            painter.end();
            throw;
        }
        if (progress && !progress(page - first + 1, total)) {
            printer.abort();
            painter.end();
            return PrintResult::Cancelled;
        }
    }
    if (!painter.end()) return PrintResult::Failed;
    return PrintResult::Done;
}

}  // namespace

PrintResult printPages(QPrinter& printer, const PageSource& source, int fromPage, int toPage,
                       const PageProgress& progress)
{
    const PrintResult result = paintPages(printer, source, fromPage, toPage, progress);
    // A PDF printed to a file copies out and searches as the letters stored.
    if (result == PrintResult::Done && printer.outputFormat() == QPrinter::PdfFormat
        && !printer.outputFileName().isEmpty() && !makePdfSearchable(printer.outputFileName()))
        return PrintResult::Failed;
    return result;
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
        result = paintPages(printer, source, 0, 0, progress);
    }
    if (result != PrintResult::Done) return result;  // the side file goes with `file`
    if (QFileInfo(file.path()).size() <= 0) return PrintResult::Failed;
    // The PDF copies out and searches as the letters stored: its searchable form goes to a
    // second side file, which becomes the export (the printer's own when there is nothing to
    // change).
    SideFile searchable(path);
    if (!searchable.create()) return PrintResult::Failed;
    switch (writeSearchablePdf(file.path(), searchable.path())) {
    case PdfRewrite::Failed: return PrintResult::Failed;
    case PdfRewrite::Unchanged: return file.commit() ? PrintResult::Done : PrintResult::Failed;
    case PdfRewrite::Written: break;
    }
    file.discard();
    return searchable.commit() ? PrintResult::Done : PrintResult::Failed;
}

bool writePdf(const PageModel& model, const QString& path)
{
    return writePdf(pagesOf(model), path) == PrintResult::Done;
}

}  // namespace reports::engine
