// Record access over 10,000 students: a look-up by key through RecordCursor and a list
// refresh through GridSource, each beside the same statement run straight through the
// sqlite3 C API on the same connection in the same run.
#include "data_access/database.h"
#include "data_access/grid_source.h"
#include "data_access/record_cursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>

namespace {

constexpr int kStudents = 10000;
const char* const kListColumns = "Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres";
const char* const kAllColumns =
    "Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres, Bid, vdate, Picture";

QTemporaryDir* g_dir = nullptr;

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        fprintf(stderr, "%s: %s\n", sql, err);
        std::abort();
    }
}

void setUp()
{
    if (g_dir) return;
    g_dir = new QTemporaryDir;
    QDir(g_dir->path()).mkpath("data");
    QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), g_dir->filePath("data/DataBase.mdb"));
    QFile::setPermissions(g_dir->filePath("data/DataBase.mdb"), QFile::ReadOwner | QFile::WriteOwner);
    data::Database::setProgramFolder(g_dir->path());
    sqlite3* db = data::Database::handle();
    exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, jabfader, telfader, "
                       "telhome, adres, Bid, vdate) VALUES (?, 'علی', 'محمدی', 'رضا', '1390/01/01', '0012345678', "
                       "'کارمند', '09120000000', '02100000000', 'تهران، خیابان آزادی', ?, '1402')",
                       -1, &ins, nullptr);
    for (int i = 1; i <= kStudents; ++i) {
        sqlite3_bind_int(ins, 1, i * 3);
        sqlite3_bind_int(ins, 2, i % 12 + 1);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(db, "COMMIT");
}

int randomSid(std::mt19937& rng)
{
    return (int(rng() % kStudents) + 1) * 3;
}

void BM_FindFirst_RecordCursor(benchmark::State& state)
{
    setUp();
    data::RecordCursor students("Tbl_student");
    std::mt19937 rng(1);
    for (auto _ : state) {
        const bool found = students.findFirst({{"Sid", QString::number(randomSid(rng))}});
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(students.field("lname"));
    }
}

void BM_FindFirst_RawSqlite(benchmark::State& state)
{
    setUp();
    sqlite3* db = data::Database::handle();
    const QByteArray sql = QByteArray("SELECT rowid, ") + kAllColumns
        + " FROM \"Tbl_student\" WHERE \"Sid\" = ? ORDER BY rowid LIMIT 1";
    std::mt19937 rng(1);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, randomSid(rng));
        if (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c) benchmark::DoNotOptimize(sqlite3_column_value(st, c));
        benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
        sqlite3_finalize(st);
    }
}

void BM_GridRefresh_GridSource(benchmark::State& state)
{
    setUp();
    data::GridSource list;
    list.setRecordSource("Tbl_student");
    list.requireFields(QString::fromLatin1(kListColumns).split(", "));
    for (auto _ : state) {
        list.refresh();
        benchmark::DoNotOptimize(list.recordCount());
    }
    state.counters["rows"] = list.recordCount();
}

void BM_GridRefresh_RawSqlite(benchmark::State& state)
{
    setUp();
    sqlite3* db = data::Database::handle();
    const QByteArray sql = QByteArray("SELECT ") + kListColumns + " FROM \"Tbl_student\"";
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 10; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++rows;
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(rows);
    }
}

} // namespace

BENCHMARK(BM_FindFirst_RecordCursor);
BENCHMARK(BM_FindFirst_RawSqlite);
BENCHMARK(BM_GridRefresh_GridSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridRefresh_RawSqlite)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    data::Database::close();
    delete g_dir;
    return 0;
}
