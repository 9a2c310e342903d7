// The report engine on its own: rows by name, pagination into pages, grouping, functions,
// placeholders and number formats, and the PDF writer. Asserts on the page model.
#include "forms/app_setup.h"
#include "platform/platform_files.h"
#include "reports/engine/paginator.h"
#include "reports/engine/pdf_text.h"
#include "reports/engine/report_painter.h"
#include "reports/engine/xlsx_writer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace reports::engine;

namespace {

// Checks the report engine from rows to finished files. The helpers build a small layout and
// numbered or grouped rows; paginate() turns these into a PageModel, whose items the tests compare
// by name, text and place in twips. The same pages then go through the PDF writer, the printer and
// the rewrite that makes PDF text searchable, while row sets also go to writeXlsx(). HeldLines
// plays the source of a report that reads its lines again page by page. The later tests put the
// writers under cancels, size limits, full disks and leftover files, and look at what remains in
// the folder.
const FontChoice kFont {QStringLiteral("Tahoma"), 8.25, false};

// A small report: a page of 1440 + 3600 + 1440 twips leaves room for a 200 high header,
// a 200 high footer and 3200 of body, i.e. 8 detail lines of 400.
std::shared_ptr<ReportLayout> smallLayout(bool grouped)
{
    // The expected numbers of many tests come from these heights, so a change here moves their
    // page breaks.
    auto r = std::make_shared<ReportLayout>();
    r->name = QStringLiteral("Small");
    r->caption = QStringLiteral("Small");
    r->width = 4000;
    // 4000 of report width between two margins of 1440 makes 6880; the height of 6480 is 1440 +
    // 3600 + 1440.
    r->paperWidth = 6880;
    r->paperHeight = 6480;
    // Printed on page 1 only. Its 400 takes the room of one detail line, so that page holds 7
    // lines and not 8.
    r->reportHeader = {SectionKind::ReportHeader,
                       QStringLiteral("Section4"),
                       400,
                       {label("Title", QStringLiteral("عنوان"), 0, 0, 4000, 300, Align::Center, kFont)}};
    r->pageHeader = {SectionKind::PageHeader,
                     QStringLiteral("Section2"),
                     200,
                     {label("Heading", QStringLiteral("نام"), 0, 0, 2000, 200, Align::Center, kFont)}};
    // The fields are written "NAME" and "no" while the rows call them "name" and "No", so each
    // page built from this layout also relies on names matching in any letter case.
    r->detail = {SectionKind::Detail,
                 QStringLiteral("Section1"),
                 400,
                 {textBox("txtName", "NAME", 0, 0, 2000, 300, Align::Right, kFont),
                  textBox("txtNo", "no", 2000, 0, 1000, 300, Align::Right, kFont)}};
    // %p becomes the page's number and %P the number of pages, so the footer's text needs the
    // total page count.
    r->pageFooter = {SectionKind::PageFooter,
                     QStringLiteral("Section3"),
                     200,
                     {label("PageNo", QStringLiteral("%p / %P"), 0, 0, 1000, 200, Align::Right, kFont)}};
    // Functions in this section total the whole report. Count names no field because it counts
    // lines. The section is as high as one detail line, so a page with no free line pushes it to
    // the next.
    r->reportFooter = {SectionKind::ReportFooter,
                       QStringLiteral("Section5"),
                       400,
                       {function("Count", FunctionKind::Count, {}, 0, 0, 500, 300, Align::Left, kFont),
                        function("Sum", FunctionKind::Sum, "No", 500, 0, 500, 300, Align::Left, kFont),
                        function("Mean", FunctionKind::Average, "No", 1000, 0, 500, 300, Align::Left, kFont)}};
    if (grouped) {
        r->groupKey = QStringLiteral("sid");
        // As high as two detail lines. The sum stands in the heading, so the group's total is
        // printed above the lines it adds up.
        r->groupHeader = {SectionKind::GroupHeader,
                          QStringLiteral("Section6"),
                          800,
                          {textBox("txtKey", "Sid", 0, 0, 1000, 300, Align::Left, kFont),
                           function("GroupSum", FunctionKind::Sum, "No", 1000, 0, 1000, 300, Align::Left, kFont)}};
        r->groupFooter = {SectionKind::GroupFooter, QStringLiteral("Section7"), 200, {}};
    }
    return r;
}

// Rows with the column names in another letter case than the layout's.
RowSet rows(const QVector<std::tuple<int, QString, QVariant>>& values)
{
    RowSet set({QStringLiteral("Sid"), QStringLiteral("name"), QStringLiteral("No")}, {});
    for (const auto& [sid, name, no] : values) set.append({sid, name, no});
    return set;
}

// Keys start at 1 and change after perGroup lines: numbered(15, 5) gives keys 1, 2 and 3 with five
// lines each. With the default, fewer than 1001 lines form a single group. The No column runs from
// 0 to 20 and starts over.
RowSet numbered(int count, int perGroup = 1000)
{
    QVector<std::tuple<int, QString, QVariant>> values;
    for (int i = 0; i < count; ++i) values.append({i / perGroup + 1, QStringLiteral("ردیف %1").arg(i + 1), i % 21});
    return rows(values);
}

// Collects one control's texts over the whole report in page order, so a test can compare them as
// one list.
QStringList texts(const PageModel& model, const QString& control)
{
    QStringList out;
    for (const PageItem* item : model.itemsNamed(control)) out << item->text;
    return out;
}

// A poppler tool's standard output (pdftotext, pdfinfo, pdftoppm), empty when it fails.
QByteArray popplerTool(const QString& tool, const QStringList& arguments)
{
    // A tool that does not start, takes over a minute, crashes or exits with an error gives the
    // same empty result. Callers that compare two outputs check first that one is not empty.
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// True only if the whole array was accepted; a short write counts as a failure. The file is closed
// when it goes out of scope.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one look the same to the caller.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A one-page report whose lines have joined letters, lam-alef ligatures and digits.
PageModel persianPage()
{
    // Replaces the title by a sentence that ends in a lam-alef, so the page has one of the
    // ligatures which the text rewrite must take apart.
    auto r = smallLayout(false);
    r->reportHeader.controls[0].caption = QStringLiteral("لیست دانش آموزان کلاس لا");
    return paginate(r, rows({{1, QStringLiteral("لیست"), 12}, {2, QStringLiteral("فاطمه علی"), 18}}));
}

// A report's pages as the PDF printer writes them, before their text is made searchable.
QByteArray printedPdf(const PageModel& model)
{
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    {
        // The block ends the painter first and then the writer, which completes the PDF in the
        // buffer. Reading bytes before that would give an unfinished file.
        QPdfWriter writer(&bytes);
        writer.setResolution(1200);
        // Twips divided by 1440 are inches: 6880 by 6480 makes a page of about 4.78 by 4.5 inches.
        writer.setPageSize(QPageSize(QSizeF(model.paperWidth / 1440.0, model.paperHeight / 1440.0), QPageSize::Inch));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        for (int page = 0; page < model.pages.size(); ++page) {
            // The writer starts out with a first page, so a new one is begun only from the second
            // on.
            if (page > 0) writer.newPage();
            paintPage(painter, model, page, QRectF(QPointF(0, 0), QSizeF(writer.width(), writer.height())));
        }
    }
    return bytes.data();
}

// A PDF of the given objects (numbered from 1) and its cross-reference table.
QByteArray pdfOf(const QList<QByteArray>& objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype n = 0; n < objects.size(); ++n) {
        // The offset is noted before the object is appended, so it points at the first digit of "n
        // 0 obj".
        offsets << pdf.size();
        pdf += QByteArray::number(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Object 0, the head of the free list, has an entry of its own, so the table has one more
    // entry than there are objects.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes: a ten-digit offset, a blank, the five-digit generation,
    // a blank, the letter n, a blank and the line end.
    for (const qsizetype offset : offsets) pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    return pdf + "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
}

// Lines held by the test and handed out as a report's records would be: from the first line
// of a key on. `changed` moves them after the report was measured.
class HeldLines : public LineSource {
public:
    explicit HeldLines(RowSet lines) : m_lines(std::move(lines)) {}

    // Scans from the top and returns lines whose key is at least the one asked for, at most count
    // of them; a negative count sets no limit. Once `changed` is set it answers from there, while
    // eachBlock() and groups() go on using the first lines.
    RowSet linesFrom(qint64 key, qint64 count) const override
    {
        ++reads;
        const RowSet& from = changed ? *changed : m_lines;
        RowSet out(from.columns());
        const int sid = from.columnIndex(QStringLiteral("Sid"));
        // The limit is compared with the lines taken so far, so lines skipped for a smaller key do
        // not use it up.
        for (int r = 0; r < from.size() && (count < 0 || out.size() < count); ++r)
            if (from.value(r, sid).toLongLong() >= key) out.append(line(from, r));
        return out;
    }

    // Starts at the first line on each call and stops with false as soon as the receiver returns
    // false. With groups of 4, 1, 6 and 2 lines the first block ends one line short of the first
    // group's end.
    bool eachBlock(const std::function<bool(const RowSet& block)>& each) const override
    {
        // In blocks of three lines, so that blocks end inside groups.
        for (int r = 0; r < m_lines.size(); r += 3) {
            RowSet block(m_lines.columns());
            // The last block may be shorter: 13 lines come as four blocks of three and one of a
            // single line.
            for (int i = r; i < std::min(r + 3, m_lines.size()); ++i) block.append(line(m_lines, i));
            if (!each(block)) return false;
        }
        return true;
    }

    // Copies the cells by position, so the row set that receives them must have the same columns
    // in the same order.
    static QVector<QVariant> line(const RowSet& rows, int r)
    {
        QVector<QVariant> values;
        for (int c = 0; c < rows.columnCount(); ++c) values << rows.value(r, c);
        return values;
    }

    // The groups of the lines: each key's number of lines, in order.
    std::vector<GroupSize> groups() const
    {
        // Counts runs of equal keys, which requires the lines to stand together by key. A key that
        // came back later would get a second entry.
        std::vector<GroupSize> out;
        const int sid = m_lines.columnIndex(QStringLiteral("Sid"));
        for (int r = 0; r < m_lines.size(); ++r) {
            const qint64 key = m_lines.value(r, sid).toLongLong();
            if (out.empty() || out.back().key != key) out.push_back({key, 0});
            ++out.back().lines;
        }
        return out;
    }

    // Counts the calls of linesFrom(), so that a test can see whether neighbouring pages share a
    // read. It is mutable because that method is const.
    mutable int reads = 0;
    // To be set after the ReportDocument is built; the document has then measured groups that no
    // longer match what it reads.
    std::optional<RowSet> changed;

private:
    RowSet m_lines;
};

// Lines in groups of the given sizes, the keys 10, 20, ...
RowSet grouped(const QVector<int>& sizes)
{
    // The sizes {3, 20} give three lines with key 10 and twenty with key 20. Each name carries
    // group and line, such as "ردیف 2-5", so a line in the wrong place is noticed. A size of 0
    // adds no line.
    QVector<std::tuple<int, QString, QVariant>> values;
    for (int g = 0; g < sizes.size(); ++g)
        for (int i = 0; i < sizes[g]; ++i)
            values.append({10 * (g + 1), QStringLiteral("ردیف %1-%2").arg(g + 1).arg(i + 1), (g + i) % 21});
    return rows(values);
}

// A grouped layout whose functions are all of a group.
std::shared_ptr<ReportLayout> groupedLayoutWithGroupTotals()
{
    auto layout = smallLayout(true);
    // Count, Sum and Mean go because a document that reads its lines again refuses totals over the
    // whole report. A label takes their place, so the footer still prints, at its old height.
    layout->reportFooter.controls.clear();
    layout->reportFooter.controls.append(label("End", QStringLiteral("پایان"), 0, 0, 1000, 300, Align::Left, kFont));
    return layout;
}

// Turns a page into comparable strings of name, text, left and top. Two pages match only if their
// items come in the same order as well; widths and heights are not compared.
QStringList pageTexts(const Page& page)
{
    QStringList out;
    for (const PageItem& item : page.items)
        out << QStringLiteral("%1=%2@%3,%4").arg(item.name(), item.text).arg(item.rect.left()).arg(item.rect.top());
    return out;
}

}  // namespace

// The tests run in the order they are declared and share no fields, so each builds its own model
// or temporary folder. A function ending in _data supplies the rows for the test of the same name.
class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    // Has to come before any page is built, since counts and page numbers are compared in the
    // application's default locale.
    void initTestCase() { forms::setupApplication(*qApp); }

    void rowsAreReadByNameInAnyLetterCase()
    {
        const RowSet set = rows({{7, QStringLiteral("علی"), 18.5}});
        QCOMPARE(set.columnIndex("SID"), 0);
        QCOMPARE(set.value(0, "NAME").toString(), QStringLiteral("علی"));
        QCOMPARE(set.value(0, "no").toDouble(), 18.5);
        // A column that is not there gives -1, and reading it or a row past the end gives a null
        // value instead of an error. A caller therefore cannot tell a missing column from an empty
        // cell by value() alone.
        QCOMPARE(set.columnIndex("missing"), -1);
        QVERIFY(set.value(0, "missing").isNull());
        QVERIFY(set.value(3, "Sid").isNull());
    }

    void pagesRepeatHeadersAndNumbers_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pages");
        // Page 1 has the title: 7 lines; later pages 8; the report footer needs a line's room.
        QTest::newRow("no lines") << 0 << 1;
        QTest::newRow("one line") << 1 << 1;
        // Title and six lines take 400 + 2400 of the 3200, which leaves exactly the 400 the report
        // footer needs.
        QTest::newRow("first page full, footer fits") << 6 << 1;
        // The seventh line uses up the last 400, so the report footer stands on a page of its own
        // with no detail lines.
        QTest::newRow("footer moves to page 2") << 7 << 2;
        // 20 lines are split 7 + 8 + 5, and the third page still has room for the report footer.
        QTest::newRow("three pages") << 20 << 3;
    }
    void pagesRepeatHeadersAndNumbers()
    {
        QFETCH(int, lines);
        QFETCH(int, pages);
        const PageModel model = paginate(smallLayout(false), numbered(lines));
        QCOMPARE(model.pageCount(), pages);
        int printed = 0;
        for (const Page& page : model.pages) {
            // The heading is required on each page, including one that holds nothing but the
            // report footer.
            QVERIFY2(page.has("Heading"), qPrintable(QString("page %1 lacks its heading").arg(page.number)));
            // Page numbers in the program's locale: Persian digits.
            QCOMPARE(page.textOf("PageNo"),
                     QStringLiteral("%1 / %2").arg(QLocale().toString(page.number), QLocale().toString(pages)));
            QCOMPARE(page.has("Title"), page.number == 1);
            QCOMPARE(page.has("Count"), page.number == pages);
            printed += page.itemsNamed("txtName").size();
            // Nothing runs into the page footer.
            const int footerTop = model.paperHeight - 1440 - 200;
            // Section3 is the page footer itself and is left out, as it starts exactly at
            // footerTop.
            for (const PageItem& item : page.items)
                if (item.sectionName() != "Section3") QVERIFY2(item.rect.top() < footerTop, qPrintable(item.name()));
        }
        // Summed over the pages, so a line lost or printed twice at a page break would show.
        QCOMPARE(printed, lines);
        QCOMPARE(model.itemsNamed("Count").first()->text, QLocale().toString(lines));
    }

    void itemsStandAtTheirTwipsPlaces()
    {
        const PageModel model = paginate(smallLayout(false), numbered(2));
        const Page& first = model.pages.first();
        // Left margin 1440; the title at the top margin; the heading under the report header.
        QCOMPARE(first.itemsNamed("Title").first()->rect, QRect(1440, 1440, 4000, 300));
        QCOMPARE(first.itemsNamed("Heading").first()->rect, QRect(1440, 1840, 2000, 200));
        const auto names = first.itemsNamed("txtName");
        // The first line starts below the heading, at 1840 + 200 = 2040, and the next one a detail
        // height of 400 further down.
        QCOMPARE(names.at(0)->rect, QRect(1440, 2040, 2000, 300));
        QCOMPARE(names.at(1)->rect, QRect(1440, 2440, 2000, 300));
        // The margin of 1440 plus the control's own 2000.
        QCOMPARE(first.itemsNamed("txtNo").at(1)->rect.left(), 3440);
        // The page footer keeps its place above the bottom margin, at 4840, even though two lines
        // leave most of the body empty.
        QCOMPARE(first.itemsNamed("PageNo").first()->rect.top(), 6480 - 1440 - 200);
        QCOMPARE(texts(model, "txtName"), QStringList({"ردیف 1", "ردیف 2"}));
    }

    void functionsTotalTheirScope()
    {
        const PageModel model =
            paginate(smallLayout(true), rows({{1, "a", 15}, {1, "b", 17}, {2, "c", 0}, {2, "d", 20}, {2, "e", 10}}));
        QCOMPARE(texts(model, "txtKey"), QStringList({"1", "2"}));
        // Each group is summed on its own: 15 + 17 = 32 and 0 + 20 + 10 = 30.
        QCOMPARE(texts(model, "GroupSum"), QStringList({"32", "30"}));
        // The count is written in the locale's digits, while the sums and the mean here come out
        // in Latin digits.
        QCOMPARE(texts(model, "Count"), QStringList({QStringLiteral("۵")}));
        QCOMPARE(texts(model, "Sum"), QStringList({"62"}));
        // 62 over five lines is 12.4; the zero counts as a value like the others.
        QCOMPARE(texts(model, "Mean"), QStringList({"12.4"}));
        // A value that is not a number adds nothing but its line still counts.
        const PageModel odd = paginate(smallLayout(false), rows({{1, "a", 10}, {2, "b", QVariant()}, {3, "c", "x"}}));
        QCOMPARE(texts(odd, "Sum"), QStringList({"10"}));
        // The mean divides by all three lines, including those with no number: 10 / 3, rounded to
        // two decimals.
        QCOMPARE(texts(odd, "Mean"), QStringList({"3.33"}));
    }

    void groupHeadingNeverStandsAloneAtThePageFoot()
    {
        // Groups of 5 lines: 800 + 5*400 + 200 = 3000 each; the body is 3200 (2800 on page 1).
        const PageModel model = paginate(smallLayout(true), numbered(15, 5));
        // Looks at the last heading on each page, the one that could be left at the foot, and
        // requires a detail line lower down. A page without any heading only continues a group and
        // is passed over.
        for (const Page& page : model.pages) {
            const auto keys = page.itemsNamed("txtKey");
            if (keys.isEmpty()) continue;
            const PageItem* lastKey = keys.last();
            bool lineBelow = false;
            for (const PageItem* line : page.itemsNamed("txtName"))
                lineBelow = lineBelow || line->rect.top() > lastKey->rect.top();
            QVERIFY2(lineBelow, qPrintable(QString("page %1 ends on a group heading").arg(page.number)));
        }
        // Moving a heading to the next page must neither drop lines nor print a heading twice.
        QCOMPARE(model.itemsNamed("txtName").size(), 15);
        QCOMPARE(model.itemsNamed("txtKey").size(), 3);
    }

    void aReportMeasuredFromItsGroupsPrintsTheSamePages_data()
    {
        QTest::addColumn<QVector<int>>("sizes");  // lines per group
        QTest::newRow("no lines") << QVector<int> {};
        QTest::newRow("one line") << QVector<int> {1};
        // Five lines with heading and group footer take 3000 of the 3200, so the next heading no
        // longer fits on the same page.
        QTest::newRow("groups of a page's size") << QVector<int> {5, 5, 5, 5};
        // Twenty lines alone need 8000, two and a half page bodies, so some pages start in the
        // middle of a group.
        QTest::newRow("a group longer than two pages") << QVector<int> {3, 20, 1, 7};
        QVector<int> many;
        // Goes through the sizes 1, 8, 6, 4, 2, 9, 7, 5, 3 and starts over, so page breaks fall at
        // many different places within groups.
        for (int g = 0; g < 60; ++g) many << 1 + (g * 7) % 9;
        QTest::newRow("many groups of all sizes") << many;
    }

    void aReportMeasuredFromItsGroupsPrintsTheSamePages()
    {
        // Only where each page starts is kept; each page reads its lines again by key. Every
        // page is the one the report holding all its lines prints, in any order of asking.
        QFETCH(QVector<int>, sizes);
        const auto layout = groupedLayoutWithGroupTotals();
        const RowSet all = grouped(sizes);
        // The reference: this document is given all lines at once.
        const ReportDocument held(layout, std::make_shared<const RowSet>(all));
        auto source = std::make_shared<HeldLines>(all);
        // This one gets only a source and the size of each group. Its page count must follow from
        // those sizes.
        const ReportDocument again(layout, source, source->groups());
        QCOMPARE(again.pageCount(), held.pageCount());
        QCOMPARE(again.lineCount(), qint64(all.size()));
        QVERIFY(again.readsLinesAgain());
        // Asks for the pages forwards, backwards and then in jumps, so that no page can depend on
        // the one before it having been asked for last.
        QVector<int> order;
        for (int p = 0; p < held.pageCount(); ++p) order << p;
        for (int p = held.pageCount() - 1; p >= 0; --p) order << p;
        for (int p = 0; p < held.pageCount(); p += 3) order << (p * 5) % held.pageCount();
        for (int p : order)
            QVERIFY2(pageTexts(again.page(p)) == pageTexts(held.page(p)), qPrintable(QString("page %1").arg(p + 1)));
        // Pages in a row share their reads.
        if (held.pageCount() > 10)
            QVERIFY2(source->reads < order.size() / 2, qPrintable(QString::number(source->reads)));
        // Every line in order, in blocks.
        int lines = 0;
        // The counter runs on across blocks. The first line that differs returns false, which ends
        // the run and makes the check fail.
        QVERIFY(again.eachLineBlock([&](const RowSet& block) {
            for (int r = 0; r < block.size(); ++r, ++lines)
                if (block.text(r, 1) != all.text(lines, 1)) return false;
            return true;
        }));
        // Catches blocks that end too early, since the comparison inside them sees only the lines
        // that were delivered.
        QCOMPARE(lines, all.size());
    }

    void aPageOfLinesThatChangedIsRefused_data()
    {
        QTest::addColumn<QVector<int>>("now");  // lines per group when the page is read
        // The document is measured with six groups of five lines; each row gives the sizes the
        // source returns afterwards.
        QTest::addColumn<int>("page");  // the page read: the first (0) or the last (-1)
        QTest::newRow("a line less, first page") << QVector<int> {4, 5, 5, 5, 5, 5} << 0;
        QTest::newRow("a line more, first page") << QVector<int> {6, 5, 5, 5, 5, 5} << 0;
        QTest::newRow("a line less at the end") << QVector<int> {5, 5, 5, 5, 5, 4} << -1;
        QTest::newRow("a line more at the end") << QVector<int> {5, 5, 5, 5, 5, 6} << -1;
        // Here the last page asks for lines from a key on and finds that its group is missing.
        QTest::newRow("the last group gone") << QVector<int> {5, 5, 5, 5, 5} << -1;
        // One line under a new key follows the measured groups, so the last page has to notice
        // lines beyond its own end.
        QTest::newRow("a group more at the end") << QVector<int> {5, 5, 5, 5, 5, 5, 1} << -1;
    }

    void aPageOfLinesThatChangedIsRefused()
    {
        // Lines that no longer fit the pages measured are never printed as if they did.
        QFETCH(QVector<int>, now);
        QFETCH(int, page);
        const auto layout = groupedLayoutWithGroupTotals();
        auto source = std::make_shared<HeldLines>(grouped({5, 5, 5, 5, 5, 5}));
        // Measured from the original lines. The next statement changes what the source returns, so
        // the mismatch can only show once a page is read.
        const ReportDocument document(layout, source, source->groups());
        source->changed = grouped(now);
        QVERIFY_THROWS_EXCEPTION(RecordsChanged, document.page(page < 0 ? document.pageCount() - 1 : page));
    }

    void aReportReadAgainPrintsNoWholeReportTotal()
    {
        // Totals over every line would need every line: such a layout is refused.
        auto source = std::make_shared<HeldLines>(grouped({2, 2}));
        // smallLayout() still has Count, Sum and Mean in its report footer. The refusal comes from
        // the constructor, before any page is asked for.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ReportDocument(smallLayout(true), source, source->groups()));
    }

    void aSheetOfLinesInBlocksIsTheSheetOfTheLines()
    {
        // The spreadsheet of lines read in blocks is the one of the lines held whole.
        const RowSet all = grouped({4, 1, 6, 2});
        HeldLines source(all);
        SheetLayout sheetLayout;
        sheetLayout.name = QStringLiteral("کارنامه");
        sheetLayout.columns = {{"key", "Sid"}, {"name", "name"}, {"no", "No"}, {"fixed", QString(), "x"}};
        QTemporaryDir dir;
        QCOMPARE(writeXlsx(sheetLayout, all, dir.filePath("held.xlsx")), XlsxResult::Done);
        std::atomic<int> done {0};
        // This form of writeXlsx() gets the number of lines and a function that runs through the
        // blocks, in place of the rows themselves. The counter passed along must end at the 13
        // lines written.
        QCOMPARE(writeXlsx(
                     sheetLayout, all.size(),
                     [&source](const std::function<bool(const RowSet&)>& each) { return source.eachBlock(each); },
                     dir.filePath("blocks.xlsx"), &done),
                 XlsxResult::Done);
        QCOMPARE(done.load(), all.size());
#ifndef Q_OS_WIN  // (the sheet's reader runs on the build machine only)
        // Takes the sheet's XML out of the archive. Comparing the .xlsx files themselves would
        // also compare what a zip archive stores around it, such as entry times.
        const auto unpacked = [&dir](const QString& name) {
            return popplerTool(QStringLiteral("python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import sys, zipfile; sys.stdout.buffer.write("
                                               "zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml'))"),
                                dir.filePath(name)});
        };
        // Without this check, two failed extractions would both be empty and compare as equal.
        QVERIFY(!unpacked("held.xlsx").isEmpty());
        QCOMPARE(unpacked("blocks.xlsx"), unpacked("held.xlsx"));
#endif
        // A cancel in the first pass writes nothing.
        std::atomic<bool> cancel {true};
        QCOMPARE(writeXlsx(
                     sheetLayout, all.size(),
                     [&source](const std::function<bool(const RowSet&)>& each) { return source.eachBlock(each); },
                     dir.filePath("cancelled.xlsx"), nullptr, &cancel),
                 XlsxResult::Cancelled);
        QVERIFY(!QFile::exists(dir.filePath("cancelled.xlsx")));
    }

    void aSectionTallerThanThePagePrintsOnce()
    {
        auto layout = smallLayout(false);
        // A detail line of 10000 is higher than the whole page of 6480, so no page break can ever
        // make it fit.
        layout->detail.height = 10000;
        const PageModel model = paginate(layout, numbered(3));
        QCOMPARE(model.itemsNamed("txtName").size(), 3);
        // One page for each of the three lines, and at most one more each for the title and the
        // report footer.
        QVERIFY(model.pageCount() <= 5);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("page") << "%p"
                              << "4";
        QTest::newRow("pages") << "صفحه %p از %P"
                               << "صفحه 4 از 9";
        // A doubled percent sign prints as a single one.
        QTest::newRow("percent") << "100%%"
                                 << "100%";
        // An unknown letter after the sign, or a sign at the end of the text, is printed as
        // written.
        QTest::newRow("not a placeholder") << "%x 5%"
                                           << "%x 5%";
        QTest::newRow("long date, English") << "%D"
                                            << "Monday, 21 December 2026";
    }
    void placeholders()
    {
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        PrintContext context;
        // Date and locale are fixed, so the expected text does not depend on the day or the
        // machine of the run.
        context.today = QDate(2026, 12, 21);
        context.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
        QCOMPARE(expandPlaceholders(caption, 4, 9, context), expected);
    }

    void persianLongDateIsSolarHijri()
    {
        const QLocale persian(QLocale::Persian, QLocale::Iran);
        // 21 December 2026 is 30 Azar 1405.
        const QString text = longDateText(QDate(2026, 12, 21), persian);
        // Looks for year, month and day separately, which leaves the order and wording of the
        // locale's long date open.
        QVERIFY2(text.contains(QStringLiteral("۱۴۰۵")) && text.contains(QStringLiteral("آذر")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("۳۰")), qPrintable(text));
    }

    void numberFormats_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 16.0 << "16";
        // At most two decimals, with trailing zeros dropped: 16.5 and not 16.50.
        QTest::newRow("one decimal") << 16.5 << "16.5";
        QTest::newRow("two decimals at most") << 47.0 / 3 << "15.67";
        // Rounding gives 16.00, and the zeros then go together with the decimal point.
        QTest::newRow("rounds up to whole") << 15.999 << "16";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void numberFormats()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(numberText(value, 2), expected);
    }

    void pdfHasOnePagePerModelPage()
    {
        const PageModel model = paginate(smallLayout(false), numbered(20));
        QTemporaryDir dir;
        const QString path = dir.filePath("small.pdf");
        QVERIFY(writePdf(model, path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.trimmed().endsWith("%%EOF"));
        // The character after "/Page" is part of the search, so the page tree's "/Type /Pages" is
        // not counted. 20 lines make 3 pages.
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 3);
        // A path that cannot be written is reported, not ignored.
        QVERIFY(!writePdf(model, dir.filePath("no/such/folder/x.pdf")));
    }

    void printerGetsTheChosenPages()
    {
        // The print dialog's page range reaches the printer as given; here a PDF printer.
        const PageModel model = paginate(smallLayout(false), numbered(20));
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("range.pdf"));
        preparePrinter(printer, model);
        // Of the three pages, 2 and 3 lie in the range asked for, hence the two pages counted
        // below.
        QVERIFY(printPages(printer, model, 2, 7));  // past the end: up to the last page
        QFile file(dir.filePath("range.pdf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2);
        // A point is 20 twips, so the paper comes to 344 by 324 points. This shows that
        // preparePrinter() passed on the layout's own paper size.
        QCOMPARE(printer.pageLayout().fullRectPoints().size(), QSize(qRound(6880 / 20.0), qRound(6480 / 20.0)));
    }

    void aCancelledPdfLeavesTheOlderFileAsItWas()
    {
        const PageModel model = paginate(smallLayout(false), numbered(20));
        QTemporaryDir dir;
        const QString path = dir.filePath("small.pdf");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older");
        // Closed here so that "older" is on the disk before the export starts.
        old.close();
        int told = 0;
        // Called after each page with the number done and the total; false cancels. At 1 of 3 it
        // returns true and at 2 of 3 false, so it must have been called exactly twice.
        const auto result = writePdf(pagesOf(model), path, [&told](int done, int total) {
            ++told;
            return done < 2 && total == 3;  // cancelled after the second page
        });
        QCOMPARE(int(result), int(PrintResult::Cancelled));
        QCOMPARE(told, 2);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("older"));
        // Hidden files are listed too, since the writers' side files have names that start with a
        // dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"small.pdf"});
    }

    void storedLettersOfPresentationForms_data()
    {
        QTest::addColumn<QString>("forms");
        QTest::addColumn<QString>("letters");
        QTest::newRow("joined letters") << QStringLiteral("\uFEDF\uFBFF\uFEB4\uFE96") << QStringLiteral("لیست");
        // One code stands for two letters here, so the result can be longer than the input.
        QTest::newRow("lam-alef, isolated and final") << QStringLiteral("\uFEFB \uFEFC") << QStringLiteral("لا لا");
        QTest::newRow("lam with alef-hamza") << QStringLiteral("\uFEF7") << QStringLiteral("لأ");
        // The compatibility decomposition of U+FE70 is a blank followed by U+064B; the blank must
        // not get into the text.
        QTest::newRow("a mark's own form has no blank") << QStringLiteral("\uFE70") << QStringLiteral("\u064B");
        QTest::newRow("letters as stored stay") << QStringLiteral("کلاس 1003") << QStringLiteral("کلاس 1003");
        // Both codes lie in the blocks of presentation forms, so the block alone must not decide
        // whether a character is replaced.
        QTest::newRow("no decomposition: stays") << QStringLiteral("\uFDFD\uFEFF") << QStringLiteral("\uFDFD\uFEFF");
    }
    void storedLettersOfPresentationForms()
    {
        QFETCH(QString, forms);
        QFETCH(QString, letters);
        QCOMPARE(storedLetters(forms), letters);
    }

    void copyOutMapsGiveStoredLetters()
    {
        // Ranges of successive codes, arrays and single codes; a ligature's two letters are
        // listed as drawn (alef, then lam on its right).
        const QByteArray cmap =
            "2 beginbfrange\n<0001> <0003> <FEDF>\n<0004> <0005> [<FEFB> <0627>]\nendbfrange\n"
            "1 beginbfchar\n<0006> <FE96>\nendbfchar\n1 beginbfrange\n<0007> <0008> <0030>\nendbfrange\n";
        // The first range covers FEDF, FEE0 and FEE1, two forms of lam and one of meem. Their
        // letters 0644, 0644 and 0645 are no longer successive, so the range has to become an
        // array. The last range holds digits and stays a range.
        const QByteArray expected =
            "2 beginbfrange\n<0001> <0003> [<0644> <0644> <0645>]\n"
            "<0004> <0005> [<06270644> <0627>]\nendbfrange\n"
            "1 beginbfchar\n<0006> <062A>\nendbfchar\n1 beginbfrange\n<0007> <0008> <0030>\nendbfrange\n";
        QCOMPARE(storedLettersCMap(cmap), expected);
        // A map this does not read, here with an unfinished block, stays as written.
        const QByteArray unfinished = "1 beginbfchar\n<0006> <FE96>\n";
        // The map comes back whole, without the part that could have been converted.
        QCOMPARE(storedLettersCMap(unfinished), unfinished);
        const QByteArray latin = "1 beginbfrange\n<0001> <0002> <0030>\nendbfrange\n";
        // With nothing to replace, the map must come back byte for byte and not merely with the
        // same meaning.
        QCOMPARE(storedLettersCMap(latin), latin);
    }

    void pdfTextCopiesOutAsStored()
    {
        const PageModel model = persianPage();
        QTemporaryDir dir;
        const QString path = dir.filePath("persian.pdf");
        QVERIFY(writePdf(model, path));
#ifdef Q_OS_WIN
        QSKIP("the PDF reader (poppler's tools) runs on the build machine only");
#endif
        // The "-" sends the text to standard output, which popplerTool() returns.
        const QString text = QString::fromUtf8(popplerTool("pdftotext", {path, "-"}));
        // A line of words comes out in reading order, every word's letters as stored.
        for (const QString& words :
             {QStringLiteral("لیست دانش آموزان کلاس لا"), QStringLiteral("لیست"), QStringLiteral("فاطمه علی")})
            QVERIFY2(text.contains(words), qPrintable(text));
        // The range from FB50 to FEFE holds the Arabic presentation forms; any of them left in the
        // text would break a search for the stored letters.
        for (const QChar c : text)
            QVERIFY2(c.unicode() < 0xFB50 || c.unicode() > 0xFEFE, qPrintable(QString::number(c.unicode(), 16)));
        QVERIFY(!popplerTool("pdfinfo", {path}).isEmpty());
    }

    void searchablePdfDrawsTheSamePages()
    {
        // The PDF as the printer writes it, then rewritten: pdfinfo reads both, and their
        // pages render to the same pixels.
        const PageModel model = persianPage();
        QTemporaryDir dir;
        const QString raw = dir.filePath("raw.pdf");
        {
            // The block closes the PDF before it is read back below.
            QPdfWriter writer(raw);
            writer.setResolution(1200);
            writer.setPageSize(
                QPageSize(QSizeF(model.paperWidth / 1440.0, model.paperHeight / 1440.0), QPageSize::Inch));
            writer.setPageMargins(QMarginsF());
            QPainter painter(&writer);
            paintPage(painter, model, 0, QRectF(QPointF(0, 0), QSizeF(writer.width(), writer.height())));
        }
        const QByteArray before = readFile(raw);
        const QByteArray after = searchablePdf(before);
        QVERIFY(after != before);
        // A map that already has stored letters offers nothing to replace, so a second run must
        // return the same bytes.
        QCOMPARE(searchablePdf(after), after);  // once is enough
        const QString rewritten = dir.filePath("rewritten.pdf");
        QVERIFY(writeFile(rewritten, after));
#ifdef Q_OS_WIN
        QSKIP("the PDF reader (poppler's tools) runs on the build machine only");
#endif
        // Confirms that the printed file really has presentation forms in its text; otherwise the
        // rewritten file would prove nothing.
        QVERIFY(popplerTool("pdftotext", {raw, "-"}).contains(QStringLiteral("\uFEDF").toUtf8()));
        QVERIFY(QString::fromUtf8(popplerTool("pdftotext", {rewritten, "-"})).contains(QStringLiteral("کلاس")));
        // Run directly and not through popplerTool(), because the messages on standard error are
        // needed: pdfinfo can succeed and still report a damaged table there.
        QProcess info;
        info.start("pdfinfo", {rewritten});
        QVERIFY(info.waitForFinished(60000));
        QCOMPARE(info.exitCode(), 0);
        QCOMPARE(info.readAllStandardError(), QByteArray());  // no syntax error, no rebuilt table
        const QByteArray pixelsBefore = popplerTool("pdftoppm", {"-r", "100", raw});
        // Rules out an empty or failed rendering, which would equal another failed one in the
        // comparison below.
        QVERIFY(pixelsBefore.size() > 1000);
        QCOMPARE(popplerTool("pdftoppm", {"-r", "100", rewritten}), pixelsBefore);
    }

    void compressedMapsAndFilesOfOtherShapes()
    {
        // A Flate-compressed map with its length kept in an object of its own.
        const QByteArray map = "1 beginbfchar\n<0001> <FEFB>\nendbfchar\n";
        // qCompress() puts a four-byte length before the zlib data. A PDF's Flate stream has no
        // such prefix, so it is cut off.
        const QByteArray packed = qCompress(map).mid(4);
        QByteArray pdf = "%PDF-1.4\n";
        QList<qsizetype> offsets;
        offsets << pdf.size();
        // The rewrite can find the map through this /ToUnicode reference to object 2.
        pdf += "1 0 obj\n<< /Type /Font /ToUnicode 2 0 R >>\nendobj\n";
        offsets << pdf.size();
        // The length is a reference to object 3, so the rewrite has to look that object up to know
        // where the data ends.
        pdf += "2 0 obj\n<< /Length 3 0 R /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream\nendobj\n";
        offsets << pdf.size();
        pdf += "3 0 obj\n" + QByteArray::number(packed.size()) + "\nendobj\n";
        const qsizetype xref = pdf.size();
        pdf += "xref\n0 4\n0000000000 65535 f \n";
        for (const qsizetype offset : offsets)
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size 4 >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";

        const QByteArray out = searchablePdf(pdf);
        QVERIFY(out != pdf);
        // The search starts at object 2, and 7 is the length of "stream\n", so this is the first
        // byte of the data.
        const qsizetype stream = out.indexOf("stream\n", out.indexOf("2 0 obj")) + 7;
        const qsizetype end = out.indexOf("\nendstream", stream);
        QCOMPARE(qUncompress([&] {
                     // qUncompress() expects the four-byte length again. 00 00 10 00 is 4096, more
                     // than the short map needs; the explicit 4 keeps the zero bytes from ending
                     // the array.
                     QByteArray framed("\0\0\x10\0", 4);
                     return framed + out.mid(stream, end - stream);
                 }()),
                 QByteArray("1 beginbfchar\n<0001> <06270644>\nendbfchar\n"));
        // The new length stands directly in the dictionary, in place of the reference to object 3.
        QVERIFY(out.contains("/Length " + QByteArray::number(end - stream) + " /Filter"));
        // Every table entry points at its object.
        const qsizetype table = out.lastIndexOf("\nxref\n") + 1;
        QVERIFY(out.contains("startxref\n" + QByteArray::number(table) + "\n%%EOF"));
        for (int n = 1; n <= 3; ++n) {
            const qsizetype offset = out.mid(table + 5 + 5 + 20 * n, 10).toLongLong();
            QVERIFY2(out.mid(offset).startsWith(QByteArray::number(n) + " 0 obj"), qPrintable(QString::number(n)));
        }

        // Files this does not read come back as they were.
        QByteArray updated = pdf;
        updated.replace("<< /Size 4 >>", "<< /Size 4 /Prev 9 >>");
        const QByteArray update = updated;  // an incremental update
        QCOMPARE(searchablePdf(update), update);
        QCOMPARE(searchablePdf("not a pdf"), QByteArray("not a pdf"));
        QByteArray broken = pdf;
        broken.replace("stream\n", "stream\r");  // the stream's data no longer where it says
        QCOMPARE(searchablePdf(broken), broken);
    }

    // The written file is rewritten without being read into memory: byte for byte what the
    // rewrite of its bytes in memory gives, or nothing to do when that gives them back as they
    // were.
    void fileRewriteMatchesTheOneInMemory_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<bool>("changes");
        // Printed once and used three times below: as it is, already rewritten, and with its
        // streams broken.
        const QByteArray persian = printedPdf(persianPage());
        QTest::newRow("a page of Persian as printed") << persian << true;
        QTest::newRow("pages of a report as printed") << printedPdf(paginate(smallLayout(false), numbered(40))) << true;
        QTest::newRow("made searchable already") << searchablePdf(persian) << false;
        // Maps before, between and after long streams, Flate-compressed or not, one with its
        // length in an object of its own, one with nothing to change: the unchanged runs are
        // long enough to be copied in several steps.
        const QByteArray packed = qCompress(QByteArray("1 beginbfrange\n<0001> <0003> <FEF5>\nendbfrange\n")).mid(4);
        // 5 MiB each. With seven of them the file is over 35 MiB, which makes a rewrite that
        // copies in steps pass many step borders.
        const QByteArray filler(5 << 20, 'x');
        // One code that maps to two letters, both lam, kept without compression.
        const QByteArray plain = "1 beginbfchar\n<0002> <FEDFFEE0>\nendbfchar\n";
        // Maps to a Latin letter, so the rewrite has to copy this map unchanged between others
        // that it changes.
        const QByteArray latin = "1 beginbfchar\n<0003> <0041>\nendbfchar\n";
        // Numbers follow the position in the list: the font is object 1, its map 2 and the map's
        // length 3.
        QList<QByteArray> objects = {"<< /Type /Font /ToUnicode 2 0 R >>",
                                     "<< /Length 3 0 R /Filter [/FlateDecode] >>\nstream\n" + packed + "\nendstream",
                                     QByteArray::number(packed.size())};
        for (int k = 0; k < 7; ++k) {
            objects << "<< /Length " + QByteArray::number(filler.size()) + " >>\nstream\n" + filler + "\nendstream";
            if (k == 3) {
                // The font becomes object size() + 1 and its map the one after it. At k == 3 the
                // list holds 7 objects, so the font is number 8 and refers to 9.
                objects << "<< /Type /Font /ToUnicode " + QByteArray::number(objects.size() + 2) + " 0 R >>";
                objects << "<< /Length " + QByteArray::number(plain.size()) + " >>\nstream\n" + plain + "\nendstream";
            }
        }
        objects << "<< /Type /Font /ToUnicode " + QByteArray::number(objects.size() + 2) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(latin.size()) + " >>\nstream\n" + latin + "\nendstream";
        objects << "<< /Type /Font /ToUnicode " + QByteArray::number(objects.size() + 2) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(plain.size()) + " >>\nstream\n" + plain + "\nendstream";
        const QByteArray large = pdfOf(objects);
        QTest::newRow("maps among long streams") << large << true;
        QByteArray update = large;
        update.replace("trailer\n<< /Size", "trailer\n<< /Prev 9 /Size");
        QTest::newRow("an incremental update") << update << false;
        QByteArray broken = persian;
        broken.replace("stream\n", "stream\r");
        QTest::newRow("streams not where they say") << broken << false;
        QTest::newRow("not a PDF") << QByteArray("not a pdf") << false;
        QTest::newRow("an empty file") << QByteArray() << false;
    }

    void fileRewriteMatchesTheOneInMemory()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(bool, changes);
        const QByteArray expected = searchablePdf(pdf);
        // Holds each data row to its purpose: if one meant to change came back unchanged, the
        // comparison of the files below would prove much less.
        QCOMPARE(expected != pdf, changes);
        QTemporaryDir dir;
        const QString source = dir.filePath("printed.pdf");
        const QString target = dir.filePath("searchable.pdf");
        QVERIFY(writeFile(source, pdf));
        // For bytes that need no change the answer is Unchanged, and the target is then not read;
        // otherwise the file must equal the rewrite made in memory.
        const PdfRewrite result = writeSearchablePdf(source, target);
        if (expected == pdf) {
            QCOMPARE(int(result), int(PdfRewrite::Unchanged));
        } else {
            QCOMPARE(int(result), int(PdfRewrite::Written));
            QVERIFY(readFile(target) == expected);  // QCOMPARE would print megabytes
        }
        QVERIFY(readFile(source) == pdf);

        // In place, as a PDF printed to a file: the file keeps its mode, nothing is left beside it.
        QVERIFY(QFile::remove(target));
        // A mode that neither a usual new file nor a private temporary file would get, so finding
        // it afterwards means it was carried over.
        QCOMPARE(::chmod(QFile::encodeName(source).constData(), 0604), 0);
        QVERIFY(makePdfSearchable(source));
        QVERIFY(readFile(source) == expected);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(source).constData(), &st), 0);
        // The mask keeps the permission bits and drops the file type that st_mode also holds.
        QCOMPARE(int(st.st_mode & 07777), 0604);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList {"printed.pdf"});
    }

    void fileRewriteReportsWhatItCannotReadOrWrite()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("printed.pdf");
        QVERIFY(writeFile(source, printedPdf(persianPage())));
        QCOMPARE(int(writeSearchablePdf(dir.filePath("missing.pdf"), dir.filePath("out.pdf"))),
                 int(PdfRewrite::Failed));
        QCOMPARE(int(writeSearchablePdf(source, dir.filePath("no/such/folder/out.pdf"))), int(PdfRewrite::Failed));
        QVERIFY(!makePdfSearchable(dir.filePath("missing.pdf")));
        // A target that takes only part of it (a limit on the size of any file written).
        const QByteArray before = readFile(source);
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Past the limit the system sends SIGXFSZ, whose default action ends the process. With the
        // signal ignored the write fails with an error instead, which the code under test can
        // report.
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Half the size of the source, so the output cannot be completed. Only the soft limit is
        // lowered, which lets the process raise it again.
        small.rlim_cur = rlim_t(before.size() / 2);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // Kept in a variable until limit and signal handler are restored, because a failing
        // QCOMPARE leaves the function at once.
        const PdfRewrite result = writeSearchablePdf(source, dir.filePath("out.pdf"));
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
        QCOMPARE(int(result), int(PdfRewrite::Failed));
        QVERIFY(readFile(source) == before);
    }

    void killedExportsLeaveNothingBehind()
    {
        QTemporaryDir dir;
        // Side files, and the temporary files a file system without unnamed files leaves of the
        // very targets written here; never a file of another name.
        const QStringList leftovers = {".list.xlsx.Ab12Cd", ".list.pdf.ZZZZZZ", ".کارنامه.PDF.000000",
                                       "out.xlsx.Qt4tmp", "out.pdf.a1B2c3"};
        // Near misses: five characters in place of six, no leading dot on a name that is not a
        // target, another extension, and a character too many at the end.
        const QStringList others = {".list.xlsx.Ab12C",      "list.xlsx.Ab12Cd", ".list.txt.Ab12Cd", "notes.txt",
                                    ".vorlan-0a1b2c3d.part", "out.xlsx.old",     "out.pdf.a1B2c3-"};
        for (const QString& name : leftovers + others) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 'p'));
        }
        // One that a running export of another window holds is not a leftover.
        const QString held = dir.filePath(".other.xlsx.HELD00");
        QFile(held).open(QIODevice::WriteOnly);
        platform::LockedFile holder;
        QCOMPARE(holder.open(held, false), 0);
        // The lock must last until both exports have run. It is all that sets this file apart from
        // a leftover, since its name has the leftover's shape.
        QCOMPARE(holder.tryLock(platform::LockedFile::Mode::Exclusive), 0);

        RowSet rows(QStringList {"a"});
        rows.append({1});
        SheetLayout sheetLayout;
        sheetLayout.name = "x";
        sheetLayout.columns = {{"a", "a"}};
        // The clean-up is part of the exports themselves; no separate call is made for it.
        QCOMPARE(int(writeXlsx(sheetLayout, rows, dir.filePath("out.xlsx"))), int(XlsxResult::Done));
        QVERIFY(writePdf(paginate(smallLayout(false), numbered(3)), dir.filePath("out.pdf")));
        holder.close();
        // What must remain: the near misses, the locked file and the two new exports.
        QStringList expected = others + QStringList {".other.xlsx.HELD00", "out.pdf", "out.xlsx"};
        // Both lists are sorted the same way, because the folder listing's own order can differ
        // from that of QStringList.
        expected.sort();
        QStringList found = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        found.sort();
        QCOMPARE(found.join(QLatin1Char('|')), expected.join(QLatin1Char('|')));
    }

    void exportsGetTheUsualModeOrTheReplacedFilesMode()
    {
#ifdef Q_OS_WIN
        QSKIP("a file's mode is a POSIX notion: on Windows a new file takes its folder's rights");
#else
        QTemporaryDir dir;
        // New files are commonly asked for with 0666, and this mask makes that 0640. It applies to
        // the whole process, so it is put back before the checks, any of which could leave the
        // function.
        const mode_t mask = ::umask(027);
        RowSet rows(QStringList {"a"});
        rows.append({1});
        SheetLayout sheetLayout;
        sheetLayout.name = "x";
        sheetLayout.columns = {{"a", "a"}};
        // Gives the permission bits alone, so they can be compared with an octal number.
        auto modeOf = [&](const QString& name) {
            struct stat st {};
            ::stat(QFile::encodeName(dir.filePath(name)).constData(), &st);
            return int(st.st_mode & 07777);
        };
        const PageModel model = paginate(smallLayout(false), numbered(3));
        const bool sheet = writeXlsx(sheetLayout, rows, dir.filePath("new.xlsx")) == XlsxResult::Done;
        const bool pdf = writePdf(model, dir.filePath("new.pdf"));
        // An older file shared with the group keeps its mode when it is replaced.
        for (const char* name : {"old.xlsx", "old.pdf"}) {
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
            ::chmod(QFile::encodeName(dir.filePath(name)).constData(), 0664);
        }
        const bool oldSheet = writeXlsx(sheetLayout, rows, dir.filePath("old.xlsx")) == XlsxResult::Done;
        const bool oldPdf = writePdf(model, dir.filePath("old.pdf"));
        ::umask(mask);
        // The results were held back until here so that the mask is restored even when an export
        // fails.
        QVERIFY(sheet && pdf && oldSheet && oldPdf);
        QCOMPARE(modeOf("new.xlsx"), 0640);
        QCOMPARE(modeOf("new.pdf"), 0640);
        QCOMPARE(modeOf("old.xlsx"), 0664);
        QCOMPARE(modeOf("old.pdf"), 0664);
#endif
    }

    // A sheet written where the system's temporary folder, or the target's own disk, has no
    // room: each in a process with a small file system of its own mounted there.
    void aFullDiskCostsNoRowUnsaid_data()
    {
        QTest::addColumn<bool>("targetFull");
        QTest::newRow("the temporary folder is full") << false;
        QTest::newRow("the target's disk is full") << true;
    }

    void aFullDiskCostsNoRowUnsaid()
    {
        QFETCH(bool, targetFull);
        QProcess probe;
        // Tries out whether this user may have a user and mount namespace of its own, with "true"
        // as a command that does nothing.
        probe.start("unshare", {"-rm", "true"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP("this machine gives a process no file system of its own");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("small"));
        // Two folders, so that the mount over "small" leaves the other target on the ordinary
        // disk.
        QVERIFY(QDir(dir.path()).mkdir("target"));
        const QString small = dir.filePath("small");
        // TMPDIR points at the small file system in both cases; only with targetFull does the
        // target lie there too.
        const QString target = targetFull ? small + "/report.xlsx" : dir.filePath("target/report.xlsx");
        const int rows = 100000;
        QProcess run;
        // After sh -c the first word is "$0", here the folder to mount on, and the rest is "$@",
        // the helper with its arguments. The mount has to be done inside the new namespace, before
        // exec replaces the shell with the helper.
        run.start("unshare",
                  {"-rm", "sh", "-c", "mount -t tmpfs -o size=3m tmpfs \"$0\" && TMPDIR=\"$0\" exec \"$@\"", small,
                   QStringLiteral(EXPORT_HELPER), "xlsx", target, QString::number(rows)});
        QVERIFY(run.waitForFinished(120000));
        // The mount is visible only inside the child's namespace, so the child reports the state
        // itself: the result's number, the target's first bytes in hex, then the names in its
        // folder.
        const QStringList said = QString::fromUtf8(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(said.size() >= 3, qPrintable(said.join(" / ") + run.readAllStandardError()));
        if (targetFull) {
            // Refused as a full disk; the older file is as it was, with nothing beside it.
            QCOMPARE(said[0].toInt(), int(XlsxResult::DiskFull));
            // "older" has five bytes, fewer than the eight the helper reads, so the whole old
            // content is compared.
            QCOMPARE(said[1], QString::fromLatin1(QByteArray("older").toHex()));
            QCOMPARE(said.mid(2), QStringList {"report.xlsx"});
            return;
        }
        QCOMPARE(said[0].toInt(), int(XlsxResult::Done));
        QCOMPARE(said.mid(2), QStringList {"report.xlsx"});
        // Every line is in the sheet.
        QProcess python;
        python.start("/usr/bin/python3",
                     {"-c",
                      "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml')"
                      ".count(b'<row '))",
                      target});
        QVERIFY(python.waitForFinished(60000));
        // One row more than the data, for the headings.
        QCOMPARE(python.readAllStandardOutput().trimmed().toInt(), rows + 1);
    }

    // Where the library's temporary rows cannot all be written (here: a limit on the size of
    // any file the process writes), the sheet it closes is short, and that is seen.
    void aSheetShortOfItsRowsIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("report.xlsx");
        {
            QFile older(path);
            QVERIFY(older.open(QIODevice::WriteOnly));
            // The older content shows later whether a refused export touched the file.
            older.write("older");
        }
        RowSet rows(QStringList {"Sid", "name"});
        rows.reserve(100000);
        // Enough rows to go well beyond the limit of 1 MiB set below.
        for (int i = 0; i < 100000; ++i) rows.append({i, QStringLiteral("دانش آموز %1").arg(i)});
        SheetLayout sheetLayout;
        sheetLayout.name = "x";
        sheetLayout.columns = {{"شماره", "Sid"}, {"نام", "name"}};
#ifdef Q_OS_WIN
        QSKIP("Windows sets a process no limit on the size of the files it writes");
#else
        // As the default action of SIGXFSZ would end the test program, it is ignored while the
        // limit holds.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit tight = old;
        tight.rlim_cur = 1 << 20;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
        // The limit applies to the whole process, so it is lifted straight after the call and the
        // result is compared afterwards.
        const XlsxResult result = writeXlsx(sheetLayout, rows, path);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        // A file size limit is reported in the same way as a full disk.
        QCOMPARE(int(result), int(XlsxResult::DiskFull));
        QFile older(path);
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("older"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"report.xlsx"});
        // Without the limit the same sheet is written whole.
        QCOMPARE(int(writeXlsx(sheetLayout, rows, path)), int(XlsxResult::Done));
#endif
    }

    void aSheetTooLongForOneWorksheetIsRefused()
    {
        // One row more than a worksheet holds with its headings: nothing is written.
        RowSet big(QStringList {"a"});
        // kSheetRowLimit rows of data and the heading row make one row too many.
        big.reserve(kSheetRowLimit);
        for (int i = 0; i < kSheetRowLimit; ++i) big.append({i});
        SheetLayout sheetLayout;
        sheetLayout.name = "x";
        sheetLayout.columns = {{"a", "a"}};
        QTemporaryDir dir;
        QCOMPARE(int(writeXlsx(sheetLayout, big, dir.filePath("big.xlsx"))), int(XlsxResult::TooManyRows));
        // Hidden files count as well, so a side file left behind would also fail the test.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void rowsKeepTheirKindsAndShareRepeatedTexts()
    {
        RowSet set({QStringLiteral("Sid"), QStringLiteral("name"), QStringLiteral("No"), QStringLiteral("photo")}, {});
        set.reserve(1001);
        // A thousand equal lines. The name has ten characters, so a separate UTF-16 copy on each
        // line would alone take 20000 bytes, which the bound on memoryBytes() at the end, 1001 * 4
        // * 9 + 200 = 36236, is meant to reveal.
        for (int i = 0; i < 1000; ++i) set.append({7, QStringLiteral("زهرا احمدی"), 18.5, QByteArray("\x00\x01", 2)});
        set.append({8, QStringLiteral("علی"), QVariant(), QVariant()});
        QCOMPARE(set.type(0, 0), RowSet::Type::Integer);
        QCOMPARE(set.type(0, 2), RowSet::Type::Real);
        // An empty QVariant keeps a type of its own and does not turn into 0 or an empty text.
        QCOMPARE(set.type(1000, 2), RowSet::Type::Null);
        QCOMPARE(set.text(999, 1), QStringLiteral("زهرا احمدی"));
        // The first byte is zero, so the blob has to be kept by its length and not as a C string.
        QCOMPARE(set.value(5, 3).toByteArray(), QByteArray("\x00\x01", 2));
        QCOMPARE(set.text(0, 2), QStringLiteral("18.5"));
        // Takes two rows and a column. Rows 0 and 999 share the name; row 1000 has another name
        // and, in column 2, a null against 18.5.
        QVERIFY(set.sameValue(0, 999, 1));
        QVERIFY(!set.sameValue(999, 1000, 1));
        QVERIFY(!set.sameValue(999, 1000, 2));
        // A name repeated on a thousand lines is kept once.
        QVERIFY2(set.memoryBytes() < 1001 * 4 * 9 + 200, qPrintable(QString::number(set.memoryBytes())));
    }
};

QTEST_MAIN(TestReportEngine)
#include "tst_report_engine.moc"
