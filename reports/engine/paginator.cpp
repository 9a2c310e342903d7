#include "reports/engine/paginator.h"

#include "data_access/typed_value.h"

#include <QCalendar>
#include <QHash>
#include <cmath>

namespace reports::engine {

QString longDateText(const QDate& date, const QLocale& locale)
{
    if (locale.language() == QLocale::Persian)
        return locale.toString(date, QLocale::LongFormat, QCalendar(QCalendar::System::Jalali));
    return locale.toString(date, QLocale::LongFormat);
}

QString shortDateText(const QDate& date, const QLocale& locale)
{
    if (locale.language() == QLocale::Persian)
        return locale.toString(date, QLocale::ShortFormat, QCalendar(QCalendar::System::Jalali));
    return locale.toString(date, QLocale::ShortFormat);
}

QString expandPlaceholders(const QString& caption, int page, int pages, const PrintContext& context)
{
    if (!caption.contains(QLatin1Char('%'))) return caption;
    QString out;
    out.reserve(caption.size() + 16);
    for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c != QLatin1Char('%') || i + 1 == caption.size()) {
            out += c;
            continue;
        }
        const QChar code = caption.at(i + 1);
        if (code == QLatin1Char('D'))
            out += longDateText(context.today, context.locale);
        else if (code == QLatin1Char('d'))
            out += shortDateText(context.today, context.locale);
        else if (code == QLatin1Char('p'))
            out += wholeNumberText(page, context.locale);
        else if (code == QLatin1Char('P'))
            out += wholeNumberText(pages, context.locale);
        else if (code == QLatin1Char('%'))
            out += QLatin1Char('%');
        else {
            out += c;  // not a placeholder: printed as it stands
            continue;
        }
        ++i;
    }
    return out;
}

QString wholeNumberText(qint64 value, const QLocale& locale)
{
    QLocale plain(locale);
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value);
}

QString numberText(double value, int decimals)
{
    QString text = QString::number(value, 'f', std::max(decimals, 0));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

double functionValue(const Control& c, const RowSet& rows, int begin, int end)
{
    const int lines = std::max(0, end - begin);
    if (c.function == FunctionKind::Count) return lines;
    const int col = rows.columnIndex(c.field);
    double sum = 0;
    for (int row = begin; row < end; ++row) {
        bool ok = false;
        const double v = rows.number(row, col, &ok);
        if (ok) sum += v;
    }
    if (c.function == FunctionKind::Sum) return sum;
    return lines > 0 ? sum / lines : 0.0;
}

QString ReportDocument::functionText(const Control& function, double value) const
{
    // A count is a whole number: in the same digits as the page numbers and the date.
    if (function.function == FunctionKind::Count) return wholeNumberText(qint64(value), m_context.locale);
    return numberText(value, function.decimals);
}

namespace {

using Cursor = ReportDocument::Cursor;

// Walks the stream of sections from a cursor. Measuring only moves down the pages and
// notes where each starts; building places the items of one page.
class Layouter {
public:
    Layouter(const ReportDocument& document, const ReportLayout& layout, const RowSet& rows)
        : m_document(document), m_layout(layout), m_rows(rows)
    {
        m_footerTop = m_layout.paperHeight - m_layout.bottomMargin - m_layout.pageFooter.height;
        m_grouped = !m_layout.groupKey.isEmpty();
        m_groupColumn = m_grouped ? m_rows.columnIndex(m_layout.groupKey) : -1;
    }

    Cursor first() const
    {
        Cursor c;
        if (m_rows.size() == 0) {
            c.phase = Cursor::ReportFooter;
            return c;
        }
        c.phase = m_grouped ? Cursor::GroupHeader : Cursor::Detail;
        c.groupBegin = 0;
        c.groupEnd = groupEnd(0);
        return c;
    }

    // Every page's start, in order.
    std::vector<Cursor> measure()
    {
        std::vector<Cursor> starts;
        Cursor c = first();
        int index = 0;
        starts.push_back(c);
        while (!runPage(c, index, nullptr)) {
            starts.push_back(c);
            ++index;
        }
        return starts;
    }

    // The items of the page that starts at that cursor.
    Page build(Cursor c, int index, int pages)
    {
        Page page;
        page.number = index + 1;
        m_pages = pages;
        runPage(c, index, &page);
        return page;
    }

private:
    // Lays out one page from the cursor, which is left where the next page starts.
    // Returns true when the report ended on this page.
    bool runPage(Cursor& c, int index, Page* page)
    {
        m_page = page;
        m_index = index;
        m_y = m_layout.topMargin;
        if (index == 0) place(m_layout.reportHeader, -1, {});
        place(m_layout.pageHeader, -1, {});
        m_bodyStart = m_y;
        bool ended = false;
        for (;;) {
            if (c.phase == Cursor::Done) {
                ended = true;
                break;
            }
            if (c.phase == Cursor::GroupHeader) {
                // A group heading never stands alone at the foot of a page.
                if (!room(m_layout.groupHeader.height + m_layout.detail.height)) break;
                place(m_layout.groupHeader, c.groupBegin, {c.groupBegin, c.groupEnd});
                c.phase = Cursor::Detail;
                c.row = c.groupBegin;
            } else if (c.phase == Cursor::Detail) {
                if (c.row >= c.groupEnd) {
                    c.phase = m_grouped ? Cursor::GroupFooter : Cursor::ReportFooter;
                    continue;
                }
                if (!room(m_layout.detail.height)) break;
                place(m_layout.detail, c.row, {c.groupBegin, c.groupEnd});
                ++c.row;
            } else if (c.phase == Cursor::GroupFooter) {
                if (!room(m_layout.groupFooter.height)) break;
                place(m_layout.groupFooter, c.groupEnd - 1, {c.groupBegin, c.groupEnd});
                if (c.groupEnd >= m_rows.size()) {
                    c.phase = Cursor::ReportFooter;
                } else {
                    c.groupBegin = c.groupEnd;
                    c.groupEnd = groupEnd(c.groupBegin);
                    c.phase = Cursor::GroupHeader;
                }
            } else {
                if (!room(m_layout.reportFooter.height)) break;
                place(m_layout.reportFooter, -1, {});
                c.phase = Cursor::Done;
            }
        }
        m_y = m_footerTop;
        place(m_layout.pageFooter, -1, {});
        return ended;
    }

    struct Range {
        int begin = -1, end = -1;  // -1: the whole report
    };

    int groupEnd(int begin) const
    {
        if (m_groupColumn < 0) return m_rows.size();
        int end = begin + 1;
        while (end < m_rows.size() && m_rows.sameValue(end, begin, m_groupColumn)) ++end;
        return end;
    }

    // Whether a section of that height fits above the page footer; a page that holds
    // nothing yet takes it anyway (a section taller than a page prints once).
    bool room(int height) const { return m_y + height <= m_footerTop || m_y == m_bodyStart; }

    void place(const Section& section, int row, Range scope)
    {
        if (m_page && !section.controls.isEmpty()) {
            const int x0 = m_layout.leftMargin;
            for (const Control& c : section.controls) {
                PageItem item;
                item.control = &c;
                item.section = &section;
                item.rect = QRect(x0 + c.left, m_y + c.top, c.width, c.height);
                switch (c.kind) {
                case ControlKind::Label:
                    item.text = expandPlaceholders(c.caption, m_index + 1, m_pages, m_document.context());
                    break;
                case ControlKind::TextBox: item.text = row < 0 ? QString() : m_rows.text(row, column(c)); break;
                case ControlKind::Function: {
                    const bool groupScope =
                        section.kind == SectionKind::GroupHeader || section.kind == SectionKind::GroupFooter;
                    item.text = groupScope && scope.begin >= 0
                        ? m_document.functionText(c, functionValue(c, m_rows, scope.begin, scope.end))
                        : m_document.reportTotal(c);
                    break;
                }
                case ControlKind::Line: item.kind = PageItem::Line; break;
                case ControlKind::Shape: item.kind = PageItem::Rect; break;
                }
                m_page->items.append(std::move(item));
            }
        }
        m_y += section.height;
    }

    int column(const Control& c)
    {
        auto it = m_columns.constFind(&c);
        if (it != m_columns.constEnd()) return *it;
        const int index = m_rows.columnIndex(c.field);
        m_columns.insert(&c, index);
        return index;
    }

    const ReportDocument& m_document;
    const ReportLayout& m_layout;
    const RowSet& m_rows;
    Page* m_page = nullptr;
    int m_index = 0;
    int m_pages = 0;
    int m_y = 0;
    int m_bodyStart = 0;
    int m_footerTop = 0;
    bool m_grouped = false;
    int m_groupColumn = -1;
    QHash<const Control*, int> m_columns;
};

}  // namespace

ReportDocument::ReportDocument(std::shared_ptr<const ReportLayout> layout, std::shared_ptr<const RowSet> rows,
                               const PrintContext& context)
    : m_layout(std::move(layout)), m_rows(rows ? std::move(rows) : std::make_shared<const RowSet>()), m_context(context)
{
    m_starts = Layouter(*this, *m_layout, *m_rows).measure();
}

int ReportDocument::pagesBeforeLastGroupEnds(int lastGroupBegin) const
{
    int pages = 0;
    // Page p is the same when the next page starts no later than in that group's lines.
    while (pages + 1 < pageCount()) {
        const Cursor& next = m_starts[std::size_t(pages + 1)];
        const bool early = next.phase <= Cursor::GroupFooter
                           && (next.groupBegin < lastGroupBegin
                               || (next.groupBegin == lastGroupBegin && next.phase <= Cursor::Detail));
        if (!early) break;
        ++pages;
    }
    return pages;
}

Page ReportDocument::page(int index) const
{
    if (index < 0 || index >= pageCount()) return {};
    return Layouter(*this, *m_layout, *m_rows).build(m_starts[std::size_t(index)], index, pageCount());
}

PageModel ReportDocument::model() const
{
    PageModel model;
    model.layout = m_layout;
    model.paperWidth = paperWidth();
    model.paperHeight = paperHeight();
    Layouter layouter(*this, *m_layout, *m_rows);
    model.pages.reserve(pageCount());
    for (int i = 0; i < pageCount(); ++i) model.pages.append(layouter.build(m_starts[std::size_t(i)], i, pageCount()));
    return model;
}

QString ReportDocument::reportTotal(const Control& function) const
{
    auto it = m_totals.constFind(&function);
    if (it != m_totals.constEnd()) return *it;
    const QString text = functionText(function, functionValue(function, *m_rows, 0, m_rows->size()));
    m_totals.insert(&function, text);
    return text;
}

PageModel paginate(std::shared_ptr<const ReportLayout> layout, const RowSet& rows, const PrintContext& context)
{
    // The rows are the caller's and outlive this call; the document only borrows them.
    const std::shared_ptr<const RowSet> borrowed(&rows, [](const RowSet*) {});
    return ReportDocument(std::move(layout), borrowed, context).model();
}

}  // namespace reports::engine
