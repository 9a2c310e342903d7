// Each bar style's redraw beside the plainest paint of the same pixels, QImage::fill of an image
// of the bar's size (the splash's 657 x 33), timed side by side in one loop so that a busy machine
// slows both alike. Every style at 0, 50 and 100 %, without and with the host's paint: the host
// (ControlWidget::paintEvent) wraps the control window's pixels in a QImage and draws it with a
// QPainter, done here into an image of the same size. Beside them the peer: QProgressBar at the
// same values, rendered into an image of the same size. The table at the end gives every time as
// a multiple of the fill; the goal is at most 4x. With the host's paint it also gives the multiple
// of a fill that the host shows too (the fill's image painted the same way, in the same loop).
// BM_InWindow times both bars as they paint in windows of their own, side by side.
#include "progres/com/objects.h"
#include "progres/gdi/diagnostics.h"
#include "progres/gdi/gdi.h"
#include "progres/progress_control.h"

#include <QApplication>
#include <QImage>
#include <QCoreApplication>
#include <QPainter>
#include <QWidget>
#include <QProgressBar>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 657;
constexpr int kHeight = 33;
constexpr std::int32_t kColor = 0xC56A31;
constexpr double kGoal = 4.0;
const int kValues[] = {0, 50, 100};

const char* const kStyleNames[10] = {"Standard", "Smooth",      "Search",      "OfficeXP", "Pastel",
                                     "JavT",     "MediaPlayer", "CustomBrush", "Picture",  "Metallic"};

std::unique_ptr<progres::Progress> MakeBar(int style, int value)
{
    auto p = std::make_unique<progres::Progress>();
    p->Resize(kWidth, kHeight);
    p->let_Color(kColor);
    p->let_BrushStyle(gdi::HS_CROSS);
    p->let_Scrolling(style);
    if (style == 8) {
        // A small picture to tile.
        std::uint32_t pixels[64];
        for (int i = 0; i < 64; ++i) pixels[i] = (i / 4 + i / 32) % 2 ? 0xFF3060C0u : 0xFFE0E8F0u;
        com::ComPtr<com::IPicture> picture(com::CreateStdPicture(com::PICTYPE_BITMAP, 8, 8, pixels, 8), false);
        p->set_Image(picture.get());
    }
    p->let_Value(value);
    return p;
}

// What the host does with the window's pixels on a paint event.
void HostPaint(progres::Progress& p, QImage& screen)
{
    const gdi::SurfaceView v = gdi::GetSurface(p.ControlDC());
    const QImage shown(reinterpret_cast<const uchar*>(v.bits), v.width, v.height, qsizetype(v.stride) * 4,
                       QImage::Format_RGB32);
    QPainter painter(&screen);
    painter.drawImage(0, 0, shown);
}

// Times `work` beside a QImage::fill of an image of the same size, one after the other in each
// iteration; reports the work's time and its multiple of the fill. With `shown` the filled image
// is also painted the way the host paints the bar, timed in the same iteration: the work's
// multiple of a fill that is shown as well (x_shown_fill).
template <class Work> void Beside(benchmark::State& state, Work&& work, bool shown = false)
{
    QImage plain(kWidth, kHeight, QImage::Format_RGB32);
    QImage plainScreen(kWidth, kHeight, QImage::Format_RGB32);
    double fillSeconds = 0;
    double workSeconds = 0;
    double showSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        plain.fill(Qt::white);
        benchmark::DoNotOptimize(plain.constBits());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        work();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        if (shown) {
            {
                QPainter painter(&plainScreen);
                painter.drawImage(0, 0, plain);
            }
            benchmark::ClobberMemory();
            showSeconds += std::chrono::duration<double>(Clock::now() - t2).count();
        }
        fillSeconds += std::chrono::duration<double>(t1 - t0).count();
        workSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["fill_ns"] = benchmark::Counter(fillSeconds * 1e9 / double(state.iterations()));
    state.counters["x_fill"] = benchmark::Counter(workSeconds / fillSeconds);
    if (shown) state.counters["x_shown_fill"] = benchmark::Counter(workSeconds / (fillSeconds + showSeconds));
}

void BM_Style(benchmark::State& state)
{
    const int style = int(state.range(0));
    const int value = int(state.range(1));
    const bool host = state.range(2) != 0;
    auto p = MakeBar(style, value);
    QImage screen(kWidth, kHeight, QImage::Format_RGB32);
    Beside(
        state,
        [&] {
            p->DrawProgressBar();
            if (host) HostPaint(*p, screen);
        },
        host);
    state.SetLabel(kStyleNames[style]);
}
BENCHMARK(BM_Style)
    ->ArgNames({"style", "value", "host"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 50, 100}, {0, 1}})
    ->UseManualTime();

// The host's paint alone, of a bar drawn once: the part of the "+ host" column that no style
// can make smaller (one copy of every pixel, which reads them as well as writing them, and the
// painter's set-up).
void BM_HostPaintAlone(benchmark::State& state)
{
    auto p = MakeBar(0, 50);
    QImage screen(kWidth, kHeight, QImage::Format_RGB32);
    Beside(state, [&] { HostPaint(*p, screen); });
}
BENCHMARK(BM_HostPaintAlone)->UseManualTime();

void BM_QProgressBar(benchmark::State& state)
{
    QProgressBar bar;
    bar.setRange(0, 100);
    bar.setValue(int(state.range(0)));
    bar.resize(kWidth, kHeight);
    QImage screen(kWidth, kHeight, QImage::Format_RGB32);
    bar.render(&screen);  // the first paint lays the widget out
    Beside(state, [&] { bar.render(&screen); });
}
BENCHMARK(BM_QProgressBar)->ArgName("value")->Arg(0)->Arg(50)->Arg(100)->UseManualTime();

// Both bars as they paint in a window on the screen, ABAB in one loop: ours in a widget whose
// paint event redraws the bar and paints its pixels as the host does, the peer a QProgressBar
// of the same size; each shown as a window of its own and timed by a synchronous repaint (the
// paint event through the window's backing store). over_peer: ours / the peer's time.
class OurBarWindow : public QWidget {
public:
    explicit OurBarWindow(progres::Progress& bar) : bar_(bar) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        bar_.DrawProgressBar();
        const gdi::SurfaceView v = gdi::GetSurface(bar_.ControlDC());
        const QImage shown(reinterpret_cast<const uchar*>(v.bits), v.width, v.height, qsizetype(v.stride) * 4,
                           QImage::Format_RGB32);
        QPainter painter(this);
        painter.drawImage(0, 0, shown);
    }

private:
    progres::Progress& bar_;
};

std::map<std::pair<int, int>, double> g_inWindow;  // (style, value) -> median ours / peer

void BM_InWindow(benchmark::State& state)
{
    const int style = int(state.range(0));
    const int value = int(state.range(1));
    auto p = MakeBar(style, value);
    OurBarWindow ours(*p);
    ours.resize(kWidth, kHeight);
    ours.show();
    QProgressBar peer;
    peer.setRange(0, 100);
    peer.setValue(value);
    peer.resize(kWidth, kHeight);
    peer.show();
    QCoreApplication::processEvents();
    std::vector<double> ratio;
    double oursTotal = 0, peerTotal = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours.repaint();
        const auto t1 = Clock::now();
        peer.repaint();
        const auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        const double b = std::chrono::duration<double>(t2 - t1).count();
        oursTotal += a;
        peerTotal += b;
        ratio.push_back(a / b);
        state.SetIterationTime(a);
    }
    std::sort(ratio.begin(), ratio.end());
    const double median = ratio.empty() ? 0 : ratio[ratio.size() / 2];
    g_inWindow[{style, value}] = median;
    state.counters["ours_ns"] = oursTotal * 1e9 / double(state.iterations());
    state.counters["peer_ns"] = peerTotal * 1e9 / double(state.iterations());
    state.counters["over_peer"] = median;
    state.SetLabel(kStyleNames[style]);
}
BENCHMARK(BM_InWindow)
    ->ArgNames({"style", "value"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 50, 100}})
    ->UseManualTime();

// Keeps every run's figures so that one table can be printed after the console output.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // With --benchmark_repetitions the table shows the median of the repetitions.
            Result& result = results_[r.run_name.str()];
            result.time.push_back(r.GetAdjustedRealTime());
            if (auto it = r.counters.find("x_fill"); it != r.counters.end()) result.ratio.push_back(it->second.value);
            if (auto it = r.counters.find("fill_ns"); it != r.counters.end()) result.fill.push_back(it->second.value);
            if (auto it = r.counters.find("x_shown_fill"); it != r.counters.end())
                result.shown.push_back(it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        std::printf("\n%u cores; 657 x 33 pixels; QImage::fill of the same size is the unit\n",
                    std::thread::hardware_concurrency());
        std::printf("\n%-12s %5s %10s %7s %12s %7s %8s %10s\n", "style", "value", "redraw ns", "x fill", "+ host ns",
                    "x fill", "x shown", "fill ns");
        bool redrawWithin = true, hostWithin = true;
        double worstShown = 0;
        int rows = 0;
        for (int style = 0; style < 10; ++style)
            for (int value : kValues) {
                const Result* bare =
                    Find("BM_Style/style:" + std::to_string(style) + "/value:" + std::to_string(value) + "/host:0");
                const Result* host =
                    Find("BM_Style/style:" + std::to_string(style) + "/value:" + std::to_string(value) + "/host:1");
                if (!bare || !host) continue;
                ++rows;
                const double a = Median(bare->ratio), b = Median(host->ratio), c = Median(host->shown);
                redrawWithin = redrawWithin && a <= kGoal;
                hostWithin = hostWithin && b <= kGoal;
                worstShown = std::max(worstShown, c);
                std::printf("%-12s %5d %10.0f %7.2f %12.0f %7.2f %8.2f %10.0f%s\n", kStyleNames[style], value,
                            Median(bare->time), a, Median(host->time), b, c, Median(bare->fill),
                            a > kGoal       ? "  over 4x"
                                : b > kGoal ? "  over 4x with the host"
                                            : "");
            }
        if (const Result* r = Find("BM_HostPaintAlone"))
            std::printf("%-12s %5s %10s %7s %12.0f %7.2f %8s %10.0f\n", "host alone", "", "", "", Median(r->time),
                        Median(r->ratio), "", Median(r->fill));
        for (int value : kValues)
            if (const Result* r = Find("BM_QProgressBar/value:" + std::to_string(value))) {
                ++rows;
                std::printf("%-12s %5d %10s %7s %12.0f %7.2f %8s %10.0f\n", "QProgressBar", value, "", "",
                            Median(r->time), Median(r->ratio), "", Median(r->fill));
            }
        if (rows > 0)
            std::printf("\nevery style's redraw within %.0fx of the fill: %s\n"
                        "every style's redraw and the host's paint within %.0fx of the fill: %s\n"
                        "every style's redraw and the host's paint against a fill shown the same way "
                        "(x shown): at most %.2fx\n",
                        kGoal, redrawWithin ? "yes" : "NO", kGoal, hostWithin ? "yes" : "NO", worstShown);
    }

private:
    struct Result {
        std::vector<double> time;
        std::vector<double> fill;
        std::vector<double> ratio;
        std::vector<double> shown;
    };
    const Result* Find(const std::string& name) const
    {
        const auto it = results_.find(name + "/manual_time");  // the run's name, repetitions aside
        return it == results_.end() ? nullptr : &it->second;
    }
    static double Median(std::vector<double> v)
    {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    gdi::UseFixedSysColors(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    if (!g_inWindow.empty()) {
        std::printf("\nin a window, ours against QProgressBar (median of the pairs):\n");
        for (const auto& [key, r] : g_inWindow)
            std::printf("  %-12s %3d %%  %.2fx\n", kStyleNames[key.first], key.second, r);
    }
    benchmark::Shutdown();
    return 0;
}
