// The two lists of every student at district scale: the archive (Frm_Archiv) and the student
// picker (Form2), over schools of 10,000 and 100,000 students, each beside the raw read of
// the same columns straight through the sqlite3 C API on the same file in the same run.
//
//   BM_Open/<list>/<students>   opening the window: list read, grid filled, window shown
//                               and painted (wall time)
//   BM_Raw/<list>/<students>    the list's columns read with sqlite3_step and the value
//                               calls, every cell's number or text touched (the yardstick)
//   BM_Scroll/<students>        the archive's grid moved to a random place and repainted
//   BM_Pick/<students>          a row picked in the archive (details filled, student found)
//
// After the runs a table gives open / raw for each list (goal: at most 3 at 100,000) and the
// memory each list costs a student: the resident size of a fresh process after opening the
// window over 100,000 students less that over 10,000, divided by 90,000 (goal: at most
// 0.3 KB). The memory runs are child processes (`bench_list_scale --measure <list> <folder>`).
#include "data_access/database.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "forms/form.h"
#include "screens/grades/register.h"
#include "screens/grades/student_picker.h"
#include "screens/students/register.h"
#include "screens/students/student_archive.h"
#include "bench/students/student_school.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QThread>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

namespace {

const char* const kArchiveColumns = "Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres";
const char* const kPickerColumns =
    "Bid, vdate, Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres";

std::map<int, QString> g_schools;  // students -> program folder

void useSchool(int students)
{
    forms::unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    data::Database::close();
    data::Database::setProgramFolder(g_schools.at(students));
}

const char* windowOf(int list) { return list == 0 ? "Frm_Archiv" : "Form2"; }

forms::DataGrid* gridOf(forms::Form* w) { return w->findChild<forms::DataGrid*>(QStringLiteral("DataGrid1")); }

forms::Form* openList(int list)
{
    forms::Form* w = forms::show(QString::fromLatin1(windowOf(list)));
    QCoreApplication::processEvents();  // shown and painted
    return w;
}

void closeAll()
{
    forms::unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// (list, students) -> mean seconds of an opening and of a raw read.
std::map<std::pair<int, int>, double> g_open, g_raw;

void BM_Open(benchmark::State& state)
{
    const int list = int(state.range(0));
    const int students = int(state.range(1));
    useSchool(students);
    closeAll();
    openList(list);  // warms the engine's and the system's caches
    closeAll();
    double total = 0;
    long n = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        forms::Form* w = openList(list);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        ++n;
        rows = gridOf(w)->rowCount();
        closeAll();
    }
    if (rows != students) state.SkipWithError("the list does not hold every student");
    g_open[{list, students}] = total / double(n);
    state.counters["rows"] = rows;
}

void BM_Raw(benchmark::State& state)
{
    const int list = int(state.range(0));
    const int students = int(state.range(1));
    useSchool(students);
    sqlite3* db = data::Database::handle();
    const QByteArray sql = QByteArray("SELECT ") + (list == 0 ? kArchiveColumns : kPickerColumns) + " FROM Tbl_student";
    double total = 0;
    long n = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        const int columns = sqlite3_column_count(st);
        rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The quickest read of a cell: one call for the value, whose accessors need no lock.
            for (int c = 0; c < columns; ++c) {
                sqlite3_value* v = sqlite3_column_value(st, c);
                if (sqlite3_value_type(v) == SQLITE_INTEGER) {
                    benchmark::DoNotOptimize(sqlite3_value_int64(v));
                } else {
                    benchmark::DoNotOptimize(sqlite3_value_text(v));
                    benchmark::DoNotOptimize(sqlite3_value_bytes(v));
                }
            }
            ++rows;
        }
        sqlite3_finalize(st);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        ++n;
    }
    g_raw[{list, students}] = total / double(n);
    state.counters["rows"] = rows;
}

void BM_Scroll(benchmark::State& state)
{
    const int students = int(state.range(0));
    useSchool(students);
    forms::DataGrid* grid = gridOf(openList(0));
    std::mt19937 rng(4);
    QScrollBar* bar = grid->verticalScrollBar();
    for (auto _ : state) {
        bar->setValue(int(rng() % unsigned(bar->maximum() + 1)));
        grid->viewport()->repaint();
    }
    closeAll();
}

void BM_Pick(benchmark::State& state)
{
    const int students = int(state.range(0));
    useSchool(students);
    forms::DataGrid* grid = gridOf(openList(0));
    std::mt19937 rng(5);
    for (auto _ : state) {
        grid->pickRow(int(rng() % unsigned(students)));
        QCoreApplication::processEvents();
    }
    closeAll();
}

// One fresh process: open one list over the given school and report the resident size.
int measure(int argc, char** argv, int list, const char* folder)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::setupApplication(app);
    registerStudentWindows();
    registerGradeWindows();
    data::Database::setProgramFolder(QString::fromLocal8Bit(folder));
    forms::Form* w = openList(list);
    QCoreApplication::processEvents();
    std::printf("%ld %ld %d\n", student_school::statusKilobytes("VmRSS:"), student_school::statusKilobytes("VmHWM:"),
                gridOf(w)->rowCount());
    return 0;
}

struct Memory {
    long rss = -1;
    long peak = -1;
    int rows = -1;
};

Memory measureInChild(int list, int students)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--measure"), QString::number(list), g_schools.at(students)});
    child.waitForFinished(-1);
    Memory m;
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() == 3) {
        m.rss = parts[0].toLong();
        m.peak = parts[1].toLong();
        m.rows = parts[2].toInt();
    }
    return m;
}

}  // namespace

BENCHMARK(BM_Raw)
    ->ArgNames({"list", "students"})
    ->ArgsProduct({{0, 1}, {10000, 100000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_Open)
    ->ArgNames({"list", "students"})
    ->ArgsProduct({{0, 1}, {10000, 100000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_Scroll)->ArgName("students")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pick)->ArgName("students")->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The offscreen platform says at every window shown that it cannot raise it.
void quietRaise(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QLatin1String("does not support raise"))) return;
    std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qPrintable(message));
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietRaise);
    if (argc == 4 && std::strcmp(argv[1], "--measure") == 0) return measure(argc, argv, std::atoi(argv[2]), argv[3]);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::setupApplication(app);
    registerStudentWindows();
    registerGradeWindows();

    QTemporaryDir dir;
    {
        testing_support::TestDatabase pristine;  // a copy of the installed database
        for (int students : {10000, 100000}) {
            std::fprintf(stderr, "building a school of %d students...\n", students);
            g_schools[students] = dir.filePath(QStringLiteral("school%1").arg(students));
            student_school::makeSchool(g_schools[students], pristine.path(), students);
        }
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    closeAll();
    data::Database::close();

    std::printf("\nopening a list of every student, against the raw read of its columns (machine: %d cores):\n",
                QThread::idealThreadCount());
    for (int list : {0, 1}) {
        for (int students : {10000, 100000}) {
            const auto key = std::make_pair(list, students);
            if (!g_open.count(key) || !g_raw.count(key)) continue;
            const double ratio = g_open[key] / g_raw[key];
            std::printf("  %-10s %6d students: open %7.1f ms, raw %6.1f ms, ratio %.2f%s\n", windowOf(list), students,
                        g_open[key] * 1e3, g_raw[key] * 1e3, ratio,
                        students == 100000 ? (ratio <= 3 ? " (goal <= 3) ok" : " (goal <= 3) MISSED") : "");
        }
    }
    for (int list : {0, 1}) {
        const Memory small = measureInChild(list, 10000);
        const Memory large = measureInChild(list, 100000);
        const double perStudent = double(large.rss - small.rss) / 90000.0;
        std::printf("  %-10s resident %.1f MB at 10,000, %.1f MB at 100,000 (peak %.1f MB): %.3f KB a student "
                    "(goal <= 0.3) %s\n",
                    windowOf(list), small.rss / 1024.0, large.rss / 1024.0, large.peak / 1024.0, perStudent,
                    small.rss > 0 && large.rows == 100000 && perStudent <= 0.3 ? "ok" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
