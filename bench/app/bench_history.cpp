// What the history of the changes costs a save, side by side in one run: the same saves
// through the windows' record cursor over two copies of one school, one with the history's
// triggers (the program's schema) and one with them dropped.
//
//   BM_GradeSave        one grade changed and stored (its own transaction, synced)
//   BM_StudentSave      one student's name and 200 KB photo changed and stored: the photo's
//                       history is its byte count and SHA-256, old and new
//   BM_StudentNameSave  one student's name changed, the same photo stored again (as the
//                       registration window stores every box)
//
// Each iteration runs a block of saves on one school and then a block on the other (the
// order turns round every iteration: ABBA...), so that the machine's drift falls on both
// alike; the program's connection is opened on the school and one save is made, untimed,
// before each block, as in a program that has been running. The counters give each
// repetition's mean save without and with the history and their ratio; after the runs a
// table gives the median of the repetitions' ratios (goal: <= 1.15).
//
//   BM_HistoryFirstRows  the history window over a school of 200,000 changes: a click on
//                        "نمايش" until the grid holds the newest changes (a page, its columns
//                        fitted), and the drawing of the rows in sight, beside the raw read of
//                        the same rows (one statement, every cell read), in turn in one loop;
//                        the count of the changes follows apart and is not waited for. Once, untimed by the loop: the whole
//                        list in words as the window read it before (every row at once), and
//                        the count.
#include "data_access/database.h"
#include "data_access/history.h"
#include "data_access/record_cursor.h"
#include "data_access/statement.h"
#include "forms/app_setup.h"
#include "reports/change_history.h"

#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int kStudents = 2000;
constexpr int kPhotoBytes = 200 * 1024;

QTemporaryDir* g_dir = nullptr;
std::map<std::pair<std::string, int>, double> g_seconds;  // (save, history) -> sum of the repetitions' means

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err);
        std::abort();
    }
}

QByteArray photo(int seed)
{
    std::mt19937_64 random(seed);
    QByteArray bytes(kPhotoBytes, Qt::Uninitialized);
    for (char& c : bytes) c = char(random());
    return bytes;
}

QString folderOf(bool history) { return g_dir->filePath(history ? "history" : "plain"); }

void setUp()
{
    if (g_dir) return;
    g_dir = new QTemporaryDir;
    for (bool history : {false, true}) {
        QDir(folderOf(history)).mkpath("data");
        const QString live = folderOf(history) + "/data/DataBase.mdb";
        if (!QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), live)) std::abort();
        QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(live).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            std::abort();
        data::history::installFunctions(db, false);  // the school as a fixture
        if (!history) {
            // The same file without the history's triggers.
            sqlite3_stmt* names = nullptr;
            sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'trigger'", -1, &names, nullptr);
            QList<QByteArray> triggers;
            while (sqlite3_step(names) == SQLITE_ROW)
                triggers << reinterpret_cast<const char*>(sqlite3_column_text(names, 0));
            sqlite3_finalize(names);
            for (const QByteArray& t : triggers) exec(db, ("DROP TRIGGER " + t).constData());
        }
        exec(db, "BEGIN");
        exec(db, "INSERT INTO Tbl_lessen VALUES (11, 'رياضي', 7, 3)");
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, Bid, vdate, Picture) "
                           "VALUES (?, 'علي', 'رضايي', 'حسن', '1390/01/01', '0012345678', 7, '1402', ?)",
                           -1, &ins, nullptr);
        const QByteArray first = photo(1);
        for (int sid = 1; sid <= kStudents; ++sid) {
            sqlite3_bind_int(ins, 1, sid);
            sqlite3_bind_blob(ins, 2, first.constData(), int(first.size()), SQLITE_STATIC);
            if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        exec(db, "INSERT INTO Tbl_no SELECT Sid, 11, 15 FROM Tbl_student");
        exec(db, "COMMIT");
        sqlite3_close(db);
    }
}

// The ratios of the repetitions, per save.
std::map<std::string, std::vector<double>> g_ratios;

template <class Save> void run(benchmark::State& state, const char* name, Save save)
{
    // Saves on one school before turning to the other: a few of the slow (synced photo)
    // saves, so that a stall of the disk falls on both schools' blocks alike.
    const int kBlock = int(state.range(0));
    setUp();
    int i = 0;
    double seconds[2] = {0, 0};
    int saves[2] = {0, 0};
    bool historyFirst = false;
    auto block = [&](bool history) {
        data::Database::setProgramFolder(folderOf(history));
        save(++i);  // the connection opened and its statements compiled, untimed
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kBlock; ++k) save(++i);
        seconds[history] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        saves[history] += kBlock;
    };
    for (auto _ : state) {
        block(historyFirst);
        block(!historyFirst);
        historyFirst = !historyFirst;
    }
    data::Database::close();
    const double without = seconds[0] / std::max(saves[0], 1), with = seconds[1] / std::max(saves[1], 1);
    state.counters["without_ms"] = without * 1e3;
    state.counters["with_ms"] = with * 1e3;
    state.counters["ratio"] = with / without;
    g_ratios[name].push_back(with / without);
    g_seconds[{name, 0}] += without;
    g_seconds[{name, 1}] += with;
}

void BM_GradeSave(benchmark::State& state)
{
    run(state, "grade", [](int i) {
        data::RecordCursor grades(QStringLiteral("Tbl_no"));
        if (!grades.findFirst({{"Sid", 1 + i % kStudents}, {"Cid", 11}})) std::abort();
        grades.edit();
        grades.setField(QStringLiteral("No"), QString::number(10 + i % 10));
        grades.update();
    });
}
BENCHMARK(BM_GradeSave)->ArgName("block")->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5);

void BM_StudentSave(benchmark::State& state)
{
    static const QByteArray photos[2] = {photo(1), photo(2)};
    run(state, "student", [](int i) {
        data::RecordCursor students(QStringLiteral("Tbl_student"));
        if (!students.findFirst({{"Sid", 1 + i % 50}})) std::abort();
        students.edit();
        students.setField(QStringLiteral("lname"), QStringLiteral("علي %1").arg(i));
        students.setField(QStringLiteral("Picture"), photos[(i / 50) % 2 == 0 ? 1 : 0]);
        students.update();
    });
}
BENCHMARK(BM_StudentSave)->ArgName("block")->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(5);

void BM_StudentNameSave(benchmark::State& state)
{
    static const QByteArray same = photo(1);
    run(state, "name", [](int i) {
        data::RecordCursor students(QStringLiteral("Tbl_student"));
        if (!students.findFirst({{"Sid", 100 + i % 50}})) std::abort();
        students.edit();
        students.setField(QStringLiteral("lname"), QStringLiteral("علي %1").arg(i));
        students.setField(QStringLiteral("Picture"), same);
        students.update();
    });
}
BENCHMARK(BM_StudentNameSave)->ArgName("block")->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(5);

constexpr int kHistoryRows = 200000;

QTemporaryDir* g_history = nullptr;
QString historyFolder() { return g_history->filePath("long-history"); }

// The school of the history window's benchmark: the history school with kHistoryRows changes
// of grades, students and courses, as the triggers write them.
void setUpLongHistory()
{
    if (!g_history) g_history = new QTemporaryDir;
    if (QFileInfo::exists(historyFolder() + "/data/DataBase.mdb")) return;
    QDir(historyFolder()).mkpath("data");
    const QString live = historyFolder() + "/data/DataBase.mdb";
    if (!QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), live)) std::abort();
    QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(live).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        std::abort();
    data::history::installFunctions(db, false);
    exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, "
                       "OldValue, NewValue) VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 1798761600 + ?1 * 30, 'unixepoch'), "
                       "'clerk' || (?1 % 3), 'office', 'update', 'Tbl_no', (1 + ?1 % 2000) || '|11', 'No', "
                       "printf('%d', ?1 % 21), printf('%d', (?1 + 7) % 21))",
                       -1, &ins, nullptr);
    for (int i = 0; i < kHistoryRows; ++i) {
        sqlite3_bind_int(ins, 1, i);
        if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

std::vector<double> g_firstRowsRatios, g_paintedRatios;

void BM_HistoryFirstRows(benchmark::State& state)
{
    setUpLongHistory();
    data::Database::setProgramFolder(historyFolder());
    auto* w = new reports::HistoryWindow;
    w->show();
    QCoreApplication::processEvents();
    auto raw = [] {
        data::Statement q(QStringLiteral("SELECT Hid, At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, "
                                         "OldValue, NewValue FROM Tbl_history ORDER BY Hid DESC LIMIT ?"),
                          {reports::history::ChangesModel::kPage});
        qsizetype bytes = 0;
        while (q.next())
            for (int i = 0; i < 10; ++i) bytes += q.cell(i).text().size();
        benchmark::DoNotOptimize(bytes);
    };
    auto click = [w] {
        if (!w->showChanges()) std::abort();
    };
    auto paint = [w] { w->Grid1->viewport()->repaint(); };  // the rows in sight put in words and drawn
    raw();
    click();
    paint();
    double seconds[3] = {0, 0, 0};
    long n = 0;
    for (auto _ : state) {
        for (int which : {0, 1, 2}) {
            const auto start = std::chrono::steady_clock::now();
            which == 0 ? raw() : which == 1 ? click() : paint();
            seconds[which] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        ++n;
    }
    if (w->Grid1->model()->rowCount() != reports::history::ChangesModel::kPage) state.SkipWithError("no first page");
    state.counters["raw_ms"] = seconds[0] / double(n) * 1e3;
    state.counters["window_ms"] = seconds[1] / double(n) * 1e3;
    state.counters["paint_ms"] = seconds[2] / double(n) * 1e3;
    state.counters["ratio"] = seconds[1] / seconds[0];
    state.counters["ratio_painted"] = (seconds[1] + seconds[2]) / seconds[0];
    g_firstRowsRatios.push_back(seconds[1] / seconds[0]);
    g_paintedRatios.push_back((seconds[1] + seconds[2]) / seconds[0]);
    delete w;
    data::Database::close();
}
BENCHMARK(BM_HistoryFirstRows)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(5);

// What the window did before it read a page at a time: every change in words at once; and
// the count that now follows apart.
void BM_HistoryEveryRow(benchmark::State& state)
{
    setUpLongHistory();
    data::Database::setProgramFolder(historyFolder());
    for (auto _ : state) {
        QString why;
        const auto all = reports::history::changes({}, &why);
        if (!all || all->size() != kHistoryRows) state.SkipWithError("not every change");
        const auto start = std::chrono::steady_clock::now();
        data::Statement count(QStringLiteral("SELECT count(*) FROM Tbl_history"));
        if (!count.next()) std::abort();
        state.counters["count_ms"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e3;
    }
    data::Database::close();
}
BENCHMARK(BM_HistoryEveryRow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::setupApplication(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nsaves with the history / without it, median of the repetitions (goal: <= 1.15)\n");
    for (const char* save : {"grade", "student", "name"}) {
        std::vector<double> ratios = g_ratios[save];
        if (ratios.empty()) continue;
        std::sort(ratios.begin(), ratios.end());
        const double median = ratios[ratios.size() / 2];
        const double n = double(ratios.size());
        std::printf("  %-8s %7.3f ms without, %7.3f ms with (means), ratio median %.3f of %zu (%.3f .. %.3f) %s\n",
                    save, g_seconds[{save, 0}] / n * 1e3, g_seconds[{save, 1}] / n * 1e3, median, ratios.size(),
                    ratios.front(), ratios.back(), median <= 1.15 ? "ok" : "OVER");
    }
    for (auto [what, ratios] : {std::pair {"its first rows", g_firstRowsRatios},
                                std::pair {"its first rows and the rows in sight drawn", g_paintedRatios}}) {
        if (ratios.empty()) continue;
        std::sort(ratios.begin(), ratios.end());
        std::printf("history window over %d changes, %s / the raw read of them: median %.2f of %zu (%.2f .. %.2f)\n",
                    kHistoryRows, what, ratios[ratios.size() / 2], ratios.size(), ratios.front(), ratios.back());
    }
    data::Database::close();
    delete g_history;
    delete g_dir;
    return 0;
}
