// The course list's grid over 1,000 and 100,000 courses: what a refresh costs the grid
// (model reset, column widths from the longest cells of every row, the current row) beside the grid
// source's own read of the same rows, timed side by side in each iteration.
//
//   BM_Refresh/<rows>   source_us: GridSource::refresh alone; grid_us: DataGrid::refresh
//                       from the rows the source holds; grid_over_source is their ratio
//                       (goal: small, and no larger at 100,000 rows than at 1,000)
//   BM_MeasureEveryRow  for contrast, what measuring every row's text would cost at 100,000
#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/grid_source.h"
#include "data_access/typed_value.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "forms/form.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

std::map<int, std::pair<double, double>>& results()
{
    static std::map<int, std::pair<double, double>> r;
    return r;
}

testing_support::TestDatabase* gDb = nullptr;
int gRows = 0;

void useRows(int rows)
{
    if (gRows == rows) return;
    data::Statement(QStringLiteral("DELETE FROM Tbl_lessen")).run();
    data::Statement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                   "INSERT INTO Tbl_lessen SELECT i, 'مطالعات اجتماعی و تاریخ ' || i, i % 12 + 1, "
                                   "i % 4 + 1 FROM n"),
                    {rows})
        .run();
    gRows = rows;
}

double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

QList<forms::GridColumn> courseColumns()
{
    return {{QStringLiteral("کد درس "), "Cid"},
            {QStringLiteral("نام درس"), "booknam"},
            {QStringLiteral("پايه تحصيلي"), "Bid"},
            {QStringLiteral("تعداد واحد"), "vahed"}};
}

void BM_Refresh(benchmark::State& state)
{
    const int rows = int(state.range(0));
    useRows(rows);
    forms::Form window(QStringLiteral("BenchGrid"));
    window.resize(560, 280);
    data::GridSource source;
    source.setRecordSource(QStringLiteral("select *from Tbl_lessen"));
    auto* grid = new forms::DataGrid(&window, QStringLiteral("DataGrid1"), courseColumns());
    grid->setGeometry(8, 24, 545, 225);
    source.requireFields({"Cid", "booknam", "Bid", "vahed"});
    window.show();
    double sourceTime = 0, gridTime = 0;
    for (auto _ : state) {
        // The source's read, with no grid listening; then the grid's part of a refresh.
        const double t0 = seconds();
        source.refresh();
        const double t1 = seconds();
        grid->setDataSource(&source);
        const double t2 = seconds();
        grid->setDataSource(nullptr);
        sourceTime += t1 - t0;
        gridTime += t2 - t1;
    }
    const double n = double(state.iterations());
    results()[rows] = {sourceTime / n, gridTime / n};
    state.counters["source_us"] = sourceTime / n * 1e6;
    state.counters["grid_us"] = gridTime / n * 1e6;
    state.counters["grid_over_source"] = gridTime / sourceTime;
}

void BM_MeasureEveryRow(benchmark::State& state)
{
    useRows(100000);
    data::GridSource source;
    source.setRecordSource(QStringLiteral("select *from Tbl_lessen"));
    source.refresh();
    forms::Form window(QStringLiteral("BenchMeasure"));
    const QFontMetrics metrics = window.fontMetrics();
    for (auto _ : state) {
        int widest = 0;
        for (int r = 0; r < source.recordCount(); ++r)
            for (int c = 0; c < 4; ++c)
                widest = qMax(widest, metrics.horizontalAdvance(data::displayText(source.value(r, c))));
        benchmark::DoNotOptimize(widest);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    forms::setupApplication(application);
    gDb = new testing_support::TestDatabase;
    benchmark::RegisterBenchmark("BM_Refresh", BM_Refresh)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeasureEveryRow", BM_MeasureEveryRow)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%8s %12s %12s %8s\n", "rows", "source ms", "grid ms", "ratio");
    for (const auto& [rows, times] : results())
        std::printf("%8d %12.3f %12.3f %8.3f\n", rows, times.first * 1e3, times.second * 1e3,
                    times.second / times.first);
    delete gDb;
    return 0;
}
