#include "reports/register.h"

#include "forms/form.h"
#include "forms/guard.h"
#include "reports/change_history.h"
#include "reports/report_cards.h"
#include "reports/student_list.h"

namespace {

// A report that cannot read its rows tells the clerk why and does not open; the program
// keeps running.
template <class Report> forms::Form* openReport()
{
    try {
        return new Report();
    } catch (const data::StoreError& error) {
        forms::showStoreError(error);
    }
    return nullptr;
}

}  // namespace

void registerReports()
{
    forms::registerForm(QStringLiteral("DataReport1"), [] { return openReport<reports::DataReport1>(); });
    forms::registerForm(QStringLiteral("DataReport2"), [] { return openReport<reports::DataReport2>(); });
    forms::registerForm(QStringLiteral("DataReport3"), [] { return new reports::DataReport3(); });
    forms::registerForm(QStringLiteral("Frm_History"), [] { return openReport<reports::HistoryWindow>(); });
}
