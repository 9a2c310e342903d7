#pragma once
// The paginator: lays a report out into the page model.
//
// Order of printing: the report header once at the top of the first page; the page header
// at the top of every page (below the report header on the first); per group its header,
// its detail lines and its footer; the report footer once after the last line; the page
// footer at the bottom of every page. A section that would not fit above the page footer
// starts a new page; a group header is kept together with its first line.
//
// Functions count, add up or average the detail lines of their scope: in a group header or
// footer the lines of that group, elsewhere the lines of the whole report.
#include "reports/engine/page_model.h"
#include "reports/engine/row_set.h"

#include <QDate>
#include <QLocale>
#include <memory>

namespace reports::engine {

struct PrintContext {
    QDate today = QDate::currentDate();
    QLocale locale;  // the system's, unless a test sets another
};

PageModel paginate(std::shared_ptr<const ReportLayout> layout, const RowSet& rows,
                   const PrintContext& context = {});

// "%D": the date in the locale's long format; a Persian locale gets the Solar Hijri date.
QString longDateText(const QDate& date, const QLocale& locale);
// "%d": the same in the short format.
QString shortDateText(const QDate& date, const QLocale& locale);
// A label caption with its placeholders replaced: %D %d (dates), %p (page), %P (pages), %%.
QString expandPlaceholders(const QString& caption, int page, int pages,
                           const PrintContext& context);
// A function's value as printed: whole numbers plainly, fractions with at most that many
// decimals ("16", "16.5", "16.33").
QString numberText(double value, int decimals);

} // namespace reports::engine
