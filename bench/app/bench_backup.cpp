// Backup, restore and undo of two schools, each beside `cp` of the same file plus an fsync
// of the copy, in the same run and under the same cache:
//
//   school:0  10,000 students with 200 KB photos (about 2 GB; VORLAN_BENCH_STUDENTS sets
//             another count): mostly photo pages, which the soundness check passes quickly;
//   school:1  1,000,000 students made of records alone (no photos, 5 course selections and
//             10 grades each, about 1 GB; VORLAN_BENCH_RECORD_STUDENTS sets another count):
//             every page is rows and index entries, which the check reads one by one.
//
// Both are built once and kept under /tmp/vorlan-bench-cache/ (bench/students/school_cache.h);
// each run works on a copy.
//
//   BM_SideBySide/school:N   one round per iteration: cp + fsync, backup, restore (check,
//                   keeping the live file, replacement), each replacing the file it wrote the
//                   round before; backup_x_cp and restore_x_cp are the median of the rounds'
//                   ratios (the targets: at most 1.5 and 3).
//   BM_PeakMemory   backup, restore and undo (restoring the kept copy), each in a process of
//                   its own; the counters are how far the peak memory rose above the process
//                   at rest, in MB (the target: at most 50).
#include "data_access/backup/backup.h"
#include "bench/students/record_school.h"
#include "bench/students/school_cache.h"
#include "data_access/database.h"
#include "data_access/history.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kPhotoBytes = 200 * 1024;

QTemporaryDir* g_dir = nullptr;

int students()
{
    // The toolkit's reader, which takes the lock its writers take.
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

constexpr int kGenerator = 1;  // raise when a school below is filled differently

int recordStudents()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VORLAN_BENCH_RECORD_STUDENTS", &ok);
    return ok ? std::max(1, n) : 1000000;
}

sqlite3* openFile(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("cannot open the database");
    return db;
}

QString newDatabase(const QString& folder)
{
    QDir(folder).mkpath("data");
    const QString live = QDir(folder).filePath("data/DataBase.mdb");
    if (!QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), live)) die("no pristine database");
    QFile::setPermissions(live, QFile::ReadOwner | QFile::WriteOwner);
    return live;
}

// Students with photos of random bytes (a JPEG does not compress either).
void makePhotoSchool(const QString& folder)
{
    sqlite3* db = openFile(newDatabase(folder));
    // The school's records as a fixture, not a clerk's changes.
    data::history::installFunctions(db, false);
    exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, Bid, vdate, Picture) "
                       "VALUES (?, 'علی', 'محمدی', 'رضا', '1390/01/01', '0012345678', ?, '1402', ?)",
                       -1, &ins, nullptr);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> photo(kPhotoBytes / 8);
    for (int i = 1; i <= students(); ++i) {
        for (auto& word : photo) word = random();
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_int(ins, 2, i % 12 + 1);
        sqlite3_bind_blob(ins, 3, photo.data(), kPhotoBytes, SQLITE_STATIC);
        if (sqlite3_step(ins) != SQLITE_DONE) die("insert failed");
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(db, "INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (1, 'ریاضی', 1, 3)");
    exec(db, "INSERT INTO Tbl_no SELECT Sid, 1, 15 FROM Tbl_student");
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The school of the benchmark (0 photos, 1 records) as the live file of a program folder of
// its own, with a first backup beside it.
struct School {
    QString folder;
    QString backup;
};
std::map<int, School> g_schoolOf;

School& school(int kind)
{
    if (!g_dir) g_dir = new QTemporaryDir;
    auto it = g_schoolOf.find(kind);
    if (it != g_schoolOf.end()) return it->second;
    const QString cached = kind == 0
        ? school_cache::cachedSchool("photos", students(), kGenerator, QStringLiteral(VORLAN_PRISTINE_DB),
                                     makePhotoSchool)
        : school_cache::cachedSchool("records", recordStudents(), record_school::kGenerator,
                                     QStringLiteral(VORLAN_PRISTINE_DB), [](const QString& folder) {
                                         QDir(folder).mkpath("data");
                                         record_school::makeRecordSchool(newDatabase(folder), recordStudents());
                                     });
    School s;
    s.folder = g_dir->filePath(QStringLiteral("school%1").arg(kind));
    school_cache::copyOf(cached, s.folder);
    s.backup = QDir(s.folder).filePath("backup.mdb");
    data::Database::close();
    data::Database::setProgramFolder(s.folder);
    if (!data::backup::backupDatabase(s.backup)) die("the first backup failed");
    std::fprintf(stderr, "database: %s, %.0f MB\n", qPrintable(cached),
                 QFileInfo(data::Database::databasePath()).size() / 1048576.0);
    return g_schoolOf[kind] = s;
}

void syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) die("fsync failed");
    ::close(fd);
}

// `cp` of the live file over the copy it made the round before, then an fsync of the copy.
double cpAndSync(const QString& target)
{
    const QByteArray from = QFile::encodeName(data::Database::databasePath());
    const QByteArray to = QFile::encodeName(target);
    char* argv[] = {const_cast<char*>("cp"), const_cast<char*>(from.constData()), const_cast<char*>(to.constData()),
                    nullptr};
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) die("cannot run cp");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("cp failed");
    syncFile(target);
    return clock.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_SideBySide(benchmark::State& state)
{
    const School& s = school(int(state.range(0)));
    data::Database::close();
    data::Database::setProgramFolder(s.folder);
    const QString g_backup = s.backup;
    const QString cpTarget = g_dir->filePath("cp.mdb");
    const QString backupTarget = g_dir->filePath("again.mdb");
    // A first copy of each, so that every timed round replaces a file as a clerk's does.
    data::Database::close();
    cpAndSync(cpTarget);
    if (!data::backup::backupDatabase(backupTarget)) die("backup failed");
    std::vector<double> cp, backup, restore, backupRatio, restoreRatio;
    for (auto _ : state) {
        data::Database::close();
        cp.push_back(cpAndSync(cpTarget));

        QElapsedTimer clock;
        clock.start();
        if (!data::backup::backupDatabase(backupTarget)) die("backup failed");
        backup.push_back(clock.nsecsElapsed() / 1e9);

        clock.restart();
        const data::backup::BackupResult restored = data::backup::restoreDatabase(g_backup);
        if (!restored) die(qPrintable(restored.detail));
        restore.push_back(clock.nsecsElapsed() / 1e9);
        backupRatio.push_back(backup.back() / cp.back());
        restoreRatio.push_back(restore.back() / cp.back());
    }
    // The median round: the machine is shared, and one slow round says nothing of the code.
    state.counters["cp_fsync_s"] = median(cp);
    state.counters["backup_s"] = median(backup);
    state.counters["restore_s"] = median(restore);
    state.counters["backup_x_cp"] = median(backupRatio);
    state.counters["restore_x_cp"] = median(restoreRatio);
    state.counters["MB"] = QFileInfo(data::Database::databasePath()).size() / 1048576.0;
    QFile::remove(cpTarget);
    QFile::remove(backupTarget);
}

// Runs one operation in a process of its own and returns how far its peak memory rose, in MB.
double peakInChild(const char* operation, const QString& file)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--child", operation, data::Database::programFolder(), file});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) die(qPrintable(child.readAllStandardError()));
    return child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
}

void BM_PeakMemory(benchmark::State& state)
{
    const School& s = school(int(state.range(0)));
    data::Database::close();
    data::Database::setProgramFolder(s.folder);
    const QString g_backup = s.backup;
    const QString target = g_dir->filePath("again.mdb");
    double backup = 0, restore = 0, undo = 0;
    for (auto _ : state) {
        backup = std::max(backup, peakInChild("backup", target));
        restore = std::max(restore, peakInChild("restore", g_backup));
        undo = std::max(undo, peakInChild("restore", data::backup::safetyCopyPath()));
    }
    state.counters["backup_MB"] = backup;
    state.counters["restore_MB"] = restore;
    state.counters["undo_MB"] = undo;
    QFile::remove(target);
}

long peakKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The child: the program at rest (its connection open), then the one operation.
int child(const QString& operation, const QString& folder, const QString& file)
{
    data::Database::setProgramFolder(folder);
    data::Database::shared();
    const long idle = peakKb();
    const data::backup::BackupResult result =
        operation == QLatin1String("backup") ? data::backup::backupDatabase(file) : data::backup::restoreDatabase(file);
    if (!result) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(operation), qPrintable(result.detail));
        return 1;
    }
    std::printf("%ld\n", peakKb() - idle);
    data::Database::close();
    return 0;
}

}  // namespace

BENCHMARK(BM_SideBySide)->ArgName("school")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PeakMemory)->ArgName("school")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--child") return child(argv[2], argv[3], argv[4]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_dir;
    return 0;
}
