// The class report card of a district: 100,000 students with 10 grades each (1,000,000
// lines, 50,000 pages). Every figure is ours beside the raw engine call or the library
// called directly, measured side by side in the same run.
//
//   BM_ReadRowsRaw        reading Query1 straight through the sqlite3 C API (the yardstick)
//   BM_ReadOverRaw        the report's own read (DataEnvironment1::Command2) beside the raw
//                         read in each iteration; read_over_raw (goal: at most 1.5)
//   BM_FirstPageOverRaw   opening the class card as the clerk does: its read, the layout
//                         pass and the first page painted in the real preview window,
//                         beside the raw read; first_page_over_raw (goal: at most 3)
//   BM_ReachPage          going to pages across the report in the open preview (last,
//                         middle, random) and painting the page view; ms per page reached
//                         and the worst (goal: at most 100)
//   BM_PdfPages           PDF pages painted, several samples of 2,000 pages; ms_per_page
//                         (goal: at most 0.6)
//   BM_PreviewMemory      a child process opens the real preview window, pages to the end
//                         and back, then writes the whole report as PDF through the
//                         window's own export: its peak resident memory with the preview
//                         open and after the 50,000-page PDF (goal: at most 300 MB each),
//                         and the PDF's time per page
//   BM_SearchablePdf      the 50,000-page PDF's text made searchable from the written file
//                         (read where it lies) beside the same pass in memory, ABAB: the time
//                         ratio file_over_in_memory and each pass's memory
//   BM_XlsxOverLibrary    the spreadsheet export of the 1,000,000 lines beside writing the
//                         same cells with libxlsxwriter directly; xlsx_over_library
//                         (goal: at most 1.5)
//   BM_XlsxMemory         a child process exports the spreadsheet from the open preview:
//                         its peak resident memory above the preview's own
//
// The database is filled once per run in a temporary program folder; a child process opens
// the same folder.
#include "data_access/database.h"
#include "data_access/statement.h"
#include "forms/app_setup.h"
#include "reports/data_environment.h"
#include "reports/engine/paginator.h"
#include "reports/engine/pdf_text.h"
#include "reports/engine/report_painter.h"
#include "reports/engine/xlsx_writer.h"
#include "reports/report_cards.h"
#include "tests/support/test_database.h"
#include "bench/students/record_school.h"
#include "bench/students/school_cache.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>

#include <malloc.h>

namespace {

constexpr int kStudents = 100000;
constexpr int kCourses = 10;
constexpr int kPdfSample = 2000;  // pages

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void fillSchool()
{
    data::Transaction tx;
    data::Statement(QStringLiteral("WITH RECURSIVE n(c) AS (SELECT 1 UNION ALL SELECT c + 1 FROM n WHERE c < ?) "
                                   "INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) "
                                   "SELECT c, 'درس شماره ' || c, 7, 1 + c % 3 FROM n"),
                    {kCourses})
        .run();
    data::Statement(QStringLiteral("WITH RECURSIVE n(s) AS (SELECT 1 UNION ALL SELECT s + 1 FROM n WHERE s < ?) "
                                   "INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, Bid) "
                                   "SELECT s, 'نام ' || s, 'نام خانوادگي ' || s, 'پدر ' || s, '1390/01/01', "
                                   "'0012345678', 7 FROM n"),
                    {kStudents})
        .run();
    data::Statement(QStringLiteral("INSERT INTO Tbl_no (Sid, Cid, No) "
                                   "SELECT Sid, Cid, (Sid * 7 + Cid * 3) % 21 + iif(Cid = 1, 0.5, 0.0) "
                                   "FROM Tbl_student, Tbl_lessen ORDER BY Sid, Cid"))
        .run();
    tx.commit();
}

// Every row and column of Query1 through the C API, each value read as the engine has it.
int readRowsRaw()
{
    sqlite3* db = data::Database::handle();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Query1", -1, &statement, nullptr);
    int rows = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            if (sqlite3_column_type(statement, i) == SQLITE_TEXT)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
            else
                benchmark::DoNotOptimize(sqlite3_column_double(statement, i));
        }
        ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
}

// The peak and current resident memory of this process, MB.
double procStatusMegabytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

std::shared_ptr<const reports::engine::RowSet> classRows()
{
    static const auto rows = std::make_shared<const reports::engine::RowSet>(reports::DataEnvironment1::Command2());
    return rows;
}

std::shared_ptr<const reports::engine::ReportDocument> classCard()
{
    static const auto document =
        std::make_shared<const reports::engine::ReportDocument>(reports::DataReport2::layout(), classRows());
    return document;
}

void BM_ReadRowsRaw(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(readRowsRaw());
    state.counters["rows"] = readRowsRaw();
}
BENCHMARK(BM_ReadRowsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadOverRaw(benchmark::State& state)
{
    Clock::duration raw {}, ours {};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(readRowsRaw());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(reports::DataEnvironment1::Command2().size());
        const auto t2 = Clock::now();
        raw += t1 - t0;
        ours += t2 - t1;
    }
    state.counters["raw_ms"] = ms(raw) / state.iterations();
    state.counters["ours_ms"] = ms(ours) / state.iterations();
    state.counters["read_over_raw"] = double(ours.count()) / double(raw.count());
}
BENCHMARK(BM_ReadOverRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstPageOverRaw(benchmark::State& state)
{
    Clock::duration raw {}, ours {};
    int pages = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(readRowsRaw());
        const auto t1 = Clock::now();
        {
            // As the menu opens it: read, measure, build and paint the first page.
            auto* report = new reports::DataReport2();
            report->show();
            QWidget* view = report->findChild<QWidget*>(QStringLiteral("PageView"));
            benchmark::DoNotOptimize(view->grab());
            const auto t2 = Clock::now();
            ours += t2 - t1;
            pages = report->pageCount();
            delete report;
        }
        raw += t1 - t0;
    }
    state.counters["pages"] = pages;
    state.counters["raw_ms"] = ms(raw) / state.iterations();
    state.counters["first_page_ms"] = ms(ours) / state.iterations();
    state.counters["first_page_over_raw"] = double(ours.count()) / double(raw.count());
}
BENCHMARK(BM_FirstPageOverRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReachPage(benchmark::State& state)
{
    // In the real preview: go to the page and paint the window's page view.
    auto report = std::make_unique<reports::DataReport2>();
    report->show();
    report->waitForWholeReport();
    QWidget* view = report->findChild<QWidget*>(QStringLiteral("PageView"));
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyPage(0, report->pageCount() - 1);
    const int fixed[] = {report->pageCount() - 1, report->pageCount() / 2, 1};
    double worst = 0;
    int n = 0;
    for (auto _ : state) {
        const int page = n < 3 ? fixed[n] : anyPage(random);
        ++n;
        const auto t0 = Clock::now();
        report->goToPage(page);
        benchmark::DoNotOptimize(view->grab());
        worst = std::max(worst, ms(Clock::now() - t0));
    }
    state.counters["pages"] = report->pageCount();
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_ReachPage)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_PdfPages(benchmark::State& state)
{
    const auto document = classCard();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("class_card.pdf"));
    reports::engine::PageSource source = reports::engine::pagesOf(*document);
    source.pageCount = std::min(kPdfSample, source.pageCount);
    Clock::duration spent {};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (reports::engine::writePdf(source, path) != reports::engine::PrintResult::Done)
            state.SkipWithError("the PDF was not written");
        spent += Clock::now() - t0;
    }
    state.counters["pages"] = source.pageCount;
    state.counters["ms_per_page"] = ms(spent) / (double(source.pageCount) * state.iterations());
    state.counters["pdf_MB"] = QFile(path).size() / (1024.0 * 1024.0);
}
BENCHMARK(BM_PdfPages)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// ---- Making the PDF's text searchable: the file read where it lies beside read whole ----

// A step's own memory: the resident peak is reset, and what the step adds above the resident
// memory before it is its own.
void resetPeak()
{
    malloc_trim(0);  // what an earlier step freed leaves the process first

    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// The pass the export made before: the whole file read, rewritten in memory and written
// back in place.
bool rewriteInMemory(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray pdf = file.readAll();
    file.close();
    const QByteArray searchable = reports::engine::searchablePdf(pdf);
    if (searchable == pdf) return true;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(searchable) == searchable.size() && file.flush();
}

bool sameFiles(const QString& a, const QString& b)
{
    QFile one(a), other(b);
    if (!one.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly) || one.size() != other.size()) return false;
    while (!one.atEnd())
        if (one.read(1 << 20) != other.read(1 << 20)) return false;
    return true;
}

// The whole class card (50,000 pages) as the PDF printer writes it, then its text made
// searchable: the export's pass over the written file (mapped, rewritten into a second
// file) beside the pass it made before (read whole, rewritten in memory, written back),
// ABAB on copies of the same printed file; each pass's time and its memory above what the
// process held before it. The two results are compared byte for byte.
void BM_SearchablePdf(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    const reports::engine::PageSource source = reports::engine::pagesOf(*classCard());
    {
        QPdfWriter writer(printed);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QSizeF(source.paperWidth / 1440.0, source.paperHeight / 1440.0), QPageSize::Inch));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        const QRectF paper(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
        for (int page = 0; page < source.pageCount; ++page) {
            if (page > 0) writer.newPage();
            reports::engine::paintPage(painter, source.page(page), source, paper);
        }
    }
    const QString inPlace = dir.filePath(QStringLiteral("in_place.pdf"));
    const QString side = dir.filePath(QStringLiteral("side.pdf"));
    const QString streamed = dir.filePath(QStringLiteral("streamed.pdf"));
    std::vector<double> memoryMs, streamMs, memoryMB, streamMB, ratio;
    for (auto _ : state) {
        QFile::remove(inPlace);
        QFile::remove(side);
        QFile::remove(streamed);
        if (!QFile::copy(printed, inPlace) || !QFile::copy(printed, side)) state.SkipWithError("no copy");
        resetPeak();
        double before = procStatusMegabytes("VmRSS:");
        auto t0 = Clock::now();
        if (!rewriteInMemory(inPlace)) state.SkipWithError("the rewrite in memory failed");
        memoryMs.push_back(ms(Clock::now() - t0));
        memoryMB.push_back(procStatusMegabytes("VmHWM:") - before);
        resetPeak();
        before = procStatusMegabytes("VmRSS:");
        t0 = Clock::now();
        if (reports::engine::writeSearchablePdf(side, streamed) != reports::engine::PdfRewrite::Written)
            state.SkipWithError("the rewrite of the file failed");
        streamMs.push_back(ms(Clock::now() - t0));
        streamMB.push_back(procStatusMegabytes("VmHWM:") - before);
        ratio.push_back(streamMs.back() / memoryMs.back());
    }
    if (!sameFiles(inPlace, streamed)) state.SkipWithError("the two passes wrote different files");
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["pages"] = source.pageCount;
    state.counters["pdf_MB"] = QFile(printed).size() / (1024.0 * 1024.0);
    QFile tail(printed);
    if (tail.open(QIODevice::ReadOnly) && tail.seek(std::max<qint64>(0, tail.size() - 4096))) {
        const QByteArray end = tail.readAll();
        const qsizetype size = end.lastIndexOf("/Size ");
        if (size >= 0) state.counters["objects"] = end.mid(size + 6, 12).split(' ').value(0).trimmed().toDouble();
    }
    state.counters["in_memory_ms"] = median(memoryMs);
    state.counters["file_ms"] = median(streamMs);
    state.counters["file_over_in_memory"] = median(ratio);
    state.counters["in_memory_MB"] = median(memoryMB);
    state.counters["file_MB"] = median(streamMB);
}
BENCHMARK(BM_SearchablePdf)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Runs this program as a child with the given task over the same program folder; returns
// its counters ("key=value" lines on its standard output).
QHash<QString, double> runChild(const QString& task)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child=") + task, data::Database::programFolder()});
    QHash<QString, double> counters;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return counters;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0) counters.insert(QString::fromUtf8(line.left(eq)), line.mid(eq + 1).toDouble());
    }
    return counters;
}

void BM_PreviewMemory(benchmark::State& state)
{
    QHash<QString, double> counters;
    for (auto _ : state) counters = runChild(QStringLiteral("preview"));
    if (counters.isEmpty()) state.SkipWithError("the child process failed");
    for (auto it = counters.cbegin(); it != counters.cend(); ++it) state.counters[it.key().toStdString()] = it.value();
}
BENCHMARK(BM_PreviewMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same cells as the class card's sheet, prepared as UTF-8 and numbers, written with the
// library directly in its constant-memory mode.
struct RawSheet {
    std::vector<std::string> headings;
    std::string arena;  // texts, each ending in a NUL
    std::vector<qint64> cells;  // per cell: >= 0 offset of a text; -1 a number; -2 empty
    std::vector<double> numbers;  // per cell
    int rows = 0, columns = 0;
};

const RawSheet& rawSheet(const reports::engine::SheetLayout& sheetLayout)
{
    static RawSheet raw = [&sheetLayout] {
        RawSheet r;
        const auto& rows = *classRows();
        r.rows = rows.size();
        r.columns = int(sheetLayout.columns.size());
        for (const auto& c : sheetLayout.columns) r.headings.push_back(c.heading.toStdString());
        r.cells.reserve(std::size_t(r.rows) * r.columns);
        r.numbers.reserve(std::size_t(r.rows) * r.columns);
        for (int row = 0; row < r.rows; ++row)
            for (const auto& c : sheetLayout.columns) {
                const int col = rows.columnIndex(c.field);
                bool ok = false;
                if (rows.type(row, col) == reports::engine::RowSet::Type::Text) {
                    r.cells.push_back(qint64(r.arena.size()));
                    r.arena += rows.text(row, col).toStdString();
                    r.arena.push_back('\0');
                    r.numbers.push_back(0);
                } else {
                    r.cells.push_back(-1);
                    r.numbers.push_back(rows.number(row, col, &ok));
                }
            }
        return r;
    }();
    return raw;
}

bool writeRaw(const RawSheet& raw, const std::string& path)
{
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    worksheet_right_to_left(sheet);
    for (int c = 0; c < raw.columns; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), raw.headings[c].c_str(), nullptr);
    std::size_t i = 0;
    for (int row = 0; row < raw.rows; ++row)
        for (int c = 0; c < raw.columns; ++c, ++i) {
            if (raw.cells[i] >= 0)
                worksheet_write_string(sheet, lxw_row_t(row + 1), lxw_col_t(c), raw.arena.data() + raw.cells[i],
                                       nullptr);
            else if (raw.cells[i] == -1)
                worksheet_write_number(sheet, lxw_row_t(row + 1), lxw_col_t(c), raw.numbers[i], nullptr);
        }
    return workbook_close(book) == LXW_NO_ERROR;
}

// The class card's spreadsheet, as its preview builds it.
reports::engine::SheetLayout classSheet()
{
    reports::DataReport2 report;
    return report.sheet();
}

void BM_XlsxOverLibrary(benchmark::State& state)
{
    const auto sheetLayout = classSheet();
    const auto& raw = rawSheet(sheetLayout);
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.xlsx"));
    const std::string library = dir.filePath(QStringLiteral("library.xlsx")).toStdString();
    Clock::duration rawTime {}, ourTime {};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!writeRaw(raw, library)) state.SkipWithError("the library did not write");
        const auto t1 = Clock::now();
        if (reports::engine::writeXlsx(sheetLayout, *classRows(), ours) != reports::engine::XlsxResult::Done)
            state.SkipWithError("the export failed");
        const auto t2 = Clock::now();
        rawTime += t1 - t0;
        ourTime += t2 - t1;
    }
    state.counters["lines"] = classRows()->size();
    state.counters["library_ms"] = ms(rawTime) / state.iterations();
    state.counters["ours_ms"] = ms(ourTime) / state.iterations();
    state.counters["xlsx_over_library"] = double(ourTime.count()) / double(rawTime.count());
    state.counters["xlsx_MB"] = QFile(ours).size() / (1024.0 * 1024.0);
}
BENCHMARK(BM_XlsxOverLibrary)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_XlsxMemory(benchmark::State& state)
{
    QHash<QString, double> counters;
    for (auto _ : state) counters = runChild(QStringLiteral("xlsx"));
    if (counters.isEmpty()) state.SkipWithError("the child process failed");
    for (auto it = counters.cbegin(); it != counters.cend(); ++it) state.counters[it.key().toStdString()] = it.value();
}
BENCHMARK(BM_XlsxMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The class card's first page over schools of records (kept in the benchmark cache) ----

std::map<int, QString> g_recordSchools;  // students -> program folder

QString recordSchool(int students)
{
    auto it = g_recordSchools.find(students);
    if (it != g_recordSchools.end()) return it->second;
    testing_support::TestDatabase pristine;
    const QString folder = school_cache::cachedSchool(
        QStringLiteral("records"), students, record_school::kGenerator, pristine.path(), [&](const QString& f) {
            QDir(f).mkpath(QStringLiteral("data"));
            const QString path = QDir(f).filePath(QStringLiteral("data/DataBase.mdb"));
            if (!QFile::copy(pristine.path(), path)) record_school::die("cannot copy the database");
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            record_school::makeRecordSchool(path, students);
        });
    return g_recordSchools[students] = folder;
}

std::map<int, std::vector<double>> g_firstRatio, g_firstPaintRatio, g_firstOurs, g_firstRaw, g_firstRawPaint;

// Opening the class card as the menu does, its first page painted in the window, beside the
// raw read of the lines that page holds (the statement prepared once) and, second yardstick,
// that read plus their texts painted on a page-sized image; ABAB in one loop.
void BM_ClassCardFirstPage(benchmark::State& state)
{
    const int students = int(state.range(0));
    const QString folder = recordSchool(students);
    const QString before = data::Database::programFolder();
    data::Database::close();
    data::Database::setProgramFolder(folder);
    // The lines of the first page, and the raw statement that reads as many.
    int lines = 0;
    QSize paper;
    {
        reports::DataReport2 report;
        report.show();
        QWidget* view = report.findChild<QWidget*>(QStringLiteral("PageView"));
        paper = view->grab().size();
        lines = int(report.shownPage().itemsNamed(QStringLiteral("txtbooknam")).size());
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(data::Database::databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = (reports::DataEnvironment1::command2InKeyOrder() + QStringLiteral(" LIMIT ?")).toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    sqlite3_bind_int(st, 1, lines);
    QImage canvas(paper, QImage::Format_ARGB32_Premultiplied);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    std::vector<double>& ratio = g_firstRatio[students];
    std::vector<double>& paintRatio = g_firstPaintRatio[students];
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto* report = new reports::DataReport2();
        report->show();
        benchmark::DoNotOptimize(report->findChild<QWidget*>(QStringLiteral("PageView"))->grab());
        const double ours = ms(Clock::now() - t0);
        delete report;  // stops the reading of the rest
        t0 = Clock::now();
        int read = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++read;
        }
        sqlite3_reset(st);
        const double raw = ms(Clock::now() - t0);
        // The same read, and its texts painted.
        t0 = Clock::now();
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            painter.setFont(font);
            int y = 40;
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c : {1, 2, 3, 5, 7, 8, 9}) {
                    painter.drawText(QRect(40 + 90 * (c % 7), y, 90, 18), Qt::AlignCenter,
                                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
                }
                y += 20;
            }
            sqlite3_reset(st);
        }
        const double rawPaint = ms(Clock::now() - t0);
        if (read != lines) state.SkipWithError("the raw read did not find the page's lines");
        state.SetIterationTime(ours / 1000.0);
        g_firstOurs[students].push_back(ours);
        g_firstRaw[students].push_back(raw);
        g_firstRawPaint[students].push_back(rawPaint);
        ratio.push_back(ours / raw);
        paintRatio.push_back(ours / rawPaint);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["page_lines"] = lines;
    state.counters["ours_ms"] = median(g_firstOurs[students]);
    state.counters["raw_read_ms"] = median(g_firstRaw[students]);
    state.counters["raw_read_paint_ms"] = median(g_firstRawPaint[students]);
    state.counters["over_raw_read"] = median(ratio);
    state.counters["over_raw_read_paint"] = median(paintRatio);
    // The memory of a fresh process with the card open: at its first page, once every page
    // is counted, after paging to the last; and the time the rest of the card takes. The
    // median of five processes.
    std::map<QString, std::vector<double>> runs;
    for (int run = 0; run < 5; ++run) {
        const QHash<QString, double> counters = runChild(QStringLiteral("first"));
        for (auto it = counters.cbegin(); it != counters.cend(); ++it) runs[it.key()].push_back(it.value());
    }
    for (const auto& [key, values] : runs) state.counters[key.toStdString()] = median(values);
    data::Database::close();
    data::Database::setProgramFolder(before);
}
// VORLAN_BENCH_STUDENTS adds a school of that many students.
BENCHMARK(BM_ClassCardFirstPage)
    ->ArgName("students")
    ->Apply([](benchmark::internal::Benchmark* b) {
        if (qEnvironmentVariableIntValue("VORLAN_BENCH_STUDENTS") > 0)
            b->Arg(qEnvironmentVariableIntValue("VORLAN_BENCH_STUDENTS"));
    })
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// ---- The child process: the real preview window over the parent's database ----

int child(const QString& task)
{
    auto* report = new reports::DataReport2();
    report->show();
    QWidget* view = report->findChild<QWidget*>(QStringLiteral("PageView"));
    view->grab();
    QCoreApplication::processEvents();
    std::printf("first_page_peak_MB=%.1f\n", procStatusMegabytes("VmHWM:"));
    QElapsedTimer whole;
    whole.start();
    report->waitForWholeReport();
    std::printf("whole_report_s=%.2f\n", whole.elapsed() / 1000.0);
    if (task == QLatin1String("first")) {
        // Every page counted; then the last page and one in the middle shown (each reads its
        // lines again).
        std::printf("whole_peak_MB=%.1f\npages=%d\n", procStatusMegabytes("VmHWM:"), report->pageCount());
        QElapsedTimer reach;
        reach.start();
        report->lastPage();
        view->grab();
        report->goToPage(report->pageCount() / 2);
        view->grab();
        std::printf("last_page_ms=%.2f\nafter_paging_peak_MB=%.1f\n", reach.nsecsElapsed() / 2e6,
                    procStatusMegabytes("VmHWM:"));
        std::fflush(stdout);
        return 0;
    }
    report->lastPage();
    view->grab();
    report->goToPage(report->pageCount() / 2);
    view->grab();
    report->firstPage();
    view->grab();
    QCoreApplication::processEvents();
    const double previewPeak = procStatusMegabytes("VmHWM:");
    std::printf("preview_peak_MB=%.1f\npreview_rss_MB=%.1f\n", previewPeak, procStatusMegabytes("VmRSS:"));
    QTemporaryDir dir;
    if (task == QLatin1String("preview")) {
        QElapsedTimer clock;
        clock.start();
        if (!report->exportPdfTo(dir.filePath(QStringLiteral("card.pdf")))) return 1;
        std::printf("pdf_pages=%d\npdf_ms_per_page=%.3f\npdf_peak_MB=%.1f\n", report->pageCount(),
                    double(clock.elapsed()) / report->pageCount(), procStatusMegabytes("VmHWM:"));
    } else {
        QElapsedTimer clock;
        clock.start();
        if (!report->exportExcelTo(dir.filePath(QStringLiteral("card.xlsx")))) return 1;
        const double peak = procStatusMegabytes("VmHWM:");
        std::printf("xlsx_s=%.2f\nxlsx_peak_MB=%.1f\nxlsx_over_preview_MB=%.1f\n", clock.elapsed() / 1000.0, peak,
                    peak - previewPeak);
    }
    std::fflush(stdout);
    delete report;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::setupApplication(app);
    if (argc == 3 && QByteArray(argv[1]).startsWith("--child=")) {
        data::Database::setProgramFolder(QString::fromLocal8Bit(argv[2]));
        return child(QString::fromLatin1(argv[1] + 8));
    }
    testing_support::TestDatabase database;  // a copy of the installed database
    fillSchool();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
