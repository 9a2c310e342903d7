// The old program's Jet file beside a backup of another schema holding the same records: a
// school of 10,000 students with 200 KB photos (VORLAN_BENCH_STUDENTS sets another count),
// restored from each in the same run, one after the other in every round.
//
//   BM_JetBesideOtherSchema   jet_s: the restore of the Jet 4 file (its reader in a process
//                             of its own, the rows into the records step); other_s: the
//                             restore of the SQLite file of another schema (the same records
//                             step); jet_x_other: the median of the rounds' ratios (the
//                             target: at most 2).
#include "data_access/backup/backup.h"
#include "data_access/backup/jet_rows.h"
#include "data_access/history.h"
#include "data_access/database.h"
#include "tests/support/jet_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace testsupport::jet;

constexpr int kPhotoBytes = 200 * 1024;

QTemporaryDir* g_dir = nullptr;
QString g_jet, g_other;

// Reads the environment afresh on each call, and the loops of setUp call it per row, so the
// variable must stay unchanged while the files are written. Unset or not a number gives 10000; "0"
// or a negative number parses and is raised to 1.
int students()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VORLAN_BENCH_STUDENTS", &ok);
    return ok ? std::max(1, n) : 10000;
}

void die(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err);
        std::exit(1);
    }
}

// Takes the generator by reference, so each call moves it on by 25,600 draws (204,800 bytes / 8)
// and the next photo differs. Two generators with the same seed yield the same photos in the same
// order. The size must stay a multiple of 8, or the last bytes would be left uninitialized.
QByteArray photo(std::mt19937_64& random)
{
    QByteArray bytes(kPhotoBytes, Qt::Uninitialized);
    auto* words = reinterpret_cast<std::uint64_t*>(bytes.data());
    for (int i = 0; i < kPhotoBytes / 8; ++i) words[i] = random();
    // Written over the random bytes after the draws, so the generator's sequence does not depend
    // on them.
    bytes[0] = char(0xff);
    bytes[1] = char(0xd8);
    bytes[2] = char(0xff);
    return bytes;
}

// Builds both source files once per process; later calls return at the first test. Any failure
// ends the process, so a benchmark never runs on half-made files.
void setUp()
{
    if (g_dir) return;
    g_dir = new QTemporaryDir;
    QDir(g_dir->path()).mkpath("data");
    const QString live = g_dir->filePath("data/DataBase.mdb");
    if (!QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), live)) die("no pristine database");
    // QFile::copy carries the source's permissions over, so a read-only original would give a copy
    // that cannot be written.
    QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
    data::Database::setProgramFolder(g_dir->path());
    data::jet::setReaderProgram(QStringLiteral(JET_READER));

    // The backup of another schema: the program's, with a column of its own.
    g_other = g_dir->filePath("other.mdb");
    if (!QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), g_other)) die("no pristine database");
    QFile::setPermissions(g_other, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(g_other).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("cannot open the other file");
    data::history::installFunctions(db, false);  // the school as a fixture, not a clerk's changes
    exec(db, "ALTER TABLE Tbl_student ADD COLUMN note TEXT");
    // One transaction for all the rows; otherwise SQLite would commit, and sync, after every
    // insert.
    exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, Bid, vdate, Picture) "
                       "VALUES (?, 'علی', 'محمدی', 'رضا', '1390/01/01', '0012345678', ?, '1402', ?)",
                       -1, &ins, nullptr);
    // The same seed as for the Jet file's photos below. Student i gets identical bytes in both
    // files only while each row draws exactly one photo, in ascending order.
    std::mt19937_64 random(42);
    for (int i = 1; i <= students(); ++i) {
        const QByteArray p = photo(random);
        sqlite3_bind_int(ins, 1, i);
        // Stays within 1 to 12: student 1 gets 2, student 11 gets 12, student 12 gets 1. The Jet
        // rows use the same formula.
        sqlite3_bind_int(ins, 2, i % 12 + 1);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the binding outlasts p, which is
        // destroyed at the end of each pass.
        sqlite3_bind_blob(ins, 3, p.constData(), kPhotoBytes, SQLITE_TRANSIENT);
        if (sqlite3_step(ins) != SQLITE_DONE) die("insert failed");
        sqlite3_reset(ins);
    }
    // Must come before sqlite3_close, which refuses to close a connection that still has an open
    // statement.
    sqlite3_finalize(ins);
    exec(db, "INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (1, 'ریاضی', 1, 3)");
    exec(db, "INSERT INTO Tbl_no SELECT Sid, 1, 15 FROM Tbl_student");
    exec(db, "COMMIT");
    sqlite3_close(db);

    // The same records in the old program's Jet 4 file.
    g_jet = g_dir->filePath("old.mdb");
    Writer w(g_jet, Version::Jet4);
    QList<QVariantList> levels;
    for (int b = 1; b <= 12; ++b) levels.append({qint64(b), QStringLiteral("پایه %1").arg(b)});
    w.addTable("Tbl_base", {{"Bid", Kind::Long}, {"basename", Kind::Text, 50}}, levels);
    w.addTable("Tbl_lessen",
               {{"Cid", Kind::Long}, {"booknam", Kind::Text, 50}, {"Bid", Kind::Long}, {"vahed", Kind::Int}},
               QList<QVariantList> {{qint64(1), QStringLiteral("ریاضی"), qint64(1), qint64(3)}});
    w.addTable("Tbl_techer",
               {{"Tid", Kind::Long},
                {"name", Kind::Text},
                {"madrak", Kind::Text},
                {"tel", Kind::Text},
                {"cid", Kind::Long},
                {"addres", Kind::Memo}},
               QList<QVariantList> {});
    QList<Column> columns = {{"Sid", Kind::Long}};
    for (const char* c : {"lname", "fname", "fader", "brithdate", "code", "jabfader", "telfader", "telhome"})
        columns.append({QString::fromLatin1(c), Kind::Text, 50});
    // The order here fixes the order of the values in each row below: 13 columns, 13 values, with
    // the four nulls falling on jabfader, telfader, telhome and adres.
    columns.append({{"adres", Kind::Memo}, {"Bid", Kind::Long}, {"vdate", Kind::Text, 10}, {"Picture", Kind::Ole}});
    std::mt19937_64 again(42);
    int i = 0;
    // Rows come from a callback, one per call, until it returns false, so the caller need not
    // build a list of about 2 GB of photos for 10,000 students. With 3 students, calls 1 to 3 fill
    // a row and the fourth ends the table.
    w.addTable("Tbl_student", columns, [&](QVariantList* row) {
        if (++i > students()) return false;
        const QVariant null;
        *row = {qint64(i),
                QStringLiteral("علی"),
                QStringLiteral("محمدی"),
                QStringLiteral("رضا"),
                QStringLiteral("1390/01/01"),
                QStringLiteral("0012345678"),
                null,
                null,
                null,
                null,
                qint64(i % 12 + 1),
                QStringLiteral("1402"),
                photo(again)};
        return true;
    });
    w.addTable("Tbl_select", {{"Sid", Kind::Long}, {"Cid", Kind::Long}, {"Tid", Kind::Long}}, QList<QVariantList> {});
    int g = 0;
    // One grade of 15 in course 1 for each student, matching the INSERT ... SELECT into the SQLite
    // file.
    w.addTable("Tbl_no", {{"Sid", Kind::Long}, {"Cid", Kind::Long}, {"No", Kind::Double}}, [&](QVariantList* row) {
        if (++g > students()) return false;
        *row = {qint64(g), qint64(1), 15.0};
        return true;
    });
    if (!w.finish()) die(qPrintable(w.error()));
    std::fprintf(stderr, "%d students: Jet file %.0f MB, other schema %.0f MB\n", students(),
                 QFileInfo(g_jet).size() / 1048576.0, QFileInfo(g_other).size() / 1048576.0);
}

// Sorts its own copy, so the caller's rounds keep their order. Three values give the middle one,
// an even count the upper of the two middle ones, and an empty list 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Closes the program's connection before the clock starts, so that closing is not counted. A
// failed restore ends the run instead of entering a misleading time.
double timedRestore(const QString& file)
{
    data::Database::close();
    QElapsedTimer clock;
    clock.start();
    const data::backup::BackupResult r = data::backup::restoreDatabase(file);
    if (!r) die(qPrintable(r.detail));
    return clock.nsecsElapsed() / 1e9;
}

void BM_JetBesideOtherSchema(benchmark::State& state)
{
    setUp();
    // One of each first, so that every timed restore replaces a file of the same size.
    timedRestore(g_other);
    std::vector<double> jet, other, ratio;
    for (auto _ : state) {
        other.push_back(timedRestore(g_other));
        jet.push_back(timedRestore(g_jet));
        // Pairs the two restores of one round, so a slow spell of the machine weighs on both. The
        // median of these ratios can differ from the ratio of the medians: 6/4, 8/5 and 9/3 give
        // 1.6, whereas 8/4 gives 2.
        ratio.push_back(jet.back() / other.back());
    }
    state.counters["jet_s"] = median(jet);
    state.counters["other_s"] = median(other);
    state.counters["jet_x_other"] = median(ratio);
    state.counters["students"] = students();
}

}  // namespace

BENCHMARK(BM_JetBesideOtherSchema)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The live database lies inside g_dir, so it is closed before the folder is removed. If a
    // filter skipped the benchmark, g_dir is still null and deleting it does nothing.
    data::Database::close();
    delete g_dir;
    return 0;
}
