// The lists of course selection and of the grade sheet for one student of a big school:
// 10,000 students, 50,000 selections and 100,000 grades (scale 1), and ten times as many
// (scale 10). Courses and teachers are the school's catalogue and stay the same: 12 grade
// levels of 20 courses, two teachers each.
//
//   BM_Pair/<list>/<scale>   each iteration runs the list's SQL straight through the sqlite3
//                            C API (raw_us, the yardstick) and then through GridSource as the
//                            window runs it (grid_us); grid_over_raw is their ratio (goal:
//                            under 1.5). Both read the same columns: the grid's, when the
//                            window binds a grid to the list
// Times are the thread's CPU time. After the runs a table gives every ratio and the growth
// from scale 1 to scale 10 (goal: under 2).
#include "data_access/database.h"
#include "data_access/grid_source.h"
#include "screens/grades/grade_queries.h"
#include "tests/support/test_database.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <ctime>
#include <cstdio>
#include <memory>

namespace {

constexpr int kLevels = 12;
constexpr int kCoursesPerLevel = 20;
constexpr int kStudents = 10000;
constexpr int kSelectionsPerStudent = 5;
constexpr int kGradesPerStudent = 10;

struct List {
    const char* name;
    const char* sql;
    QStringList gridFields;  // what the window's grid asks for; empty: no grid (all columns)
    bool byLevel = false;  // keyed by the student's grade level instead of the student
    bool byCourse = false;  // keyed by the student and one course
};

const QList<List>& lists()
{
    using namespace grades::queries;
    static const QList<List> all = {
        {"offered", kOfferedCourses, {"Cid", "booknam", "Tid", "vahed"}, true, false},
        {"selected", kSelectedCourses, {"Cid", "Tid"}, false, false},
        {"chosen", kChosenCourses, {"Cid", "booknam", "name", "vahed"}, false, false},
        {"grades", kEnteredGrades, {"Cid", "booknam", "vahed", "No"}, false, false},
        {"one_grade", kOneGrade, {}, false, true},
        {"card_rows", kReportCardRows, {}, false, false},
    };
    return all;
}

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void fillSchool(int scale)
{
    sqlite3* db = data::Database::handle();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (?, ?, ?, ?)", -1, &s,
                             nullptr),
          db);
    for (int b = 1; b <= kLevels; ++b)
        for (int k = 0; k < kCoursesPerLevel; ++k) {
            const std::string name = "درس " + std::to_string(b * 100 + k);
            sqlite3_bind_int(s, 1, b * 100 + k);
            sqlite3_bind_text(s, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 3, b);
            sqlite3_bind_double(s, 4, 1 + k % 4);
            check(sqlite3_step(s), db);
            sqlite3_reset(s);
        }
    sqlite3_finalize(s);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO Tbl_techer (Tid, name, madrak, tel, cid, addres) "
                             "VALUES (?, ?, 'ليسانس', '021', ?, 'تهران')",
                             -1, &s, nullptr),
          db);
    for (int b = 1; b <= kLevels; ++b)
        for (int k = 0; k < kCoursesPerLevel; ++k)
            for (int t = 1; t <= 2; ++t) {
                const int cid = b * 100 + k;
                const std::string name = "معلم " + std::to_string(cid * 10 + t);
                sqlite3_bind_int(s, 1, cid * 10 + t);
                sqlite3_bind_text(s, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(s, 3, cid);
                check(sqlite3_step(s), db);
                sqlite3_reset(s);
            }
    sqlite3_finalize(s);

    const int students = kStudents * scale;
    sqlite3_stmt* st = nullptr;
    sqlite3_stmt* sel = nullptr;
    sqlite3_stmt* no = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, jabfader, "
                             "telfader, telhome, adres, Bid, vdate) VALUES (?, 'نام', 'نام خانوادگي', 'پدر', "
                             "'1390/01/01', '0012345678', 'شغل', '0911', '021', 'تهران', ?, '1402')",
                             -1, &st, nullptr),
          db);
    check(sqlite3_prepare_v2(db, "INSERT INTO Tbl_select (Sid, Cid, Tid) VALUES (?, ?, ?)", -1, &sel, nullptr), db);
    check(sqlite3_prepare_v2(db, "INSERT INTO Tbl_no (Sid, Cid, No) VALUES (?, ?, ?)", -1, &no, nullptr), db);
    for (int sid = 1; sid <= students; ++sid) {
        const int level = sid % kLevels + 1;
        sqlite3_bind_int(st, 1, sid);
        sqlite3_bind_int(st, 2, level);
        check(sqlite3_step(st), db);
        sqlite3_reset(st);
        for (int k = 0; k < kSelectionsPerStudent; ++k) {
            const int cid = level * 100 + k;
            sqlite3_bind_int(sel, 1, sid);
            sqlite3_bind_int(sel, 2, cid);
            sqlite3_bind_int(sel, 3, cid * 10 + 1 + sid % 2);
            check(sqlite3_step(sel), db);
            sqlite3_reset(sel);
        }
        for (int k = 0; k < kGradesPerStudent; ++k) {
            sqlite3_bind_int(no, 1, sid);
            sqlite3_bind_int(no, 2, level * 100 + k);
            sqlite3_bind_double(no, 3, (sid * 7 + k * 3) % 21);
            check(sqlite3_step(no), db);
            sqlite3_reset(no);
        }
    }
    sqlite3_finalize(st);
    sqlite3_finalize(sel);
    sqlite3_finalize(no);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr), db);
}

// One database per scale, made once; switching reopens the shared connection on it.
std::unique_ptr<testing_support::TestDatabase> gSchools[2];
int gOpenScale = 0;

void useScale(int scale)
{
    if (gOpenScale == scale) return;
    const int slot = scale == 1 ? 0 : 1;
    data::Database::close();
    if (!gSchools[slot]) {
        gSchools[slot] = std::make_unique<testing_support::TestDatabase>();
        fillSchool(scale);
    } else {
        data::Database::setProgramFolder(gSchools[slot]->folder());
    }
    gOpenScale = scale;
}

// The student the clerk looks at: one in the middle of the table.
qint64 studentOf(int scale) { return kStudents * scale / 2 + 1; }
qint64 levelOf(qint64 sid) { return sid % kLevels + 1; }
qint64 courseOf(qint64 sid) { return levelOf(sid) * 100 + 3; }

QVariantList keysOf(const List& list, int scale)
{
    const qint64 sid = studentOf(scale);
    if (list.byLevel) return {levelOf(sid)};
    if (list.byCourse) return {sid, courseOf(sid)};
    return {sid};
}

// CPU seconds of this thread: the machine may be busy with other work, and wall time would
// count that work too.
double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Mean seconds per run of the last measurement of each benchmark, for the summary.
QMap<QString, double>& results()
{
    static QMap<QString, double> r;
    return r;
}
QString key(const char* side, const List& list, int scale)
{
    return QStringLiteral("%1/%2/%3").arg(side, list.name).arg(scale);
}

// The statement both sides run: the list's own SQL, narrowed to the columns its grid shows
// (what GridSource runs for a bound grid), so that both read the same cells.
QByteArray statementOf(const List& list)
{
    if (list.gridFields.isEmpty()) return QByteArray(list.sql);
    return "SELECT " + list.gridFields.join(',').toLatin1() + " FROM (" + QByteArray(list.sql) + ") AS source";
}

// Every row and column of the statement, each value read as the engine has it, the quickest
// way: one call for the value, whose accessors need no lock.
int runRaw(sqlite3* db, const QByteArray& sql, const QVariantList& keys)
{
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr), db);
    for (int i = 0; i < keys.size(); ++i) sqlite3_bind_int64(statement, i + 1, keys[i].toLongLong());
    int rows = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            sqlite3_value* v = sqlite3_column_value(statement, i);
            switch (sqlite3_value_type(v)) {
            case SQLITE_TEXT:
                benchmark::DoNotOptimize(sqlite3_value_text(v));
                benchmark::DoNotOptimize(sqlite3_value_bytes(v));
                break;
            case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_value_int64(v)); break;
            default: benchmark::DoNotOptimize(sqlite3_value_double(v)); break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
}

// Each iteration runs the list once straight through the engine and once through
// GridSource, timing each side on its own, so that both meet the same state of a busy
// machine.
void BM_Pair(benchmark::State& state, int index, int scale)
{
    useScale(scale);
    const List& list = lists()[index];
    const QVariantList keys = keysOf(list, scale);
    sqlite3* db = data::Database::handle();
    data::GridSource source;
    if (!list.gridFields.isEmpty()) source.requireFields(list.gridFields);
    const QString sql = QString::fromLatin1(list.sql);
    const QByteArray rawSql = statementOf(list);
    double rawTime = 0, gridTime = 0;
    int rows = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        rows = runRaw(db, rawSql, keys);
        const double t1 = threadSeconds();
        source.setRecordSource(sql, keys);
        source.refresh();
        benchmark::DoNotOptimize(source.recordCount());
        const double t2 = threadSeconds();
        rawTime += t1 - t0;
        gridTime += t2 - t1;
    }
    const double n = double(state.iterations());
    results()[key("raw", list, scale)] = rawTime / n;
    results()[key("grid", list, scale)] = gridTime / n;
    state.counters["raw_us"] = rawTime / n * 1e6;
    state.counters["grid_us"] = gridTime / n * 1e6;
    state.counters["grid_over_raw"] = gridTime / rawTime;
    state.counters["rows"] = rows;
    if (source.recordCount() != rows) state.SkipWithError("the grid and the engine disagree on the rows");
}

void printSummary()
{
    std::printf("\n%-10s %12s %12s %8s %12s %12s %8s %9s %9s\n", "list", "raw@1 us", "grid@1 us", "ratio", "raw@10 us",
                "grid@10 us", "ratio", "growth", "raw grow");
    for (const List& list : lists()) {
        const double r1 = results().value(key("raw", list, 1)) * 1e6;
        const double g1 = results().value(key("grid", list, 1)) * 1e6;
        const double r10 = results().value(key("raw", list, 10)) * 1e6;
        const double g10 = results().value(key("grid", list, 10)) * 1e6;
        std::printf("%-10s %12.2f %12.2f %8.2f %12.2f %12.2f %8.2f %9.2f %9.2f\n", list.name, r1, g1, g1 / r1, r10, g10,
                    g10 / r10, g10 / g1, r10 / r1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    for (const int scale : {1, 10})
        for (int i = 0; i < lists().size(); ++i) {
            const QString name = QStringLiteral("%1/%2").arg(lists()[i].name).arg(scale);
            benchmark::RegisterBenchmark(("BM_Pair/" + name).toStdString().c_str(), BM_Pair, i, scale)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(1.0);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    data::Database::close();
    gSchools[1].reset();
    gSchools[0].reset();
    return 0;
}
