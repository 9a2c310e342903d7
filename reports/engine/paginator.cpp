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
        if (code == QLatin1Char('D')) out += longDateText(context.today, context.locale);
        else if (code == QLatin1Char('d')) out += shortDateText(context.today, context.locale);
        else if (code == QLatin1Char('p')) out += QString::number(page);
        else if (code == QLatin1Char('P')) out += QString::number(pages);
        else if (code == QLatin1Char('%')) out += QLatin1Char('%');
        else {
            out += c;  // not a placeholder: printed as it stands
            continue;
        }
        ++i;
    }
    return out;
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

namespace {

// A value of a number column for the totals; text that is not a number adds nothing.
double numberOf(const QVariant& value, bool* ok)
{
    if (value.isNull() || !value.isValid()) {
        *ok = false;
        return 0;
    }
    return value.toString().trimmed().toDouble(ok);
}

class Paginator {
public:
    Paginator(std::shared_ptr<const ReportLayout> layout, const RowSet& rows,
              const PrintContext& context)
        : m_layout(*layout), m_rows(rows), m_context(context)
    {
        m_model.layout = std::move(layout);
        m_model.paperWidth = m_layout.paperWidth;
        m_model.paperHeight = m_layout.paperHeight;
        m_footerTop = m_layout.paperHeight - m_layout.bottomMargin - m_layout.pageFooter.height;
        m_groupColumn = m_layout.groupKey.isEmpty() ? -1 : m_rows.columnIndex(m_layout.groupKey);
    }

    PageModel run()
    {
        m_reportRange = {0, m_rows.size()};
        startPage();
        if (m_rows.size() > 0) {
            const bool grouped = !m_layout.groupKey.isEmpty();
            int begin = 0;
            while (begin < m_rows.size()) {
                const int end = grouped ? groupEnd(begin) : m_rows.size();
                printGroup(begin, end, grouped);
                begin = end;
            }
        }
        ensureRoom(m_layout.reportFooter.height);
        place(m_layout.reportFooter, -1, m_reportRange);
        finishPage();

        // Page numbers and dates, now that the number of pages is known.
        const int pages = m_model.pages.size();
        for (const auto& [page, item] : m_deferred) {
            PageItem& it = m_model.pages[page].items[item];
            it.text = expandPlaceholders(it.control->caption, page + 1, pages, m_context);
        }
        return std::move(m_model);
    }

private:
    struct Range {
        int begin = 0, end = 0;
    };

    int groupEnd(int begin) const
    {
        if (m_groupColumn < 0) return m_rows.size();
        const QVariant key = m_rows.value(begin, m_groupColumn);
        int end = begin + 1;
        while (end < m_rows.size() && m_rows.value(end, m_groupColumn) == key) ++end;
        return end;
    }

    void printGroup(int begin, int end, bool grouped)
    {
        const Range group{begin, end};
        if (grouped) {
            // A group heading never stands alone at the foot of a page.
            ensureRoom(m_layout.groupHeader.height + m_layout.detail.height);
            place(m_layout.groupHeader, begin, group);
        }
        for (int row = begin; row < end; ++row) {
            ensureRoom(m_layout.detail.height);
            place(m_layout.detail, row, group);
        }
        if (grouped) {
            ensureRoom(m_layout.groupFooter.height);
            place(m_layout.groupFooter, end - 1, group);
        }
    }

    void startPage()
    {
        Page page;
        page.number = m_model.pages.size() + 1;
        m_model.pages.append(std::move(page));
        m_y = m_layout.topMargin;
        if (m_model.pages.size() == 1) place(m_layout.reportHeader, -1, m_reportRange);
        place(m_layout.pageHeader, -1, m_reportRange);
        m_bodyStart = m_y;
    }

    void finishPage()
    {
        m_y = m_footerTop;
        place(m_layout.pageFooter, -1, m_reportRange);
    }

    // Starts a new page when a section of that height does not fit above the page footer,
    // unless the page holds nothing yet (a section taller than a page prints anyway).
    void ensureRoom(int height)
    {
        if (m_y + height <= m_footerTop || m_y == m_bodyStart) return;
        finishPage();
        startPage();
    }

    void place(const Section& section, int row, Range scope)
    {
        if (section.height <= 0 && section.controls.isEmpty()) return;
        Page& page = m_model.pages.last();
        const int x0 = m_layout.leftMargin;
        for (const Control& c : section.controls) {
            PageItem item;
            item.control = &c;
            item.section = &section;
            item.rect = QRect(x0 + c.left, m_y + c.top, c.width, c.height);
            switch (c.kind) {
            case ControlKind::Label:
                if (c.caption.contains(QLatin1Char('%')))
                    m_deferred.append({int(m_model.pages.size() - 1), int(page.items.size())});
                item.text = c.caption;
                break;
            case ControlKind::TextBox:
                item.text = row < 0 ? QString() : data::displayText(m_rows.value(row, column(c)));
                break;
            case ControlKind::Function:
                item.text = functionText(c, &section, scope);
                break;
            case ControlKind::Line:
                item.kind = PageItem::Line;
                break;
            case ControlKind::Shape:
                item.kind = PageItem::Rect;
                break;
            }
            page.items.append(std::move(item));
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

    QString functionText(const Control& c, const Section* section, Range scope)
    {
        // Group sections total their group; every other section the whole report.
        const bool groupScope = section->kind == SectionKind::GroupHeader
                                || section->kind == SectionKind::GroupFooter;
        if (!groupScope) scope = m_reportRange;
        const int lines = scope.end - scope.begin;
        if (c.function == FunctionKind::Count) return QString::number(lines);
        const int col = column(c);
        double sum = 0;
        for (int row = scope.begin; row < scope.end; ++row) {
            bool ok = false;
            const double v = numberOf(m_rows.value(row, col), &ok);
            if (ok) sum += v;
        }
        if (c.function == FunctionKind::Sum) return numberText(sum, c.decimals);
        return numberText(lines > 0 ? sum / lines : 0.0, c.decimals);
    }

    const ReportLayout& m_layout;
    const RowSet& m_rows;
    const PrintContext& m_context;
    PageModel m_model;
    Range m_reportRange;
    int m_y = 0;
    int m_bodyStart = 0;
    int m_footerTop = 0;
    int m_groupColumn = -1;
    QHash<const Control*, int> m_columns;
    QVector<std::pair<int, int>> m_deferred;
};

} // namespace

PageModel paginate(std::shared_ptr<const ReportLayout> layout, const RowSet& rows,
                   const PrintContext& context)
{
    return Paginator(std::move(layout), rows, context).run();
}

} // namespace reports::engine
