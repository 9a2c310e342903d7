// The student archive's list over a school of 10,000 students, once with a 200 KB photo
// for every student and once with no photos at all, side by side in one run.
//
//   BM_ArchiveList/photos:0   opening Frm_Archiv (list query, grid filled, window shown)
//   BM_ArchiveList/photos:1   the same over the database where every student has a photo
//   BM_ArchiveListCold/photos:N  the same openings with a cold file cache: before each
//                             sample (untimed) the connection is closed, the file is synced
//                             with fsync and its pages are dropped from the system's cache
//                             with posix_fadvise(POSIX_FADV_DONTNEED); mincore over a mapping
//                             of the file checks what stayed resident (the "resident" counter,
//                             in per cent of the file's pages). The timed opening then reads
//                             the file from the disk, as the first opening after a restart
//                             does. A virtual machine's host may still hold the pages in its
//                             own cache; the counter says only what this system holds.
//   (VORLAN_BENCH_COMPACT=1: both schools rewritten by VACUUM before the runs; without it
//   the schools are built once and kept for later runs, see school_cache.h)
//   BM_PickLargePhoto         a row pick whose photo is a 4000 x 3000 JPEG (decoded scaled)
//
// After the runs a table gives the time ratio photos/no photos (goal: under 2), the cold
// opening over the warm one (medians of five repetitions each; goal: at most 2 with photos,
// at 100,000 students), and the peak memory (VmHWM) of a fresh process that opens the
// archive once over each database and picks one row (goal: the photo run grows the peak by
// less than 50 MB). The memory runs
// are child processes of this program (`bench_archive_list --measure <folder>`), so that
// building the databases here does not count.
#include "data_access/database.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"
#include "forms/form.h"
#include "screens/students/register.h"
#include "screens/students/student_archive.h"
#include "bench/students/school_cache.h"
#include "bench/students/student_school.h"
#include "tests/support/test_database.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// VORLAN_BENCH_STUDENTS and VORLAN_BENCH_PHOTO_KB set another school (100,000 students with
// 20 KB photos: the large school's cold opening).
const int kStudents = qEnvironmentVariableIntValue("VORLAN_BENCH_STUDENTS") > 0
    ? qEnvironmentVariableIntValue("VORLAN_BENCH_STUDENTS")
    : 10000;
const int kPhotoBytes =
    (qEnvironmentVariableIntValue("VORLAN_BENCH_PHOTO_KB") > 0 ? qEnvironmentVariableIntValue("VORLAN_BENCH_PHOTO_KB")
                                                               : 200)
    * 1024;

// A JPEG of noise, padded with a comment segment to exactly kPhotoBytes.
QByteArray photoOf200KB()
{
    QImage image(320, 400, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, rng.generate() | 0xFF000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    if (bytes.size() > kPhotoBytes) bytes.truncate(kPhotoBytes);
    while (bytes.size() < kPhotoBytes) bytes.append(char(0));  // after the end-of-image marker
    return bytes;
}

QByteArray largeJpeg()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = 0xFF000000u | ((x / 16) << 16) | ((y / 12) << 8) | (x ^ y);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// The version of the schools' making, for the cache of built schools.
constexpr int kGenerator = 1;

struct Schools {
    QTemporaryDir dir;
    QString withPhotos;
    QString withoutPhotos;
};
Schools* g_schools = nullptr;

void useSchool(const QString& folder)
{
    forms::unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    data::Database::close();
    data::Database::setProgramFolder(folder);
}

Frm_Archiv* openArchive()
{
    auto* w = qobject_cast<Frm_Archiv*>(forms::show(QStringLiteral("Frm_Archiv")));
    QCoreApplication::processEvents();
    return w;
}

void closeArchive()
{
    forms::unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// photos (0/1) -> wall and processor seconds over every timed opening, and their number.
struct Totals {
    double wall = 0;
    double cpu = 0;
    long openings = 0;
};
std::map<int, Totals> g_totals;
// photos (0/1) -> mean wall seconds of each repetition of the warm opening.
std::map<int, std::vector<double>> g_warm;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double processorSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_ArchiveList(benchmark::State& state)
{
    const bool photos = state.range(0) != 0;
    useSchool(photos ? g_schools->withPhotos : g_schools->withoutPhotos);
    openArchive();  // warms the engine's and the system's caches
    closeArchive();
    Totals& totals = g_totals[photos ? 1 : 0];
    double wall = 0;
    long openings = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processorSeconds();
        Frm_Archiv* w = openArchive();
        const double cpuEnd = processorSeconds();
        const auto end = std::chrono::steady_clock::now();
        rows = w->DataGrid1->rowCount();
        totals.wall += std::chrono::duration<double>(end - start).count();
        wall += std::chrono::duration<double>(end - start).count();
        ++openings;
        totals.cpu += cpuEnd - cpuStart;
        ++totals.openings;
        state.PauseTiming();
        closeArchive();
        state.ResumeTiming();
    }
    if (rows != kStudents) state.SkipWithError("the list does not hold every student");
    state.counters["rows"] = rows;
    g_warm[photos ? 1 : 0].push_back(wall / double(std::max(openings, 1L)));
}

// photos (0/1) -> mean wall seconds of a cold opening.
std::map<int, std::vector<double>> g_cold;

void BM_ArchiveListCold(benchmark::State& state)
{
    const bool photos = state.range(0) != 0;
    const QString folder = photos ? g_schools->withPhotos : g_schools->withoutPhotos;
    const QString path = QDir(folder).filePath(QStringLiteral("data/DataBase.mdb"));
    useSchool(folder);
    double total = 0, resident = 0;
    long n = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        closeArchive();
        data::Database::close();
        resident += student_school::dropFromCache(path);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        Frm_Archiv* w = openArchive();
        const auto end = std::chrono::steady_clock::now();
        total += std::chrono::duration<double>(end - start).count();
        ++n;
        rows = w->DataGrid1->rowCount();
    }
    closeArchive();
    if (rows != kStudents) state.SkipWithError("the list does not hold every student");
    g_cold[photos ? 1 : 0].push_back(total / double(n));
    state.counters["rows"] = rows;
    state.counters["resident"] = resident / double(n);
}
BENCHMARK(BM_ArchiveListCold)
    ->ArgName("photos")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5);

// Five runs of ten openings each, after a first opening that is not timed.
BENCHMARK(BM_ArchiveList)
    ->ArgName("photos")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5);

void BM_PickLargePhoto(benchmark::State& state)
{
    useSchool(g_schools->withoutPhotos);
    Frm_Archiv* w = openArchive();
    for (auto _ : state) {
        w->DataGrid1->pickRow(0);  // student 1: a 4000 x 3000 JPEG
        benchmark::DoNotOptimize(w->Image1->pixmap().cacheKey());
    }
    if (!w->Image1->isVisible() || w->Image1->pixmap().isNull()) state.SkipWithError("no photo shown");
    closeArchive();
}
BENCHMARK(BM_PickLargePhoto)->Unit(benchmark::kMillisecond);

long peakKilobytes() { return student_school::statusKilobytes("VmHWM:"); }

// One fresh process: open the archive over the given school, pick one row, report the peaks.
int measure(int argc, char** argv, const char* folder)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::setupApplication(app);
    registerStudentWindows();
    data::Database::setProgramFolder(QString::fromLocal8Bit(folder));
    const long before = peakKilobytes();
    Frm_Archiv* w = openArchive();
    w->DataGrid1->pickRow(1);
    QCoreApplication::processEvents();
    const long after = peakKilobytes();
    std::printf("%ld %ld %d\n", before, after, w->DataGrid1->rowCount());
    return 0;
}

struct Peak {
    long before = -1;
    long after = -1;
    int rows = -1;
};

Peak measureInChild(const QString& folder)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure"), folder});
    child.waitForFinished(-1);
    Peak p;
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() == 3) {
        p.before = parts[0].toLong();
        p.after = parts[1].toLong();
        p.rows = parts[2].toInt();
    }
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) return measure(argc, argv, argv[2]);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::setupApplication(app);
    registerStudentWindows();

    Schools schools;
    {
        testing_support::TestDatabase pristine;  // a copy of the installed database
        schools.withPhotos = schools.dir.filePath(QStringLiteral("photos"));
        schools.withoutPhotos = schools.dir.filePath(QStringLiteral("plain"));
        std::fprintf(stderr, "building two schools of %d students...\n", kStudents);
        // Student 1 holds a large camera photo in both schools, for the row-pick benchmark.
        const QByteArray large = largeJpeg();
        const QByteArray photo = photoOf200KB();
        auto makePlain = [&](const QString& folder) {
            student_school::makeSchool(folder, pristine.path(), kStudents,
                                       [&](int sid) { return sid == 1 ? large : QByteArray(); });
        };
        auto makePhotos = [&](const QString& folder) {
            student_school::makeSchool(folder, pristine.path(), kStudents,
                                       [&](int sid) { return sid == 1 ? large : photo; });
        };
        if (qEnvironmentVariableIntValue("VORLAN_BENCH_COMPACT") == 1) {
            makePlain(schools.withoutPhotos);
            makePhotos(schools.withPhotos);
        } else {
            // Nothing here writes to them: built once, kept for later runs (school_cache.h).
            schools.withoutPhotos = school_cache::cachedSchool(QStringLiteral("archive-plain"), kStudents, kGenerator,
                                                               pristine.path(), makePlain);
            schools.withPhotos = school_cache::cachedSchool(QStringLiteral("archive-photos%1k").arg(kPhotoBytes / 1024),
                                                            kStudents, kGenerator, pristine.path(), makePhotos);
        }
        // VORLAN_BENCH_COMPACT=1: each school rewritten whole (VACUUM), as a file that an
        // upgrade or a restore from records built: the list's index pages lie together
        // instead of one by one between the photos' pages of students registered in turn.
        if (qEnvironmentVariableIntValue("VORLAN_BENCH_COMPACT") == 1) {
            for (const QString& folder : {schools.withoutPhotos, schools.withPhotos}) {
                sqlite3* db = nullptr;
                const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("data/DataBase.mdb")));
                student_school::check(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
                student_school::check(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), db);
                sqlite3_close(db);
            }
        }
    }
    g_schools = &schools;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    closeArchive();
    data::Database::close();

    if (g_totals[0].openings > 0 && g_totals[1].openings > 0) {
        const Totals& plain = g_totals[0];
        const Totals& photos = g_totals[1];
        const double wall0 = plain.wall / plain.openings, wall1 = photos.wall / photos.openings;
        const double cpu0 = plain.cpu / plain.openings, cpu1 = photos.cpu / photos.openings;
        std::printf("\nopening the archive over %d students (mean of every run):\n", kStudents);
        std::printf("  wall time       %6.1f ms without photos, %6.1f ms with photos, ratio %.2f (goal < 2) %s\n",
                    wall0 * 1e3, wall1 * 1e3, wall1 / wall0, wall1 / wall0 < 2 ? "ok" : "MISSED");
        std::printf("  processor time  %6.1f ms without photos, %6.1f ms with photos, ratio %.2f (goal < 2) %s\n",
                    cpu0 * 1e3, cpu1 * 1e3, cpu1 / cpu0, cpu1 / cpu0 < 2 ? "ok" : "MISSED");
    }
    if (!g_cold[0].empty() && !g_cold[1].empty() && !g_warm[0].empty() && !g_warm[1].empty()) {
        const double cold0 = median(g_cold[0]), cold1 = median(g_cold[1]);
        const double warm0 = median(g_warm[0]), warm1 = median(g_warm[1]);
        std::printf("  cold file cache %6.1f ms without photos, %6.1f ms with photos, ratio %.2f (medians of %zu "
                    "repetitions)\n",
                    cold0 * 1e3, cold1 * 1e3, cold1 / cold0, g_cold[1].size());
        std::printf(
            "  cold / warm (medians of %zu and %zu repetitions): %.2f without photos, %.2f with (goal <= 2) %s\n",
            g_cold[1].size(), g_warm[1].size(), cold0 / warm0, cold1 / warm1, cold1 / warm1 <= 2 ? "ok" : "MISSED");
    }
    const Peak plain = measureInChild(schools.withoutPhotos);
    const Peak photos = measureInChild(schools.withPhotos);
    const QFileInfo big(QDir(schools.withPhotos).filePath(QStringLiteral("data/DataBase.mdb")));
    std::printf("database with photos: %.0f MB\n", big.size() / 1048576.0);
    std::printf("peak memory (VmHWM) after opening the archive and one pick: %.1f MB without photos, %.1f MB with "
                "photos (rows %d / %d)\n",
                plain.after / 1024.0, photos.after / 1024.0, plain.rows, photos.rows);
    const double growth = (photos.after - plain.after) / 1024.0;
    std::printf("peak growth over the photo-less run: %.1f MB (goal < 50) %s\n", growth,
                plain.after > 0 && photos.after > 0 && growth < 50 ? "ok" : "MISSED");
    benchmark::Shutdown();
    return 0;
}
