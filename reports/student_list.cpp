#include "reports/student_list.h"

#include "reports/data_environment.h"
#include "reports/engine/report_columns.h"

namespace reports {

using namespace engine;

namespace {

// The list's columns, right to left: headings in the page header, one student a line.
const Column kStudentColumns[] = {
    {"Label1", QStringLiteral("شماره دانش آموز"), {7370, 567, 1140, 240}, "txtSid", "Sid", {7370, 0, 1140, 570}},
    {"Label2", QStringLiteral("نام "), {5669, 567, 1701, 240}, "txtlname", "lname", {5669, 0, 1695, 570}},
    {"Label3", QStringLiteral("نام خانوادگي"), {3968, 567, 1701, 240}, "txtfname", "fname", {3968, 0, 1695, 570}},
    {"Label4", QStringLiteral("نام پدر"), {2834, 567, 1134, 240}, "txtfader", "fader", {2834, 0, 1140, 570}},
    {"Label5", QStringLiteral("تاريخ تولد"), {1701, 567, 1134, 240}, "txtbrithdate", "brithdate", {1701, 0, 1140, 570}},
    {"Label6", QStringLiteral("کد ملي"), {0, 567, 1701, 240}, "txtcode", "code", {0, 0, 1695, 570}},
};

}  // namespace

std::shared_ptr<const ReportLayout> DataReport1::layout()
{
    static const std::shared_ptr<const ReportLayout> built = [] {
        auto r = newLayout(QStringLiteral("DataReport1"), QStringLiteral("گزارش دانش اموزان "), 8535);

        const FontChoice tahoma {QStringLiteral("Tahoma"), 8.25, false};
        const FontChoice heading {QStringLiteral("Tahoma"), 9, true};
        const FontChoice title {QStringLiteral("Tahoma"), 9, true};
        const FontChoice count {QStringLiteral("Tahoma"), 9.75, false};

        // Report header: title and date, once.
        r->reportHeader = {
            SectionKind::ReportHeader, QStringLiteral("Section4"), 1374,
            listTitle(QStringLiteral("ليست دانش آموزان  ثبت شده "), {1134, 0, 6810, 570}, title, tahoma)};

        // Page header: the column headings and a rule under them, on every page.
        r->pageHeader = {SectionKind::PageHeader, QStringLiteral("Section2"), 1134,
                         headings(kStudentColumns, heading) << line("Line2", 0, 1134, 8504)};

        // Detail: one student.
        r->detail = {SectionKind::Detail, QStringLiteral("Section1"), 570, textBoxes(kStudentColumns, tahoma)};

        // Page footer: the page number.
        r->pageFooter = {SectionKind::PageFooter,
                         QStringLiteral("Section3"),
                         897,
                         {
                             label("Label9", QStringLiteral("%p"), 3402, 567, 1440, 240, Align::Right, tahoma),
                         }};

        // Report footer: the number of students, once after the last line.
        r->reportFooter = {SectionKind::ReportFooter, QStringLiteral("Section5"), 1374,
                           countFooter(8504, QStringLiteral("تعداد دانش آموز :"), {6236, 567, 1695, 570},
                                       {5669, 567, 555, 570}, count)};
        return std::shared_ptr<const ReportLayout>(std::move(r));
    }();
    return built;
}

// The rows are read before the window exists, so a store error leaves no window behind.
DataReport1::DataReport1(const PrintContext& context)
    : DataReport1(std::make_shared<const RowSet>(DataEnvironment1::Command1()), context)
{
}

DataReport1::DataReport1(std::shared_ptr<const RowSet> rows, const PrintContext& context)
    : ReportPreview(QStringLiteral("DataReport1"), layout()->caption)
{
    // This is the last use of rows, so the pointer is moved and must not be read below. sheet()
    // later reaches the rows through this document.
    setDocument(std::make_shared<const ReportDocument>(layout(), std::move(rows), context));
}

SheetLayout DataReport1::sheet() const
{
    return listSheet(*layout(), kStudentColumns, reportDate(), document() ? document()->rows()->size() : 0);
}

}  // namespace reports
