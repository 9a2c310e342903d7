#include "reports/report_cards.h"

#include "data_access/grid_source.h"
#include "forms/form.h"
#include "reports/data_environment.h"
#include "reports/engine/report_columns.h"
#include "reports/register.h"
#include "data_access/card_lines.h"
#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"

#include <atomic>
#include <limits>
#include <thread>

namespace reports {

using namespace engine;

namespace {
std::shared_ptr<const ReportLayout> layout2();

// The class card's columns, right to left: headings under each student's values, one course a
// line.
const Column kClassCardColumns[] = {
    {"Label5", QStringLiteral("نام درس"), {5295, 1710, 1710, 240}, "txtbooknam", "booknam", {5055, 75, 1710, 240}},
    {"Label6", QStringLiteral("تعداد واحد"), {3600, 1710, 1695, 240}, "txtvahed", "vahed", {3360, 75, 1695, 240}},
    {"Label7", QStringLiteral("نمره"), {1890, 1710, 1710, 240}, "txtNo", "No", {1650, 75, 1710, 240}},
};

// The student's card's columns, right to left: headings under the student's values, one
// grade with one teacher a line.
const Column kCardColumns[] = {
    {"Label6", QStringLiteral("کد درس"), {6435, 1710, 900, 285}, "txtcid", "Cid", {6420, 15, 915, 360}},
    {"Label13", QStringLiteral("نام درس"), {4410, 1710, 1950, 300}, "txtbooknam", "booknam", {4380, 15, 2010, 360}},
    {"Label12", QStringLiteral("تعداد واحد"), {3435, 1725, 915, 285}, "txtvahed", "vahed", {3450, 15, 870, 360}},
    {"Label11", QStringLiteral("نام معلم"), {1590, 1725, 1800, 285}, "txttecher", "name", {1575, 15, 1815, 360}},
    {"Label10", QStringLiteral("نمره"), {615, 1725, 930, 285}, "txtno", "No", {615, 15, 900, 360}},
};
}  // namespace

// ---- The class report card ------------------------------------------------------------

std::shared_ptr<const ReportLayout> DataReport2::layout()
{
    static const std::shared_ptr<const ReportLayout> built = [] {
        auto r = newLayout(QStringLiteral("DataReport2"), QStringLiteral("DataReport2"), 7710);
        // Query1 brings each student's grades together, ordered by student and course.
        r->groupKey = QStringLiteral("Sid");

        const FontChoice tahoma9 {QStringLiteral("Tahoma"), 9, false};
        const FontChoice tahoma {QStringLiteral("Tahoma"), 8.25, false};
        const FontChoice line {QStringLiteral("Tahoma"), 8.25, true};

        r->reportHeader = {SectionKind::ReportHeader, QStringLiteral("Section4"), 30, {}};
        r->pageHeader = {SectionKind::PageHeader, QStringLiteral("Section2"), 15, {}};

        // Group header: the student once, then the column headings of the block.
        r->groupHeader = {
            SectionKind::GroupHeader,
            QStringLiteral("Section6"),
            2025,
            {
                label("Label3", QStringLiteral("نام"), 6075, 525, 1290, 240, Align::Left, tahoma9),
                textBox("txtlname", "lname", 4560, 525, 1440, 240, Align::Left, tahoma9),
                label("Label2", QStringLiteral("نا م پدر"), 2460, 495, 1290, 240, Align::Left, tahoma9),
                textBox("txtfader", "fader", 930, 510, 1440, 240, Align::Left, tahoma9),
                label("Label1", QStringLiteral("نام خانودگي"), 6060, 855, 1290, 240, Align::Left, tahoma9),
                textBox("txtfname", "fname", 4560, 870, 1440, 240, Align::Left, tahoma9),
                label("Label4", QStringLiteral("پايه تحصيلي"), 2475, 885, 1290, 240, Align::Left, tahoma9),
                textBox("txtbasename", "basename", 945, 840, 1440, 240, Align::Left, tahoma9),
            }};
        r->groupHeader.controls << headings(kClassCardColumns, tahoma);

        // Detail: one course of the student.
        r->detail = {SectionKind::Detail, QStringLiteral("Section1"), 330, textBoxes(kClassCardColumns, line)};

        r->groupFooter = {SectionKind::GroupFooter, QStringLiteral("Section7"), 360, {}};
        r->pageFooter = {SectionKind::PageFooter, QStringLiteral("Section3"), 360, {}};
        r->reportFooter = {SectionKind::ReportFooter, QStringLiteral("Section5"), 360, {}};
        return std::shared_ptr<const ReportLayout>(std::move(r));
    }();
    return built;
}

// The first rows of the card, and how many of their pages are the whole card's.
struct DataReport2::FirstRows {
    std::shared_ptr<const ReportDocument> document;
    int exactPages = -1;  // -1: these rows are all of them
};

struct DataReport2::Reading {
    std::thread thread;
    // Stops the thread's reading (its connection's engine looks at it as it reads).
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> done {false};
    std::shared_ptr<const ReportDocument> whole;  // set by the thread before done
    bool cancelled = false;
    bool applied = false;
};

namespace {

// Reads the first rows until they make at least one page that the whole card has too.
std::shared_ptr<const ReportDocument> firstPages(const PrintContext& context, int* exactPages)
{
    *exactPages = -1;
    // A server's rows come whole, as always.
    if (data::Database::onServer())
        return std::make_shared<const ReportDocument>(
            layout2(), std::make_shared<const RowSet>(DataEnvironment1::Command2()), context);
    for (int lines = 256;; lines *= 4) {
        auto rows = std::make_shared<const RowSet>(DataEnvironment1::Command2First(lines));
        auto document = std::make_shared<const ReportDocument>(layout2(), rows, context);
        if (rows->size() < lines) return document;  // every line of the card
        const int key = rows->columnIndex(QStringLiteral("Sid"));
        int lastGroup = rows->size() - 1;
        while (lastGroup > 0 && rows->sameValue(lastGroup - 1, rows->size() - 1, key)) --lastGroup;
        const int exact = document->pagesBeforeLastGroupEnds(lastGroup);
        if (exact > 0) {
            *exactPages = exact;
            return document;
        }
    }
}

// The card's lines in the file, read again page by page through a reader of their own.
class CardLineSource final : public LineSource {
public:
    explicit CardLineSource(std::shared_ptr<data::CardLines> lines) : m_lines(std::move(lines)) {}

    RowSet linesFrom(qint64 key, qint64 count) const override
    {
        RowSet rows;
        if (m_lines->linesFrom(key, count, [&rows](data::Statement& q) { rows = RowSet::fromStatement(q); })
            != data::CardLines::Read::Done)
            throw RecordsChanged();
        return rows;
    }

    bool eachBlock(const std::function<bool(const RowSet& block)>& each) const override
    {
        constexpr int kBlock = 4096;
        bool whole = true;
        const auto read = [&](data::Statement& q) {
            for (;;) {
                const RowSet block = RowSet::nextRows(q, kBlock);
                if (block.isEmpty()) return;
                if (!each(block)) {
                    whole = false;
                    return;
                }
                if (block.size() < kBlock) return;
            }
        };
        if (m_lines->linesFrom(std::numeric_limits<qint64>::min(), -1, read) != data::CardLines::Read::Done)
            throw RecordsChanged();
        return whole;
    }

    void checkUnchanged() const override
    {
        if (m_lines->check() != data::CardLines::Read::Done) throw RecordsChanged();
    }

private:
    std::shared_ptr<data::CardLines> m_lines;
};

}  // namespace

// The rows are read before the window exists, so a store error leaves no window behind.
DataReport2::DataReport2()
    : DataReport2([] {
          FirstRows first;
          first.document = firstPages(PrintContext(), &first.exactPages);
          return first;
      }())
{
}

DataReport2::DataReport2(FirstRows first)
    : ReportPreview(QStringLiteral("DataReport2"), layout()->caption), m_context(first.document->context())
{
    setDocument(first.document);
    if (first.exactPages >= 0) {
        beginLoading(first.exactPages);
        startReading();
    }
}

DataReport2::~DataReport2() { stopReading(); }

void DataReport2::stopReading()
{
    if (!m_reading) return;
    *m_reading->cancel = true;
    if (m_reading->thread.joinable()) m_reading->thread.join();
}

void DataReport2::startReading()
{
    m_reading = std::make_unique<Reading>();
    Reading* r = m_reading.get();
    const PrintContext context = m_context;
    // The window outlives the thread (its destructor waits for it), and what the thread
    // posts to it is dropped once it is gone.
    DataReport2* self = this;
    r->thread = std::thread([r, context, self] {
        try {
            // A reader of the card's own: it counts each student's lines (the pages are
            // measured from those alone), and reads each page's lines again when it is shown.
            std::shared_ptr<data::CardLines> lines = data::CardLines::open(r->cancel);
            const qint64 total = std::max<qint64>(1, lines->studentsAbout());
            std::vector<GroupSize> groups;
            groups.reserve(std::size_t(total));
            const data::CardLines::Read counted = lines->eachStudent([&](qint64 student, int count) {
                groups.push_back({student, count});
                if ((groups.size() & 0x3FFF) == 0) {
                    const double fraction = 0.9 * double(groups.size()) / double(total);
                    QMetaObject::invokeMethod(
                        self, [self, fraction] { self->loadingProgress(fraction); }, Qt::QueuedConnection);
                }
                return !r->cancel->load();
            });
            if (counted == data::CardLines::Read::Done && !r->cancel->load())
                r->whole = std::make_shared<const ReportDocument>(layout2(), std::make_shared<CardLineSource>(lines),
                                                                  groups, context);
        } catch (...) {
            // A cancel interrupts the engine; anything else leaves the first pages as well.
        }
        r->cancelled = r->cancel->load();
        r->done = true;
        QMetaObject::invokeMethod(
            self, [self] { self->applyReading(); }, Qt::QueuedConnection);
    });
}

void DataReport2::applyReading()
{
    if (!m_reading || !m_reading->done || m_reading->applied) return;
    if (m_reading->thread.joinable()) m_reading->thread.join();
    m_reading->applied = true;
    const std::shared_ptr<const ReportDocument> whole = std::move(m_reading->whole);
    const bool cancelled = m_reading->cancelled;
    if (!whole) return loadingStopped(cancelled);
    const int wanted = m_wantedPage;
    m_wantedPage = -1;
    loadingDone(whole);
    // Made again after a change: back to the page the clerk had asked for.
    if (wanted >= 0 && wanted != currentPage()) goToPage(wanted);
}

void DataReport2::cancelLoading()
{
    if (!m_reading || m_reading->applied) return;
    *m_reading->cancel = true;
    if (m_reading->thread.joinable()) m_reading->thread.join();
    applyReading();
}

void DataReport2::completeLoading()
{
    if (!m_reading || m_reading->applied) return;
    if (m_reading->thread.joinable()) m_reading->thread.join();
    applyReading();
}

void DataReport2::documentOutdated()
{
    // The records changed under the pages: the card is made again, as when it opened, and
    // comes back to the page the clerk is on once that page is there again.
    const int wanted = currentPage();
    stopReading();
    int exact = -1;
    const std::shared_ptr<const ReportDocument> first = firstPages(m_context, &exact);
    m_reading.reset();
    setDocument(first);
    if (exact >= 0) {
        m_wantedPage = wanted;
        beginLoading(exact);
        startReading();
    }
    goToPage(wanted);
}

namespace {
std::shared_ptr<const ReportLayout> layout2() { return DataReport2::layout(); }
}  // namespace

SheetLayout DataReport2::sheet() const
{
    const ReportLayout& r = *layout();
    SheetLayout sheetLayout;
    // The card prints no title of its own; the main menu calls it so.
    sheetLayout.name = QStringLiteral("کارنامه");
    sheetLayout.header = sheetLayout.name + QStringLiteral("   ") + reportDate();
    // The student's heading fields on each of the student's lines, so the sheet sorts and
    // filters; then the line's own columns. Right to left, as the card reads.
    const std::pair<const char*, const char*> student[] = {
        {"Label3", "lname"}, {"Label1", "fname"}, {"Label2", "fader"}, {"Label4", "basename"}};
    for (const auto& [heading, field] : student)
        sheetLayout.columns.append({r.control("Section6", heading)->caption, QString::fromLatin1(field), QString()});
    sheetLayout.columns << sheetColumns(r, QStringLiteral("Section6"), kClassCardColumns);
    return sheetLayout;
}

// ---- The individual report card -------------------------------------------------------

std::shared_ptr<const ReportLayout> DataReport3::layout()
{
    static const std::shared_ptr<const ReportLayout> built = [] {
        auto r = newLayout(QStringLiteral("DataReport3"), QStringLiteral("DataReport3"), 7677);

        // Arial has no Persian letters: the labels take Nazli for them, the face the
        // card's values print in, rather than whatever heavy face the system falls back to.
        const QString persian = QStringLiteral("Nazli");
        const FontChoice title {QStringLiteral("Arial"), 12, true, persian};
        const FontChoice caption {QStringLiteral("Arial"), 9.75, true, persian};
        const FontChoice value {QStringLiteral("Tahoma"), 8.25, false};
        const FontChoice heading {QStringLiteral("Tahoma"), 8.25, false};
        const FontChoice line {QStringLiteral("Tahoma"), 8.25, true};
        const FontChoice total {QStringLiteral("Arial"), 8.25, true};
        const QColor valueColor(128, 128, 255);
        const QColor titleColor(255, 128, 255);
        const QColor totalColor(255, 128, 0);

        r->reportHeader = {SectionKind::ReportHeader, QStringLiteral("Section4"), 360, {}};

        // Page header: the framed title and student, and the column headings. The six
        // value labels print what the grade sheet sets; their stored captions never print.
        r->pageHeader = {
            SectionKind::PageHeader,
            QStringLiteral("Section2"),
            2037,
            {
                shape("Shape1", 630, 225, 6750, 1410),
                label("Label8", QStringLiteral("کارنامه تحصيلي"), 3270, 300, 1470, 450, Align::Left, title, titleColor),
                label("Label7", QStringLiteral("شماره دانش آموز"), 6030, 780, 1020, 240, Align::Left, caption),
                label("lblid", QString(), 5010, 765, 960, 240, Align::Center, value, valueColor),
                label("Label5", QStringLiteral("نام"), 4530, 765, 330, 240, Align::Left, caption),
                label("lbllnam", QString(), 3405, 795, 990, 240, Align::Center, value, valueColor),
                label("Label1", QStringLiteral("نام خانوادگي"), 2130, 780, 1020, 240, Align::Left, caption),
                label("lblfnam", QString(), 735, 780, 1335, 270, Align::Center, value, valueColor),
                label("Label4", QStringLiteral("کدملي "), 6240, 1245, 525, 240, Align::Left, caption),
                label("lblcod", QString(), 4785, 1230, 1365, 240, Align::Center, value, valueColor),
                label("Label3", QStringLiteral("نام پدر"), 4035, 1215, 585, 240, Align::Left, caption),
                label("lblfader", QString(), 2955, 1200, 1005, 240, Align::Center, value, valueColor),
                label("Label2", QStringLiteral("پايه تحصيلي"), 2085, 1200, 930, 240, Align::Left, caption),
                label("lblbid", QString(), 915, 1230, 1005, 240, Align::Center, value, valueColor),
            }};
        r->pageHeader.controls << headings(kCardColumns, heading);

        // Detail: one grade with one teacher of its course.
        r->detail = {SectionKind::Detail, QStringLiteral("Section1"), 420, textBoxes(kCardColumns, line)};

        r->pageFooter = {SectionKind::PageFooter, QStringLiteral("Section3"), 78, {}};

        // Report footer: the framed totals over every line of the card.
        r->reportFooter = {
            SectionKind::ReportFooter,
            QStringLiteral("Section5"),
            1737,
            {
                shape("Shape2", 540, 60, 6810, 615),
                label("Label9", QStringLiteral("مجموع نمرات "), 6015, 225, 960, 300, Align::Left, caption),
                function("Function1", FunctionKind::Sum, "No", 5205, 225, 795, 315, Align::Left, total, totalColor),
                label("Label15", QStringLiteral("جمع واحد"), 3795, 225, 690, 300, Align::Left, caption),
                function("Function2", FunctionKind::Sum, "vahed", 2940, 210, 825, 345, Align::Left, total, totalColor),
                label("Label14", QStringLiteral("معدل"), 1710, 210, 465, 300, Align::Left, caption),
                function("Function3", FunctionKind::Average, "No", 810, 210, 825, 345, Align::Left, total, totalColor),
            }};
        return std::shared_ptr<const ReportLayout>(std::move(r));
    }();
    return built;
}

DataReport3::DataReport3()
    : ReportPreview(QStringLiteral("DataReport3"), layout()->caption),
      m_layout(std::make_shared<ReportLayout>(*layout()))
{
    // An empty card until the grade sheet hands in a student: totals of 0.
    setDocument(std::make_shared<const ReportDocument>(m_layout, std::make_shared<const RowSet>(m_rows), m_context));
}

DataReport3* DataReport3::instance()
{
    if (!forms::isRegistered(QStringLiteral("DataReport3"))) registerReports();
    return forms::form<DataReport3>(QStringLiteral("DataReport3"));
}

bool DataReport3::setCaption(const QString& section, const QString& control, const QString& text)
{
    Control* c = m_layout->control(section, control);
    if (!c || c->kind != ControlKind::Label) return false;
    c->caption = text;
    return true;
}

void DataReport3::setStudent(const CardStudent& student)
{
    const QString section = QStringLiteral("Section2");
    const std::pair<const char*, const QString*> labels[] = {
        {"lblid", &student.sid},   {"lbllnam", &student.lname}, {"lblfnam", &student.fname},
        {"lblcod", &student.code}, {"lblbid", &student.bid},    {"lblfader", &student.fader},
    };
    for (const auto& [name, value] : labels) setCaption(section, QString::fromLatin1(name), *value);
}

QString DataReport3::labelCaption(const QString& section, const QString& control) const
{
    const Control* c = m_layout->control(section, control);
    return c && c->kind == ControlKind::Label ? c->caption : QString();
}

void DataReport3::setDataSource(const data::GridSource& source) { m_rows = RowSet::fromGridSource(source); }

void DataReport3::showReport()
{
    // The page model keeps its own copy of the layout, so later captions never change a
    // card already on the screen or being printed.
    setDocument(std::make_shared<const ReportDocument>(std::make_shared<const ReportLayout>(*m_layout),
                                                       std::make_shared<const RowSet>(m_rows), m_context));
    showModeless();
}

SheetLayout DataReport3::sheet() const
{
    // The card as shown: its own copy of the layout, with the captions it was printed with.
    const ReportLayout& r = document() ? *document()->layout() : *layout();
    const auto caption = [&r](const char* section, const char* name) {
        const Control* c = r.control(QString::fromLatin1(section), QString::fromLatin1(name));
        return c ? c->caption : QString();
    };
    SheetLayout sheetLayout;
    const QString title = caption("Section2", "Label8");
    sheetLayout.name = title + QStringLiteral(" ") + caption("Section2", "lblid");
    // The student's six values and the date above every sheet page.
    const std::pair<const char*, const char*> student[] = {
        {"Label7", "lblid"},  {"Label5", "lbllnam"},  {"Label1", "lblfnam"},
        {"Label4", "lblcod"}, {"Label3", "lblfader"}, {"Label2", "lblbid"},
    };
    QStringList parts {title};
    for (const auto& [label, value] : student)
        parts << caption("Section2", label).trimmed() + QStringLiteral(": ") + caption("Section2", value);
    parts << reportDate();
    sheetLayout.header = parts.join(QStringLiteral("   "));
    // The student's values on each line too, as the class card's sheet has them, so that a
    // line copied or sorted elsewhere still says whose it is; then the line's own columns.
    for (const auto& [label, value] : student)
        sheetLayout.columns.append({caption("Section2", label).trimmed(), QString(), caption("Section2", value)});
    sheetLayout.columns << sheetColumns(r, QStringLiteral("Section2"), kCardColumns);
    // The three totals as the card prints them, under their captions.
    const std::pair<const char*, const char*> totals[] = {
        {"Label9", "Function1"},
        {"Label15", "Function2"},
        {"Label14", "Function3"},
    };
    for (const auto& [label, function] : totals) {
        const Control* f = r.control(QStringLiteral("Section5"), QString::fromLatin1(function));
        const double value = document() ? document()->reportTotal(*f).toDouble() : 0.0;
        sheetLayout.totals.append({caption("Section5", label), value});
    }
    return sheetLayout;
}

}  // namespace reports
