#pragma once
// The paginator: lays a report out into pages.
//
// Order of printing: the report header once at the top of the first page; the page header
// at the top of every page (below the report header on the first); per group its header,
// its detail lines and its footer; the report footer once after the last line; the page
// footer at the bottom of every page. A section that would not fit above the page footer
// starts a new page; a group header is kept together with its first line.
//
// Functions count, add up or average the detail lines of their scope: in a group header or
// footer the lines of that group, elsewhere the lines of the whole report.
//
// A ReportDocument lays a report out in two steps, so that a report of a million lines
// shows its first page at once and never holds all its pages: opening measures the whole
// report (where each page starts, how many pages there are) without making any item, and
// page(n) then places the items of one page. "%P", "%p" and the whole report's totals are
// exact on every page.
//
// A report of ten million lines does not hold its lines either: measured from the number of
// lines of each group alone, it keeps where each page starts (and the key of the group it
// starts in), and page(n) reads that page's lines again from a LineSource, by key.
#include "reports/engine/page_model.h"
#include "reports/engine/row_set.h"
#include "data_access/store_error.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace reports::engine {

struct PrintContext {
    QDate today = QDate::currentDate();
    QLocale locale;  // the program's (Persian), unless a test sets another
};

// The records were written since a report that reads its lines again was measured: its
// pages would no longer fit together, and the report has to be made again.
class RecordsChanged : public data::StoreError {
public:
    RecordsChanged();
};

// One group of a report measured without its lines: its key (the layout's group key, a
// whole number) and its number of lines.
struct GroupSize {
    qint64 key = 0;
    int lines = 0;
};

// Where the lines of a report measured from its groups come from, read again when needed.
class LineSource {
public:
    virtual ~LineSource() = default;
    // The lines from the first of the group of that key on, at most `count` (every
    // remaining one when negative), in the report's order. Throws RecordsChanged when the
    // records were written since the groups were counted, data::StoreError when they
    // cannot be read.
    virtual RowSet linesFrom(qint64 key, qint64 count) const = 0;
    // Every line in order, in blocks of some thousands: `each` returns false to stop (then
    // this returns false). Throws as linesFrom().
    virtual bool eachBlock(const std::function<bool(const RowSet& block)>& each) const = 0;
    // Throws RecordsChanged when the records were written since the groups were counted
    // (lines read before then are no longer those of the records).
    virtual void checkUnchanged() const {}
};

class ReportDocument {
public:
    // Measures the report: one pass over the rows, no items made.
    ReportDocument(std::shared_ptr<const ReportLayout> layout, std::shared_ptr<const RowSet> rows,
                   const PrintContext& context = {});
    // Measures a grouped report from its groups in order, whose lines `source` holds; each
    // page reads its lines from it when the page is made. The layout's functions must be of
    // a group (in its header or footer): the report's totals would need every line.
    ReportDocument(std::shared_ptr<const ReportLayout> layout, std::shared_ptr<const LineSource> source,
                   const std::vector<GroupSize>& groups, const PrintContext& context = {});
    // A copy reads from the same lines (a worker prints one while the window pages the other).
    ReportDocument(const ReportDocument& other);
    ReportDocument& operator=(const ReportDocument&) = delete;

    int pageCount() const { return int(m_starts.size()); }
    // The items of one page (counting from 0); an empty page outside the report.
    Page page(int index) const;
    // Every page at once: for small reports and for tests.
    PageModel model() const;

    const std::shared_ptr<const ReportLayout>& layout() const { return m_layout; }
    // The lines, where the document holds them (empty for one measured from its groups).
    const std::shared_ptr<const RowSet>& rows() const { return m_rows; }
    // The number of lines; and every line in order, in blocks (see LineSource::eachBlock).
    qint64 lineCount() const { return m_total; }
    bool eachLineBlock(const std::function<bool(const RowSet& block)>& each) const;
    // Whether the pages read their lines again (a document measured from its groups).
    bool readsLinesAgain() const { return m_source != nullptr; }
    const PrintContext& context() const { return m_context; }
    int paperWidth() const { return m_layout->paperWidth; }
    int paperHeight() const { return m_layout->paperHeight; }
    QString caption() const { return m_layout->caption; }

    // Of a report laid out over the first rows only, the pages that come out the same in the
    // whole report: those that end before the footer of the group that begins at row
    // lastGroupBegin (the last, perhaps cut, group of these rows).
    int pagesBeforeLastGroupEnds(int lastGroupBegin) const;

    // The printed value of a function over the whole report.
    QString reportTotal(const Control& function) const;
    // A function's value as this report prints it.
    QString functionText(const Control& function, double value) const;

    // Where a page starts in the stream of sections (public for the layout code only).
    struct Cursor {
        enum Phase : std::uint8_t { GroupHeader, Detail, GroupFooter, ReportFooter, Done };
        Phase phase = Done;
        int row = 0;  // the next detail line
        int groupBegin = 0;  // the lines of the current group
        int groupEnd = 0;
    };

private:
    // The lines a page needs, from its first group through the group the next page starts in.
    std::shared_ptr<const RowSet> linesOfPage(int index, int* base) const;

    std::shared_ptr<const ReportLayout> m_layout;
    std::shared_ptr<const RowSet> m_rows;
    std::shared_ptr<const LineSource> m_source;
    PrintContext m_context;
    std::vector<Cursor> m_starts;  // one per page
    std::vector<qint64> m_startKeys;  // read again: the key of the group each page starts in
    qint64 m_total = 0;
    mutable QHash<const Control*, QString> m_totals;
    // Read again: the last lines read (pages follow one another), from line m_windowBase.
    mutable std::mutex m_windowLock;
    mutable std::shared_ptr<const RowSet> m_window;
    mutable int m_windowBase = 0;
};

// Lays the whole report out at once.
PageModel paginate(std::shared_ptr<const ReportLayout> layout, const RowSet& rows, const PrintContext& context = {});

// "%D": the date in the locale's long format; a Persian locale gets the Solar Hijri date.
QString longDateText(const QDate& date, const QLocale& locale);
// "%d": the same in the short format.
QString shortDateText(const QDate& date, const QLocale& locale);
// A label caption with its placeholders replaced: %D %d (dates), %p (page), %P (pages), %%.
QString expandPlaceholders(const QString& caption, int page, int pages, const PrintContext& context);
// A page number or a count in the locale's digits (Persian digits in a Persian locale, as
// its dates print), without group separators.
QString wholeNumberText(qint64 value, const QLocale& locale);
// A function's value as printed: whole numbers plainly, fractions with at most that many
// decimals ("16", "16.5", "16.33").
QString numberText(double value, int decimals);
// The value of a function over lines begin..end of the rows, unformatted (Count: lines).
double functionValue(const Control& function, const RowSet& rows, int begin, int end);

}  // namespace reports::engine
