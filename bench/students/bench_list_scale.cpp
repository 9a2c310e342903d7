// The two lists of every student at district scale: the archive (Frm_Archiv) and the student
// picker (Form2), over schools of 100,000 and 1,000,000 students (no photos), each beside the
// raw read of the same columns straight through the sqlite3 C API on the same file.
//
//   BM_OpenOverRaw/<list>/<students>/cold:<0|1>
//       one loop, each iteration the window opened (list read, grid filled, window shown and
//       painted) and then the raw read of its columns (statement prepared once, before the
//       loop, as a program keeps it; every cell's number or text touched), ABAB. Cold: before
//       each sample the file is synced and its pages dropped from the system's cache with
//       posix_fadvise(POSIX_FADV_DONTNEED) (the "resident" counter says what stayed, in per
//       cent of the file's pages). The ratio of each pair is kept; the median is the verdict.
//   first opening in a process (printed after the runs): fresh child processes, alternately
//       ours (the window's first opening, connection opened) and raw (sqlite3_open_v2, prepare
//       and read), warm and cold; median of the per-pair ratios.
//   BM_Update/<what>  over a copy of the 1,000,000-student school with the archive open: an
//       edit, a delete and "cancel search" timed from the click to the list shown again,
//       beside a raw read of the whole list in the same loop (goal: far below it, since only
//       the changed rows are read).
//   BM_Scroll/<students>, BM_Pick/<students>  the archive's grid scrolled and repainted, a
//       row picked.
//
// The schools are built once and kept under /tmp/vorlan-bench-cache/ (school_cache.h).
// After the runs a table gives every ratio with the median of its pairs (goal: at most 1.5,
// warm and cold, at 1,000,000), and the memory each list costs a student: the resident size
// of a fresh process after opening the window over 1,000,000 students less that over
// 100,000, divided by 900,000 (goal: at most 0.3 KB).
#include "data_access/database.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "forms/form.h"
#include "tests/support/scripted_services.h"
#include "screens/grades/register.h"
#include "screens/grades/student_picker.h"
#include "screens/students/register.h"
#include "screens/students/student_archive.h"
#include "bench/students/school_cache.h"
#include "bench/students/student_school.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int kGenerator = 1;  // raise when makeSchool fills a school differently
// VORLAN_BENCH_STUDENTS sets the smaller school (10000: what a single school has).
const int kSmall = qEnvironmentVariableIntValue("VORLAN_BENCH_STUDENTS") > 0
    ? qEnvironmentVariableIntValue("VORLAN_BENCH_STUDENTS")
    : 100000;
constexpr int kLarge = 1000000;

const char* const kArchiveColumns = "Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres";
const char* const kPickerColumns =
    "Bid, vdate, Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres";

std::map<int, QString> g_schools;  // students -> program folder (cached)
QString g_editable;  // a copy of the large school for the updates

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString databaseOf(const QString& folder) { return QDir(folder).filePath(QStringLiteral("data/DataBase.mdb")); }

void useSchool(const QString& folder)
{
    forms::unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    data::Database::close();
    data::Database::setProgramFolder(folder);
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

// The raw read of a list's columns: prepared once, stepped through to the end, every cell's
// value touched.
class RawRead {
public:
    RawRead(const QString& path, int list)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray sql =
            QByteArray("SELECT ") + (list == 0 ? kArchiveColumns : kPickerColumns) + " FROM Tbl_student";
        sqlite3_prepare_v2(m_db, sql.constData(), -1, &m_st, nullptr);
    }
    ~RawRead()
    {
        sqlite3_finalize(m_st);
        sqlite3_close(m_db);
    }
    int read()
    {
        const int columns = sqlite3_column_count(m_st);
        int rows = 0;
        while (sqlite3_step(m_st) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                sqlite3_value* v = sqlite3_column_value(m_st, c);
                if (sqlite3_value_type(v) == SQLITE_INTEGER) {
                    benchmark::DoNotOptimize(sqlite3_value_int64(v));
                } else {
                    benchmark::DoNotOptimize(sqlite3_value_text(v));
                    benchmark::DoNotOptimize(sqlite3_value_bytes(v));
                }
            }
            ++rows;
        }
        sqlite3_reset(m_st);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_st = nullptr;
};

struct Pairs {
    std::vector<double> ours, raw, ratio;
};
// (list, students, cold) -> the pairs of one loop.
std::map<std::tuple<int, int, int>, Pairs> g_pairs;

void BM_OpenOverRaw(benchmark::State& state)
{
    const int list = int(state.range(0));
    const int students = int(state.range(1));
    const bool cold = state.range(2) != 0;
    const QString folder = g_schools.at(students);
    const QString path = databaseOf(folder);
    useSchool(folder);
    RawRead raw(path, list);
    openList(list);  // the connection, fonts and the window class ready: the warm openings
    closeAll();
    Pairs& pairs = g_pairs[{list, students, cold ? 1 : 0}];
    double resident = 0;
    int rows = 0, rawRows = 0;
    for (auto _ : state) {
        if (cold) resident += student_school::dropFromCache(path);
        auto start = Clock::now();
        forms::Form* w = openList(list);
        const double ours = seconds(start, Clock::now());
        rows = gridOf(w)->rowCount();
        closeAll();
        if (cold) resident += student_school::dropFromCache(path);
        start = Clock::now();
        rawRows = raw.read();
        const double theirs = seconds(start, Clock::now());
        state.SetIterationTime(ours);
        pairs.ours.push_back(ours);
        pairs.raw.push_back(theirs);
        pairs.ratio.push_back(ours / theirs);
    }
    if (rows != students || rawRows != students) state.SkipWithError("the list does not hold every student");
    state.counters["raw_ms"] = median(pairs.raw) * 1e3;
    state.counters["ours_over_raw"] = median(pairs.ratio);
    if (cold) state.counters["resident"] = resident / double(2 * pairs.ratio.size());
}

// The archive over the editable copy, with scripted answers to its questions.
struct Updates {
    std::map<int, Pairs> pairs;  // 0 edit, 1 delete, 2 cancel search
};
Updates g_updates;

void BM_Update(benchmark::State& state)
{
    const int what = int(state.range(0));
    forms::ScriptedMessageBoxes boxes;
    useSchool(g_editable);
    RawRead raw(databaseOf(g_editable), 0);
    auto* w = qobject_cast<Frm_Archiv*>(openList(0));
    std::mt19937 rng(11 + what);
    Pairs& pairs = g_updates.pairs[what];
    bool shown = true;
    for (auto _ : state) {
        const int row = int(rng() % unsigned(w->DataGrid1->rowCount()));
        const QString sid = w->DataGrid1->cellText(row, 0);
        const int before = w->DataGrid1->rowCount();
        const QString name = QStringLiteral("ويرايش %1").arg(rng() % 1000);
        Clock::time_point start;
        if (what == 0) {
            w->DataGrid1->pickRow(row);
            w->txtlnam->setText(name);
            boxes.answer({forms::vbYes, forms::vbOK});
            start = Clock::now();
            w->Command6->click();
        } else if (what == 1) {
            w->DataGrid1->pickRow(row);
            boxes.answer(forms::vbYes);
            start = Clock::now();
            w->Command5->click();
        } else {
            w->Text1->setText(sid);
            w->Command8->click();
            QCoreApplication::processEvents();
            start = Clock::now();
            w->Command3->click();
        }
        QCoreApplication::processEvents();
        const double ours = seconds(start, Clock::now());
        // What the clerk sees afterwards: the whole list, the change in it.
        const int after = w->DataGrid1->rowCount();
        if (what == 0) {
            int at = -1;
            for (int r = std::max(0, row - 1); r <= std::min(after - 1, row + 1) && at < 0; ++r)
                if (w->DataGrid1->cellText(r, 0) == sid) at = r;
            shown = shown && after == before && at >= 0 && w->DataGrid1->cellText(at, 1) == name;
        } else if (what == 1) {
            shown = shown && after == before - 1 && (row >= after || w->DataGrid1->cellText(row, 0) != sid);
        } else {
            shown = shown && after == before;
        }
        start = Clock::now();
        raw.read();
        const double theirs = seconds(start, Clock::now());
        state.SetIterationTime(ours);
        pairs.ours.push_back(ours);
        pairs.raw.push_back(theirs);
        pairs.ratio.push_back(ours / theirs);
    }
    closeAll();
    if (!shown) state.SkipWithError("the list does not show the change");
    state.counters["raw_ms"] = median(pairs.raw) * 1e3;
    state.counters["ours_over_raw"] = median(pairs.ratio);
}

void BM_Scroll(benchmark::State& state)
{
    const int students = int(state.range(0));
    useSchool(g_schools.at(students));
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
    useSchool(g_schools.at(students));
    forms::DataGrid* grid = gridOf(openList(0));
    std::mt19937 rng(5);
    for (auto _ : state) {
        grid->pickRow(int(rng() % unsigned(students)));
        QCoreApplication::processEvents();
    }
    closeAll();
}

void setupChild(QApplication& app)
{
    forms::setupApplication(app);
    registerStudentWindows();
    registerGradeWindows();
}

// One fresh process: open one list over the given school and report the resident size.
int measure(int argc, char** argv, int list, const char* folder)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setupChild(app);
    data::Database::setProgramFolder(QString::fromLocal8Bit(folder));
    forms::Form* w = openList(list);
    QCoreApplication::processEvents();
    std::printf("%ld %ld %d\n", student_school::statusKilobytes("VmRSS:"), student_school::statusKilobytes("VmHWM:"),
                gridOf(w)->rowCount());
    return 0;
}

// One fresh process: the first opening of one list (ours) or the first raw read (a
// connection opened, the statement prepared, every row read); prints its seconds and rows.
int first(int argc, char** argv, int list, const char* folder, bool ours, bool cold)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setupChild(app);
    const QString program = QString::fromLocal8Bit(folder);
    if (cold) student_school::dropFromCache(databaseOf(program));
    int rows = 0;
    const auto start = Clock::now();
    if (ours) {
        data::Database::setProgramFolder(program);
        rows = gridOf(openList(list))->rowCount();
    } else {
        RawRead raw(databaseOf(program), list);
        rows = raw.read();
    }
    std::printf("%.6f %d\n", seconds(start, Clock::now()), rows);
    return 0;
}

struct Memory {
    long rss = -1;
    long peak = -1;
    int rows = -1;
};

QList<QByteArray> runChild(const QStringList& arguments)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().split(' ');
}

Memory measureInChild(int list, int students)
{
    const QList<QByteArray> parts =
        runChild({QStringLiteral("--measure"), QString::number(list), g_schools.at(students)});
    Memory m;
    if (parts.size() == 3) {
        m.rss = parts[0].toLong();
        m.peak = parts[1].toLong();
        m.rows = parts[2].toInt();
    }
    return m;
}

// Median ratio of first openings, ours and raw in alternate child processes.
Pairs firstOpenings(int list, int students, bool cold, int pairs)
{
    Pairs p;
    for (int i = 0; i < pairs; ++i) {
        double t[2] = {0, 0};
        for (int ours : {1, 0}) {
            const QList<QByteArray> parts =
                runChild({QStringLiteral("--first"), QString::number(list), g_schools.at(students),
                          QString::number(ours), QString::number(cold ? 1 : 0)});
            if (parts.size() == 2 && parts[1].toInt() == students) t[ours] = parts[0].toDouble();
        }
        if (t[0] <= 0 || t[1] <= 0) continue;
        p.ours.push_back(t[1]);
        p.raw.push_back(t[0]);
        p.ratio.push_back(t[1] / t[0]);
    }
    return p;
}

void printPairs(const char* what, const Pairs& p, double goal)
{
    const double r = median(p.ratio);
    std::printf("  %-44s ours %8.1f ms, raw %8.1f ms, ratio %.2f (median of %zu)", what, median(p.ours) * 1e3,
                median(p.raw) * 1e3, r, p.ratio.size());
    if (goal > 0) std::printf(" (goal <= %.1f) %s", goal, !p.ratio.empty() && r <= goal ? "ok" : "MISSED");
    std::printf("\n");
}

}  // namespace

BENCHMARK(BM_OpenOverRaw)
    ->ArgNames({"list", "students", "cold"})
    ->ArgsProduct({{0, 1}, {kSmall, kLarge}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_Update)->ArgName("what")->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Scroll)->ArgName("students")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pick)->ArgName("students")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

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
    if (argc == 6 && std::strcmp(argv[1], "--first") == 0)
        return first(argc, argv, std::atoi(argv[2]), argv[3], std::atoi(argv[4]) != 0, std::atoi(argv[5]) != 0);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setupChild(app);

    QTemporaryDir dir;
    {
        testing_support::TestDatabase pristine;  // a copy of the installed database
        for (int students : {kSmall, kLarge})
            g_schools[students] = school_cache::cachedSchool(
                QStringLiteral("students"), students, kGenerator, pristine.path(),
                [&](const QString& folder) { student_school::makeSchool(folder, pristine.path(), students); });
    }
    g_editable = dir.filePath(QStringLiteral("editable"));
    school_cache::copyOf(g_schools.at(kLarge), g_editable);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    closeAll();
    data::Database::close();

    std::printf("\nopening a list of every student, against the raw read of its columns, pairs in one loop "
                "(machine: %d cores):\n",
                QThread::idealThreadCount());
    for (int list : {0, 1})
        for (int students : {kSmall, kLarge})
            for (int cold : {0, 1}) {
                const auto key = std::make_tuple(list, students, cold);
                if (!g_pairs.count(key)) continue;
                const QByteArray what = QStringLiteral("%1 %2 students, %3")
                                            .arg(QLatin1String(windowOf(list)))
                                            .arg(students)
                                            .arg(cold ? QStringLiteral("cold") : QStringLiteral("warm"))
                                            .toUtf8();
                printPairs(what.constData(), g_pairs[key], students == kLarge ? 1.5 : 0);
            }
    if (!g_updates.pairs.empty()) {
        std::printf("the archive brought up to date over %d students, against the raw read of the whole list:\n",
                    kLarge);
        const char* names[] = {"after an edit", "after a delete", "after \"cancel search\""};
        for (auto& [what, p] : g_updates.pairs) printPairs(names[what], p, 0.2);
    }
    if (!qEnvironmentVariableIsSet("VORLAN_BENCH_NO_CHILDREN")) {
        std::printf("the first opening in a process, fresh processes alternately ours and raw:\n");
        for (int list : {0, 1})
            for (int cold : {0, 1}) {
                const QByteArray what = QStringLiteral("%1 %2 students, first, %3")
                                            .arg(QLatin1String(windowOf(list)))
                                            .arg(kLarge)
                                            .arg(cold ? QStringLiteral("cold") : QStringLiteral("warm"))
                                            .toUtf8();
                printPairs(what.constData(), firstOpenings(list, kLarge, cold, 5), 1.5);
            }
        for (int list : {0, 1}) {
            const Memory small = measureInChild(list, kSmall);
            const Memory large = measureInChild(list, kLarge);
            const double perStudent = double(large.rss - small.rss) / double(kLarge - kSmall);
            std::printf("  %-10s resident %.1f MB at %d, %.1f MB at %d (peak %.1f MB): %.3f KB a student "
                        "(goal <= 0.3) %s\n",
                        windowOf(list), small.rss / 1024.0, kSmall, large.rss / 1024.0, kLarge, large.peak / 1024.0,
                        perStudent, small.rss > 0 && large.rows == kLarge && perStudent <= 0.3 ? "ok" : "MISSED");
        }
    }
    benchmark::Shutdown();
    return 0;
}
