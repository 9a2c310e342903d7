// What the history of the changes costs a save, side by side in one run: the same saves
// through the windows' record cursor over two copies of one school, one with the history's
// triggers (the program's schema) and one with them dropped.
//
//   BM_GradeSave/history:N    one grade changed and stored (its own transaction, synced)
//   BM_StudentSave/history:N  one student's name and 200 KB photo changed and stored: the
//                             photo's history is its byte count and SHA-256, old and new
//   BM_StudentNameSave/history:N  one student's name changed, the same photo stored again (as
//                             the registration window stores every box)
//
// After the runs a table gives each save's time with history / without (goal: ≤ 1.15).
#include "data_access/database.h"
#include "data_access/history.h"
#include "data_access/record_cursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

namespace {

constexpr int kStudents = 2000;
constexpr int kPhotoBytes = 200 * 1024;

QTemporaryDir* g_dir = nullptr;
std::map<std::pair<std::string, int>, double> g_seconds;  // (save, history) -> mean seconds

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

template <class Save> void run(benchmark::State& state, const char* name, Save save)
{
    setUp();
    const bool history = state.range(0) != 0;
    data::Database::setProgramFolder(folderOf(history));
    int i = 0;
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        save(++i);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++n;
    }
    g_seconds[{name, history ? 1 : 0}] = total / std::max(n, 1);
    data::Database::close();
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
BENCHMARK(BM_GradeSave)->ArgName("history")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
BENCHMARK(BM_StudentSave)->ArgName("history")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
BENCHMARK(BM_StudentNameSave)->ArgName("history")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nsaves with the history / without it (goal: <= 1.15)\n");
    for (const char* save : {"grade", "student", "name"}) {
        const auto without = g_seconds.find({save, 0}), with = g_seconds.find({save, 1});
        if (without == g_seconds.end() || with == g_seconds.end()) continue;
        const double ratio = with->second / without->second;
        std::printf("  %-8s %7.3f ms without, %7.3f ms with, ratio %.3f %s\n", save, without->second * 1e3,
                    with->second * 1e3, ratio, ratio <= 1.15 ? "ok" : "OVER");
    }
    data::Database::close();
    delete g_dir;
    return 0;
}
