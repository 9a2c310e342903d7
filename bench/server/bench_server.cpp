// The records on a server, beside the raw libpq call of the same statement in the same run:
// a look-up by key through RecordCursor, a 10,000-row list refresh through GridSource, and the
// lists of course selection and the grade sheet for one student of a school of 10,000
// students (50,000 selections, 100,000 grades).
//
//   BM_Pair/<what>   each iteration runs the statement straight through libpq (raw_us, the
//                    yardstick: the same SQL, binary results, every cell touched) and then
//                    through the program's layer (ours_us); ours_over_raw is their ratio
//                    (goal: at most 1.5). Times are wall-clock: the work is on the server.
//
// Needs a server: bash scripts/test-server.sh build/bench/server/bench_server
#include "data_access/database.h"
#include "data_access/grid_source.h"
#include "data_access/pg/pg_client.h"
#include "data_access/pg/pg_engine.h"
#include "data_access/record_cursor.h"
#include "screens/grades/grade_queries.h"
#include "tests/support/server_database.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

namespace {

constexpr int kStudents = 10000;
const char* const kListColumns = "Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres";

std::unique_ptr<testing_support::ServerDatabase> g_db;
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<data::pg::Session> g_raw;  // the yardstick's own connection, as the clerk

bool setUp()
{
    if (g_db) return true;
    if (!testing_support::serverAvailable()) return false;
    g_db = std::make_unique<testing_support::ServerDatabase>();
    auto owner = g_db->connect();
    owner->execScript(
        "INSERT INTO Tbl_lessen SELECT l * 100 + c, 'درس ' || c, l, 1 + c % 3 FROM generate_series(1, 12) l, "
        "generate_series(1, 20) c;"
        "INSERT INTO Tbl_techer SELECT (l * 100 + c) * 10 + t, 'معلم ' || t, 'ليسانس', '021', l * 100 + c, 'تهران' "
        "FROM generate_series(1, 12) l, generate_series(1, 20) c, generate_series(1, 2) t;"
        "INSERT INTO Tbl_student SELECT i * 3, 'علی', 'محمدی', 'رضا', '1390/01/01', '0012345678', 'کارمند', "
        "'09120000000', '02100000000', 'تهران، خیابان آزادی', i % 12 + 1, '1402', NULL FROM generate_series(1, 10000) i;"
        "INSERT INTO Tbl_select SELECT i * 3, (i % 12 + 1) * 100 + c, ((i % 12 + 1) * 100 + c) * 10 + 1 "
        "FROM generate_series(1, 10000) i, generate_series(1, 5) c;"
        "INSERT INTO Tbl_no SELECT i * 3, (i % 12 + 1) * 100 + c, (i + c) % 21 "
        "FROM generate_series(1, 10000) i, generate_series(1, 10) c;"
        "ANALYZE");
    g_dir = std::make_unique<QTemporaryDir>();
    g_db->writeConf(g_dir->path());
    data::Database::setProgramFolder(g_dir->path());
    g_raw = std::make_unique<data::pg::Session>(g_db->conninfo());
    return true;
}

double micros(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// The same statement straight through libpq: binary results, every cell looked at.
void raw(const QByteArray& sql, const QVariantList& params)
{
    const data::pg::Params p(params);
    PGresult* r =
        PQexecParams(g_raw->get(), sql.constData(), p.count(), p.types(), p.values(), p.lengths(), p.formats(), 1);
    const int rows = PQntuples(r);
    const int cols = PQnfields(r);
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c) benchmark::DoNotOptimize(PQgetvalue(r, i, c));
    PQclear(r);
}

void pair(benchmark::State& state, const std::function<void()>& rawWork, const std::function<void()>& ours)
{
    if (!setUp()) {
        state.SkipWithError("no server (run beside scripts/test-server.sh)");
        return;
    }
    double rawUs = 0, oursUs = 0;
    for (auto _ : state) {
        rawUs += micros(rawWork);
        oursUs += micros(ours);
    }
    const double n = double(state.iterations());
    state.counters["raw_us"] = rawUs / n;
    state.counters["ours_us"] = oursUs / n;
    state.counters["ours_over_raw"] = oursUs / rawUs;
}

void BM_FindFirst(benchmark::State& state)
{
    std::mt19937 rng(1);
    std::mt19937 rng2(1);
    std::unique_ptr<data::RecordCursor> students;
    pair(
        state,
        [&] {
            // The cursor's own look-up: the key and the plain columns of the first match.
            raw("SELECT \"sid\",\"sid\",\"lname\",\"fname\",\"fader\",\"brithdate\",\"code\",\"jabfader\","
                "\"telfader\",\"telhome\",\"adres\",\"bid\",\"vdate\" FROM \"tbl_student\" WHERE \"sid\" = $1 "
                "ORDER BY \"sid\" LIMIT 1",
                {qint64((rng() % kStudents + 1) * 3)});
        },
        [&] {
            if (!students) students = std::make_unique<data::RecordCursor>("Tbl_student");
            benchmark::DoNotOptimize(students->findFirst({{"Sid", QString::number((rng2() % kStudents + 1) * 3)}}));
            benchmark::DoNotOptimize(students->field("lname"));
        });
}

void BM_GridRefresh(benchmark::State& state)
{
    data::GridSource list;
    list.setRecordSource("Tbl_student");
    list.requireFields(QString::fromLatin1(kListColumns).split(", "));
    pair(
        state,
        [] {
            raw("SELECT sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres FROM "
                "tbl_student ORDER BY \"sid\"",
                {});
        },
        [&] {
            list.refresh();
            benchmark::DoNotOptimize(list.recordCount());
        });
    state.counters["rows"] = list.recordCount();
}

struct List {
    const char* name;
    const char* sql;
    QStringList gridFields;
    bool byLevel;
    bool byCourse;
};

void BM_GradeList(benchmark::State& state, const List& l)
{
    data::GridSource grid;
    std::mt19937 rng(7), rng2(7);
    auto params = [&](std::mt19937& g) {
        const qint64 i = g() % kStudents + 1;
        if (l.byLevel) return QVariantList {i % 12 + 1};
        if (l.byCourse) return QVariantList {i * 3, (i % 12 + 1) * 100 + 1};
        return QVariantList {i * 3};
    };
    QString ours = QString::fromLatin1(l.sql);
    // The grid's statement as the layer sends it, in the server's dialect, written once: the
    // yardstick's time is the server's and libpq's only.
    QString sql = ours;
    if (!l.gridFields.isEmpty()) sql = "SELECT " + l.gridFields.join(',') + " FROM (" + sql + ") AS source";
    const QByteArray text = data::pg::serverSql(sql);
    pair(
        state, [&] { raw(text, params(rng)); },
        [&] {
            grid.setRecordSource(ours, params(rng2));
            if (!l.gridFields.isEmpty()) grid.requireFields(l.gridFields);
            grid.refresh();
            benchmark::DoNotOptimize(grid.recordCount());
        });
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    using namespace grades::queries;
    static const QList<List> lists = {
        {"offered", kOfferedCourses, {"Cid", "booknam", "Tid", "vahed"}, true, false},
        {"selected", kSelectedCourses, {"Cid", "Tid"}, false, false},
        {"chosen", kChosenCourses, {"Cid", "booknam", "name", "vahed"}, false, false},
        {"grades", kEnteredGrades, {"Cid", "booknam", "vahed", "No"}, false, false},
        {"one_grade", kOneGrade, {}, false, true},
        {"card_rows", kReportCardRows, {}, false, false},
    };
    benchmark::RegisterBenchmark("BM_Pair/find_first", BM_FindFirst);
    benchmark::RegisterBenchmark("BM_Pair/grid_refresh_10000", BM_GridRefresh)->Unit(benchmark::kMillisecond);
    for (const List& l : lists)
        benchmark::RegisterBenchmark((QByteArray("BM_Pair/grade_list_") + l.name).constData(), BM_GradeList, l);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    data::Database::close();
    g_raw.reset();
    g_db.reset();
    return 0;
}
