// Memory of bringing a class list in: the peak a process rises to above itself at rest while
// it reads and checks (nothing is stored) a sheet of 100,000 students (CSV and xlsx), and
// while it refuses a zip bomb, stated or lying. Each case runs in a child process of its own;
// the counters are MB (the target: at most 200).
#include "screens/students/sheet_reader.h"
#include "screens/students/student_import.h"
#include "tests/support/test_database.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Made by the first run of BM_ImportMemory and deleted in main; deleting the QTemporaryDir also
// removes the fixture files in it.
QTemporaryDir* g_dir = nullptr;

// On Linux ru_maxrss is a high-water mark in KB: it does not fall when memory is freed, so a rise
// is the difference of two calls.
long peakKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void writeCsv(const QString& path, int rows)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::exit(1);
    f.write("کد دانش آموز,نام,نام خانوادگي,نام پدر,کد ملي,تاريخ تولد,سال ورودي,پايه تحصيلي,تلفن منزل,آدرس\n");
    // Row 7 gets code 7, national code 0000000007 (two fixed zeros and eight padded digits) and
    // grade 7 % 12 + 1 = 8, so grades stay within 1 to 12.
    for (int i = 1; i <= rows; ++i)
        f.write(QStringLiteral("%1,علي,محمدي,رضا,00%2,1390/01/01,1402,%3,021-1234,تهران خيابان آزادي\n")
                    .arg(i)
                    .arg(i, 8, 10, QLatin1Char('0'))
                    .arg(i % 12 + 1)
                    .toUtf8());
}

void writeXlsx(const QString& path, int rows)
{
    lxw_workbook_options options {};
    // Each row is flushed to disk once a later one begins, so rows must be written in ascending
    // order.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    const char* headings[] = {"کد دانش آموز", "نام",       "نام خانوادگي", "نام پدر",   "کد ملي",
                              "تاريخ تولد",   "سال ورودي", "پايه تحصيلي",  "تلفن منزل", "آدرس"};
    for (int c = 0; c < 10; ++c) worksheet_write_string(sheet, 0, lxw_col_t(c), headings[c], nullptr);
    for (int i = 1; i <= rows; ++i) {
        worksheet_write_number(sheet, lxw_row_t(i), 0, i, nullptr);
        for (int c = 1; c < 10; ++c) worksheet_write_string(sheet, lxw_row_t(i), lxw_col_t(c), "علي رضا", nullptr);
        // Replaces the text the loop above put in column 7; this works because the current row is
        // still held in memory.
        worksheet_write_number(sheet, lxw_row_t(i), 7, i % 12 + 1, nullptr);
    }
    workbook_close(book);
}

// A zip holding xl/workbook.xml and a sheet part of `inflated` zero bytes; `stated` is the size
// its directory gives for the sheet part.
void writeBomb(const QString& path, qint64 inflated, quint32 stated)
{
    QByteArray packed;
    z_stream z {};
    // Negative window bits give a raw deflate stream without the zlib header, which is the form
    // zip method 8 holds.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray zeros(1 << 20, '\0');
    char out[1 << 16];
    // One block of zeros is fed again and again, so 1 GiB of content never sits in memory here.
    for (qint64 left = inflated; left > 0 || z.avail_in;) {
        if (z.avail_in == 0 && left > 0) {
            z.next_in = reinterpret_cast<Bytef*>(zeros.data());
            z.avail_in = uInt(std::min<qint64>(left, zeros.size()));
            left -= z.avail_in;
        }
        // A full output buffer means deflate may have more to give; spare room means this input is
        // used up. As left is lowered before this, the last block already goes in with Z_FINISH,
        // which closes the stream.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, left > 0 ? Z_NO_FLUSH : Z_FINISH);
            packed.append(out, int(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    QByteArray zip, dir;
    auto le16 = [](QByteArray& b, quint32 v) {
        char c[2];
        qToLittleEndian<quint16>(quint16(v), c);
        b.append(c, 2);
    };
    auto le32 = [](QByteArray& b, quint32 v) {
        char c[4];
        qToLittleEndian<quint32>(v, c);
        b.append(c, 4);
    };
    // Method 0 is stored, so the workbook's size is its own 11 bytes; method 8 is deflated, and
    // its size is whatever the caller states.
    const struct {
        QByteArray name, data;
        quint16 method;
        quint32 size;
    } parts[] = {{"xl/workbook.xml", "<workbook/>", 0, 11}, {"xl/worksheets/sheet1.xml", packed, 8, stated}};
    for (const auto& p : parts) {
        const quint32 at = quint32(zip.size());
        // A local header and a directory entry share most fields in the same order, so one pass
        // writes both; the branches on dir add what only the directory has, ending with the offset
        // of the local header.
        for (QByteArray* b : {&zip, &dir}) {
            le32(*b, b == &zip ? 0x04034b50u : 0x02014b50u);
            if (b == &dir) le16(*b, 20);
            le16(*b, 20);
            le16(*b, 0);
            le16(*b, p.method);
            le32(*b, 0);
            le32(*b, 0);
            le32(*b, quint32(p.data.size()));
            le32(*b, p.size);
            le16(*b, quint32(p.name.size()));
            le16(*b, 0);
            if (b == &dir) {
                le16(*b, 0);
                le16(*b, 0);
                le16(*b, 0);
                le32(*b, 0);
                le32(*b, at);
            }
            *b += p.name;
        }
        zip += p.data;
    }
    // Taken before the directory is appended, since the end record must give where it starts.
    const quint32 dirAt = quint32(zip.size());
    zip += dir;
    le32(zip, 0x06054b50u);
    le16(zip, 0);
    le16(zip, 0);
    // The entry counts, on this disk and in total; they must match the number of parts above.
    le16(zip, 2);
    le16(zip, 2);
    le32(zip, quint32(dir.size()));
    le32(zip, dirAt);
    le16(zip, 0);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::exit(1);
    f.write(zip);
}

// Reads and checks the file in a child process; its rise in MB, and whether it was refused.
double riseInChild(const QString& path, bool* refused)
{
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    // A new process for each file, because a peak left by one case would hide a smaller one after
    // it.
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        testing_support::TestDatabase db;
        students::import::check(students::sheet::Sheet {});  // the records opened: the program at rest
        // Measured once the database is open and check has run on an empty sheet, so their cost is
        // not charged to the file.
        const long idle = peakKb();
        const students::sheet::Sheet s = students::sheet::readSheet(path);
        if (s.error == students::sheet::SheetError::None) students::import::check(s);
        const long rise[2] = {peakKb() - idle, long(s.error != students::sheet::SheetError::None)};
        if (write(fds[1], rise, sizeof rise) != sizeof rise) _exit(1);
        // Leaves at once, so the child neither goes on with the benchmark loop nor flushes output
        // buffers copied from the parent.
        _exit(0);
    }
    ::close(fds[1]);
    long rise[2] = {0, 0};
    // The parent has closed its own write end, so a child that dies early gives a short read here
    // instead of a wait without end.
    if (read(fds[0], rise, sizeof rise) != sizeof rise) std::exit(1);
    ::close(fds[0]);
    waitpid(pid, nullptr, 0);
    *refused = rise[1] != 0;
    return rise[0] / 1024.0;
}

void BM_ImportMemory(benchmark::State& state)
{
    if (!g_dir) {
        g_dir = new QTemporaryDir;
        writeCsv(g_dir->filePath("class.csv"), students::sheet::kMaxRows);
        writeXlsx(g_dir->filePath("class.xlsx"), students::sheet::kMaxRows);
        // Holds 64 MiB but states 4294967280 bytes, 16 short of 4 GiB.
        writeBomb(g_dir->filePath("stated.xlsx"), qint64(64) << 20, 0xfffffff0u);
        // Holds 1 GiB but states 1024 bytes, so the excess shows only while inflating.
        writeBomb(g_dir->filePath("lying.xlsx"), qint64(1) << 30, 1024);
    }
    double csv = 0, xlsx = 0, stated = 0, lying = 0;
    bool refused[4] = {};
    for (auto _ : state) {
        csv = riseInChild(g_dir->filePath("class.csv"), &refused[0]);
        xlsx = riseInChild(g_dir->filePath("class.xlsx"), &refused[1]);
        stated = riseInChild(g_dir->filePath("stated.xlsx"), &refused[2]);
        lying = riseInChild(g_dir->filePath("lying.xlsx"), &refused[3]);
    }
    // Refused means that readSheet gave an error; what check finds in the rows does not count
    // here.
    if (refused[0] || refused[1] || !refused[2] || !refused[3]) state.SkipWithError("a file was taken wrongly");
    state.counters["csv_100k_MB"] = csv;
    state.counters["xlsx_100k_MB"] = xlsx;
    state.counters["bomb_stated_MB"] = stated;
    state.counters["bomb_lying_MB"] = lying;
}

}  // namespace

BENCHMARK(BM_ImportMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Still null when a filter left the benchmark out, which delete accepts.
    delete g_dir;
    return 0;
}
