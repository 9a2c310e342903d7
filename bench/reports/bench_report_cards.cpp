// The class report card of a big school: 1,000 students with 10 grades each (10,000 lines).
//
//   BM_ReadRowsRaw          reading Query1 straight through the sqlite3 C API (the yardstick)
//   BM_ReadCommand2         the report's own read of the same rows (DataEnvironment1::Command2)
//   BM_LayoutClassCard      laying the rows out into pages
//   BM_LayoutOverRawRead    both side by side in each iteration; counter layout_over_read is
//                           the ratio of the two times (goal: under 10)
//   BM_WritePdf             the whole card as a PDF, pages painted one at a time; counter
//                           peak_rss_MB is the process's peak resident memory afterwards
//                           (goal: under 150)
#include "data_access/database.h"
#include "forms/app_setup.h"
#include "reports/data_environment.h"
#include "reports/engine/paginator.h"
#include "reports/engine/report_painter.h"
#include "reports/report_cards.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>

namespace {

constexpr int kStudents = 1000;
constexpr int kCourses = 10;

void fillSchool()
{
    QSqlQuery q(data::Database::connection());
    q.exec(QStringLiteral("BEGIN"));
    q.prepare(QStringLiteral("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (?, ?, 7, ?)"));
    for (int c = 1; c <= kCourses; ++c) {
        q.addBindValue(c);
        q.addBindValue(QStringLiteral("درس شماره %1").arg(c));
        q.addBindValue(1 + c % 3);
        q.exec();
    }
    q.prepare(QStringLiteral("INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, Bid) "
                             "VALUES (?, ?, ?, ?, '1390/01/01', '0012345678', 7)"));
    for (int s = 1; s <= kStudents; ++s) {
        q.addBindValue(s);
        q.addBindValue(QStringLiteral("نام %1").arg(s));
        q.addBindValue(QStringLiteral("نام خانوادگي %1").arg(s));
        q.addBindValue(QStringLiteral("پدر %1").arg(s));
        q.exec();
    }
    q.prepare(QStringLiteral("INSERT INTO Tbl_no (Sid, Cid, No) VALUES (?, ?, ?)"));
    for (int s = 1; s <= kStudents; ++s)
        for (int c = 1; c <= kCourses; ++c) {
            q.addBindValue(s);
            q.addBindValue(c);
            q.addBindValue((s * 7 + c * 3) % 21);
            q.exec();
        }
    q.exec(QStringLiteral("COMMIT"));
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

const reports::engine::RowSet& classRows()
{
    static const reports::engine::RowSet rows = reports::DataEnvironment1::Command2();
    return rows;
}

double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

void BM_ReadRowsRaw(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(readRowsRaw());
    state.counters["rows"] = readRowsRaw();
}
BENCHMARK(BM_ReadRowsRaw)->Unit(benchmark::kMillisecond);

void BM_ReadCommand2(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(reports::DataEnvironment1::Command2().size());
}
BENCHMARK(BM_ReadCommand2)->Unit(benchmark::kMillisecond);

void BM_LayoutClassCard(benchmark::State& state)
{
    const auto layout = reports::DataReport2::layout();
    const auto& rows = classRows();
    int pages = 0;
    for (auto _ : state) pages = reports::engine::paginate(layout, rows).pageCount();
    state.counters["pages"] = pages;
    state.counters["lines"] = rows.size();
}
BENCHMARK(BM_LayoutClassCard)->Unit(benchmark::kMillisecond);

void BM_LayoutOverRawRead(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto layout = reports::DataReport2::layout();
    const auto& rows = classRows();
    Clock::duration read{}, laidOut{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(readRowsRaw());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(reports::engine::paginate(layout, rows).pageCount());
        const auto t2 = Clock::now();
        read += t1 - t0;
        laidOut += t2 - t1;
    }
    state.counters["read_ms"] = std::chrono::duration<double, std::milli>(read).count() / state.iterations();
    state.counters["layout_ms"] = std::chrono::duration<double, std::milli>(laidOut).count() / state.iterations();
    state.counters["layout_over_read"] = double(laidOut.count()) / double(read.count());
}
BENCHMARK(BM_LayoutOverRawRead)->Unit(benchmark::kMillisecond);

void BM_WritePdf(benchmark::State& state)
{
    const auto model = reports::engine::paginate(reports::DataReport2::layout(), classRows());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("class_card.pdf"));
    const double before = peakRssMegabytes();
    for (auto _ : state) {
        if (!reports::engine::writePdf(model, path)) state.SkipWithError("the PDF was not written");
    }
    state.counters["pages"] = model.pageCount();
    state.counters["pdf_MB"] = QFile(path).size() / (1024.0 * 1024.0);
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_WritePdf)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::setupApplication(app);
    testing_support::TestDatabase database;  // a copy of the installed database
    fillSchool();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
