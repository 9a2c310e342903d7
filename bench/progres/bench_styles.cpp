// DrawProgressBar for each of the ten styles at the splash's size (657 x 33), beside one plain
// fill of the same back buffer, in the same run. The table at the end gives each style's time as
// a multiple of the fill; the goal is at most 6x.
#include "progres/com/objects.h"
#include "progres/gdi/diagnostics.h"
#include "progres/gdi/gdi.h"
#include "progres/primitives.h"
#include "progres/progress_control.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 657;
constexpr int kHeight = 33;
constexpr std::int32_t kColor = 0xC56A31;

const char* const kStyleNames[10] = {"Standard", "Smooth", "Search", "OfficeXP", "Pastel",
                                     "JavT", "MediaPlayer", "CustomBrush", "Picture", "Metallic"};

std::unique_ptr<progres::Progress> MakeBar(int style, int value)
{
    auto p = std::make_unique<progres::Progress>();
    p->Resize(kWidth, kHeight);
    p->let_Color(kColor);
    p->let_BrushStyle(gdi::HS_CROSS);
    p->let_Scrolling(style);
    p->let_Value(value);
    return p;
}

void BM_PlainFill(benchmark::State& state)
{
    auto p = MakeBar(0, 50);
    const gdi::RECT client{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        progres::FillRectColor(client, 0xFFFFFF, p->get_hdc());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainFill);

void BM_DrawProgressBar(benchmark::State& state)
{
    const int style = int(state.range(0));
    const int value = int(state.range(1));
    auto p = MakeBar(style, value);
    if (style == 8) {
        // A small picture to tile.
        std::uint32_t pixels[64];
        for (int i = 0; i < 64; ++i)
            pixels[i] = (i / 4 + i / 32) % 2 ? 0xFF3060C0u : 0xFFE0E8F0u;
        com::ComPtr<com::IPicture> picture(
            com::CreateStdPicture(com::PICTYPE_BITMAP, 8, 8, pixels, 8), false);
        p->set_Image(picture.get());
    }
    // The fill of the same back buffer is timed in the same loop, one beside each redraw, so
    // that a busy machine slows both alike and the ratio stays fair.
    const gdi::RECT client{0, 0, kWidth, kHeight};
    double fillSeconds = 0;
    double drawSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        progres::FillRectColor(client, 0xFFFFFF, p->get_hdc());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        p->DrawProgressBar();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        fillSeconds += std::chrono::duration<double>(t1 - t0).count();
        drawSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["fill_ns"] = benchmark::Counter(fillSeconds * 1e9 / double(state.iterations()));
    state.counters["x_fill"] = benchmark::Counter(drawSeconds / fillSeconds);
    state.SetLabel(kStyleNames[style]);
}
BENCHMARK(BM_DrawProgressBar)
    ->ArgNames({"style", "value"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {50, 100}})
    ->UseManualTime();

// Keeps every run's ratio so that one table can be printed after the console output.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            // With --benchmark_repetitions the table shows the median of the repetitions.
            Result& result = results_[r.run_name.str()];
            result.time.push_back(r.GetAdjustedRealTime());
            if (auto it = r.counters.find("x_fill"); it != r.counters.end())
                result.ratio.push_back(it->second.value);
            if (auto it = r.counters.find("fill_ns"); it != r.counters.end())
                result.fill.push_back(it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        std::printf("\n%-12s %6s %12s %12s %8s\n", "style", "value", "redraw ns", "fill ns",
                    "x fill");
        bool allWithin = true;
        int rows = 0;
        for (int style = 0; style < 10; ++style)
            for (int value : {50, 100}) {
                const std::string name = "BM_DrawProgressBar/style:" + std::to_string(style)
                                         + "/value:" + std::to_string(value)
                                         + "/manual_time";  // the run's name, repetitions aside
                const auto it = results_.find(name);
                if (it == results_.end())
                    continue;
                ++rows;
                const Result& r = it->second;
                const double ratio = Median(r.ratio);
                allWithin = allWithin && ratio <= 6.0;
                std::printf("%-12s %6d %12.0f %12.0f %8.2f%s\n", kStyleNames[style], value,
                            Median(r.time), Median(r.fill), ratio, ratio <= 6.0 ? "" : "  over 6x");
            }
        if (rows > 0)
            std::printf("\nevery style within 6x of the fill: %s\n", allWithin ? "yes" : "NO");
    }

private:
    struct Result {
        std::vector<double> time;
        std::vector<double> fill;
        std::vector<double> ratio;
    };
    static double Median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gdi::UseFixedSysColors(true);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
