#include "reports/engine/paginator.h"

#include "data_access/typed_value.h"

#include <QCalendar>
#include <QHash>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace reports::engine {

// Persian locales get the Jalali calendar, the others QLocale's Gregorian default: 20 March 2024
// prints as 1 Farvardin 1403.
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

// One pass from left to right, so inserted text is not scanned again. On page 2 of 5, "%p/%P"
// gives "2/5" in the locale's digits, and "%%p" gives "%p".
QString expandPlaceholders(const QString& caption, int page, int pages, const PrintContext& context)
{
    if (!caption.contains(QLatin1Char('%'))) return caption;
    QString out;
    out.reserve(caption.size() + 16);
    for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        // A % at the very end has no code after it and prints as itself.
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
            // Only the % is used up here; the character after it goes through the loop as ordinary
            // text.
            continue;
        }
        ++i;
    }
    return out;
}

QString wholeNumberText(qint64 value, const QLocale& locale)
{
    // The option is set on a copy, so the caller's locale keeps its own; 1234 comes out with no
    // group separator.
    QLocale plain(locale);
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value);
}

QString numberText(double value, int decimals)
{
    QString text = QString::number(value, 'f', std::max(decimals, 0));
    // Zeros are trimmed only behind a decimal point: 100 stays 100, while 12.50 becomes 12.5 and
    // 3.00 becomes 3.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    // -0.001 to two decimals is "-0.00", which the trimming above leaves as "-0".
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}

// Covers rows begin up to but not including end. Count is the number of rows and never looks at
// the field. A value not reported as ok adds nothing to the sum, but its row still counts in the
// average: 10, such a value and 20 give 30 / 3 = 10.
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
// Lines are counted over the whole report; a layouter over part of the lines holds lines
// base .. base + rows.size() of them.
class Layouter {
public:
    Layouter(const ReportDocument& document, const ReportLayout& layout, const RowSet& rows, int base = 0,
             qint64 total = -1)
        : m_document(document), m_layout(layout), m_rows(rows), m_base(base),
          m_total(total < 0 ? qint64(rows.size()) : total)
    {
        m_footerTop = m_layout.paperHeight - m_layout.bottomMargin - m_layout.pageFooter.height;
        m_grouped = !m_layout.groupKey.isEmpty();
        m_groupColumn = m_grouped ? m_rows.columnIndex(m_layout.groupKey) : -1;
    }

    // Whether the lines hold the cursor's group as it was measured.
    bool sameGroup(const Cursor& c)
    {
        return c.groupBegin >= m_total || !m_grouped || groupEnd(c.groupBegin) == c.groupEnd;
    }

    // Measuring from the groups' sizes alone: each group's end comes from them, in order.
    void measureGroups(const std::vector<GroupSize>* groups)
    {
        m_groups = groups;
        m_grouped = true;
        m_nextGroup = 0;
    }

    Cursor first()
    {
        Cursor c;
        if (m_total == 0) {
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
        // A full page leaves c at the start of the next one, which is then stored. The last page
        // is already in the list when runPage returns true.
        while (!runPage(c, index, nullptr)) {
            starts.push_back(c);
            ++index;
        }
        return starts;
    }

    // The items of the page that starts at that cursor, which is left where the next page
    // starts.
    Page build(Cursor& c, int index, int pages)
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
                if (c.groupEnd >= m_total) {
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

    int groupEnd(int begin)
    {
        if (m_groups) {
            // Asked for in order, once per group.
            const int lines = m_nextGroup < m_groups->size() ? std::max((*m_groups)[m_nextGroup].lines, 1) : 1;
            ++m_nextGroup;
            return begin + lines;
        }
        if (m_groupColumn < 0) return int(m_total);
        const int local = begin - m_base, size = m_rows.size();
        int end = local + 1;
        while (end < size && m_rows.sameValue(end, local, m_groupColumn)) ++end;
        return end + m_base;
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
                case ControlKind::TextBox:
                    item.text = row < 0 ? QString() : m_rows.text(row - m_base, column(c));
                    break;
                case ControlKind::Function: {
                    const bool groupScope =
                        section.kind == SectionKind::GroupHeader || section.kind == SectionKind::GroupFooter;
                    item.text = groupScope && scope.begin >= 0
                        ? m_document.functionText(c, functionValue(c, m_rows, scope.begin - m_base, scope.end - m_base))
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

    // Looks a field up once per control for the life of this Layouter, not again for every row
    // printed.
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
    int m_base = 0;
    qint64 m_total = 0;
    const std::vector<GroupSize>* m_groups = nullptr;
    std::size_t m_nextGroup = 0;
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

RecordsChanged::RecordsChanged()
    : data::StoreError(Kind::Refused,
                       QStringLiteral("اطلاعات از هنگام ساختن این گزارش تغییر کرده است؛ گزارش با اطلاعات تازه از نو "
                                      "ساخته می‌شود. پس از آن دوباره امتحان کنید."),
                       QStringLiteral("the records were written since the report was measured"))
{
}

ReportDocument::ReportDocument(std::shared_ptr<const ReportLayout> layout, std::shared_ptr<const RowSet> rows,
                               const PrintContext& context)
    : m_layout(std::move(layout)), m_rows(rows ? std::move(rows) : std::make_shared<const RowSet>()), m_context(context)
{
    m_total = m_rows->size();
    m_starts = Layouter(*this, *m_layout, *m_rows).measure();
}

ReportDocument::ReportDocument(std::shared_ptr<const ReportLayout> layout, std::shared_ptr<const LineSource> source,
                               const std::vector<GroupSize>& groups, const PrintContext& context)
    : m_layout(std::move(layout)), m_rows(std::make_shared<const RowSet>()), m_source(std::move(source)),
      m_context(context)
{
    for (const Section* section : {&m_layout->reportHeader, &m_layout->pageHeader, &m_layout->detail,
                                   &m_layout->pageFooter, &m_layout->reportFooter})
        for (const Control& c : section->controls)
            if (c.kind == ControlKind::Function)
                throw std::invalid_argument("a report read again by key prints no totals over the whole report");
    for (const GroupSize& g : groups) m_total += std::max(g.lines, 1);
    if (m_total > std::numeric_limits<int>::max())
        throw data::StoreError(
            data::StoreError::Kind::Refused,
            QStringLiteral("ردیف‌های گزارش بیش از آن است که در حافظه جا شود."));
    Layouter layouter(*this, *m_layout, *m_rows, 0, m_total);
    layouter.measureGroups(&groups);
    m_starts = layouter.measure();
    m_starts.shrink_to_fit();
    // The key of the group each page starts in.
    m_startKeys.reserve(m_starts.size());
    std::size_t group = 0;
    qint64 groupBegin = 0;
    for (const Cursor& c : m_starts) {
        while (group + 1 < groups.size() && groupBegin + std::max(groups[group].lines, 1) <= c.groupBegin) {
            groupBegin += std::max(groups[group].lines, 1);
            ++group;
        }
        m_startKeys.push_back(groups.empty() ? 0 : groups[group].key);
    }
}

ReportDocument::ReportDocument(const ReportDocument& other)
    : m_layout(other.m_layout), m_rows(other.m_rows), m_source(other.m_source), m_context(other.m_context),
      m_starts(other.m_starts), m_startKeys(other.m_startKeys), m_total(other.m_total), m_totals(other.m_totals)
{
    const std::lock_guard<std::mutex> lock(other.m_windowLock);
    m_window = other.m_window;
    m_windowBase = other.m_windowBase;
}

std::shared_ptr<const RowSet> ReportDocument::linesOfPage(int index, int* base) const
{
    const Cursor& start = m_starts[std::size_t(index)];
    const int from = start.groupBegin;
    const int to = index + 1 < pageCount() ? m_starts[std::size_t(index + 1)].groupEnd : int(m_total);
    // One line past the last group the page needs, so that a group grown since the report
    // was measured shows as one (the page then ends elsewhere): but at the report's end.
    const qint64 needed = qint64(to - from) + (to < m_total ? 1 : 0);
    const std::lock_guard<std::mutex> lock(m_windowLock);
    if (m_window && m_windowBase <= from && m_windowBase + m_window->size() >= from + needed) {
        // Lines read before: still the records'?
        m_source->checkUnchanged();
        *base = m_windowBase;
        return m_window;
    }
    // Pages are mostly read one after another: some pages' lines at a time (and one more,
    // which at the report's end is one too many unless lines were added).
    constexpr qint64 kWindowLines = 512;
    const qint64 count = std::min<qint64>(m_total - from + 1, std::max(needed, kWindowLines));
    auto lines = std::make_shared<const RowSet>(m_source->linesFrom(m_startKeys[std::size_t(index)], count));
    if (lines->size() < needed || lines->size() > m_total - from) throw RecordsChanged();
    m_window = lines;
    m_windowBase = from;
    *base = from;
    return lines;
}

bool ReportDocument::eachLineBlock(const std::function<bool(const RowSet& block)>& each) const
{
    if (m_source) return m_source->eachBlock(each);
    return each(*m_rows);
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
    Cursor c = m_starts[std::size_t(index)];
    if (!m_source) return Layouter(*this, *m_layout, *m_rows).build(c, index, pageCount());
    int base = 0;
    const std::shared_ptr<const RowSet> lines = m_total > 0 ? linesOfPage(index, &base) : m_rows;
    Layouter layouter(*this, *m_layout, *lines, base, m_total);
    // The page's first group is as long as it was measured, and the page ends where it was
    // measured to: or the lines are not those measured.
    if (!layouter.sameGroup(c)) throw RecordsChanged();
    Page page = layouter.build(c, index, pageCount());
    if (index + 1 < pageCount()) {
        const Cursor& next = m_starts[std::size_t(index + 1)];
        if (c.phase != next.phase || c.row != next.row || c.groupBegin != next.groupBegin
            || c.groupEnd != next.groupEnd)
            throw RecordsChanged();
    }
    return page;
}

PageModel ReportDocument::model() const
{
    PageModel model;
    model.layout = m_layout;
    model.paperWidth = paperWidth();
    model.paperHeight = paperHeight();
    model.pages.reserve(pageCount());
    if (m_source) {
        for (int i = 0; i < pageCount(); ++i) model.pages.append(page(i));
        return model;
    }
    Layouter layouter(*this, *m_layout, *m_rows);
    for (int i = 0; i < pageCount(); ++i) {
        Cursor c = m_starts[std::size_t(i)];
        model.pages.append(layouter.build(c, i, pageCount()));
    }
    return model;
}

QString ReportDocument::reportTotal(const Control& function) const
{
    // Kept by the control's address, so a total printed on every page is summed over the rows only
    // once.
    auto it = m_totals.constFind(&function);
    if (it != m_totals.constEnd()) return *it;
    const QString text = functionText(function, functionValue(function, *m_rows, 0, m_rows->size()));
    m_totals.insert(&function, text);
    return text;
}

// The returned model holds finished text and a share in the layout, but nothing of the rows, which
// may go once this returns.
PageModel paginate(std::shared_ptr<const ReportLayout> layout, const RowSet& rows, const PrintContext& context)
{
    // The rows are the caller's and outlive this call; the document only borrows them.
    const std::shared_ptr<const RowSet> borrowed(&rows, [](const RowSet*) {});
    return ReportDocument(std::move(layout), borrowed, context).model();
}

}  // namespace reports::engine
