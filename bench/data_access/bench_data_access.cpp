// Record access over 10,000 students: a look-up by key through RecordCursor and a list
// refresh through GridSource, each beside the same statement run straight through the
// sqlite3 C API on the same connection in the same run.
//
//   BM_FindFirst_*            look-ups among students without photos
//   BM_GridRefresh_*          the student list refreshed and shown: GridSource into the bound
//                             DataGrid, against the raw statement's rows held in a plain
//                             model of a plain QTableView; both convert numbers to text only
//                             to show them, and both paint the visible rows into an image
//   BM_FindFirstPhotos_*      look-ups among 1,000 students with a 200 KB photo each, reading
//                             the name: the raw side reads the row's columns but the photo
//                             (what the look-up is asked for); goal: cursor ≤ 1.5× raw
//   BM_FindFirstShowPhoto_*   the same look-up, then the photo read as well (the archive's
//                             row pick): the raw side reads every column, photo bytes copied
#include "data_access/database.h"
#include "data_access/grid_source.h"
#include "data_access/record_cursor.h"
#include "forms/app_setup.h"
#include "forms/data_grid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>

namespace {

// Builds two throwaway SQLite databases, then times matching pairs of benchmarks against them, one
// side through the data access classes and the other through raw sqlite3 calls. Each benchmark
// calls setUp first, which creates both databases on the first call and afterwards only switches
// the program folder, so a handle or cursor has to be taken after it. The two sides of a look-up
// pair seed their generators alike and so draw the same keys in the same order. The grid pair
// paints into canvases of equal size. main closes the database before the temporary folder is
// deleted.
constexpr int kStudents = 10000;
constexpr int kPhotoStudents = 1000;
constexpr int kPhotoBytes = 200 * 1024;
// Photo students get the keys 1000001 to 1001000, far above the plain students' highest key of
// 30000.
constexpr int kFirstPhotoSid = 1000000;
// The separator must stay exactly a comma and one space: listColumns splits this text on it to
// name the grid's columns, while the raw statements paste the text in as SQL.
const char* const kListColumns = "Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres";
// Picture stays last: with rowid selected in front as column 0, Sid is 1, lname is 2 and Picture
// is 13, the positions the raw benchmarks read by number.
const char* const kAllColumns =
    "Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres, Bid, vdate, Picture";

QTemporaryDir* g_dir = nullptr;
// Tells which of the two databases the program folder points at, so that setUp switches only when
// the other one is wanted.
bool g_photosOpen = false;

// For set-up statements that return no rows; a failure prints the statement with SQLite's message
// and aborts the run, so nothing is timed on a half-built database.
void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        fprintf(stderr, "%s: %s\n", sql, err);
        std::abort();
    }
}

QString folderOf(bool photos) { return g_dir->filePath(photos ? "photos" : "plain"); }

// Writes into whichever database the program folder currently selects, so setUp must set the
// folder before calling this.
void fill(bool photos)
{
    sqlite3* db = data::Database::handle();
    // One transaction around all the inserts spares a commit, with its disk sync, for each
    // student.
    exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    if (!photos) {
        sqlite3_prepare_v2(db,
                           "INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, jabfader, telfader, "
                           "telhome, adres, Bid, vdate) VALUES (?, 'علی', 'محمدی', 'رضا', '1390/01/01', '0012345678', "
                           "'کارمند', '09120000000', '02100000000', 'تهران، خیابان آزادی', ?, '1402')",
                           -1, &ins, nullptr);
        for (int i = 1; i <= kStudents; ++i) {
            // Keys are the multiples of 3 from 3 to 30000, leaving gaps between them; randomSid
            // has to use the same step to hit existing rows.
            sqlite3_bind_int(ins, 1, i * 3);
            // Spreads the students over Bid 1 to 12: i = 11 gives 12, and i = 12 wraps round to 1.
            sqlite3_bind_int(ins, 2, i % 12 + 1);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
    } else {
        sqlite3_prepare_v2(db,
                           "INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, jabfader, telfader, "
                           "telhome, adres, Bid, vdate, Picture) VALUES (?, 'علی', 'محمدی', 'رضا', '1390/01/01', "
                           "'0012345678', 'کارمند', '09120000000', '02100000000', 'تهران، خیابان آزادی', 3, '1402', ?)",
                           -1, &ins, nullptr);
        std::string photo(kPhotoBytes, '\0');
        // A fixed seed gives the same photo bytes on every run.
        std::mt19937 bytes(5);
        for (int i = 1; i <= kPhotoStudents; ++i) {
            for (char& c : photo) c = char(bytes());
            sqlite3_bind_int(ins, 1, kFirstPhotoSid + i);
            // SQLITE_STATIC makes SQLite read the buffer in place instead of copying it. That
            // holds because the buffer is refilled only after the row has been stepped and the
            // statement reset.
            sqlite3_bind_blob(ins, 2, photo.data(), int(photo.size()), SQLITE_STATIC);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
    }
    sqlite3_finalize(ins);
    exec(db, "COMMIT");
}

// Two schools in two program folders: 10,000 students without photos, 1,000 with.
void setUp(bool photos = false)
{
    // The databases are built once per process, inside the first benchmark's call but before its
    // timed loop.
    if (!g_dir) {
        g_dir = new QTemporaryDir;
        for (bool p : {false, true}) {
            QDir(folderOf(p)).mkpath("data");
            const QString path = folderOf(p) + "/data/DataBase.mdb";
            QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), path);
            // QFile::copy carries the source's permissions over, so a read-only pristine file
            // would otherwise give a copy that cannot be filled.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            data::Database::setProgramFolder(folderOf(p));
            fill(p);
        }
        // The loop ends on the photo folder, so that is the one open now; a first call with photos
        // false therefore goes on to switch back below.
        g_photosOpen = true;
    }
    if (g_photosOpen != photos) {
        data::Database::setProgramFolder(folderOf(photos));
        g_photosOpen = photos;
    }
}

// The remainder is 0 to 999, so the key is always one that fill inserted: 0 gives 1000001 and 999
// gives 1001000.
int randomPhotoSid(std::mt19937& rng) { return kFirstPhotoSid + int(rng() % kPhotoStudents) + 1; }

// Mirrors the keys in fill: a remainder of 0 gives 3 and 9999 gives 30000, so no look-up misses.
int randomSid(std::mt19937& rng) { return (int(rng() % kStudents) + 1) * 3; }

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
    const QByteArray sql =
        QByteArray("SELECT rowid, ") + kAllColumns + " FROM \"Tbl_student\" WHERE \"Sid\" = ? ORDER BY rowid LIMIT 1";
    std::mt19937 rng(1);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        // Prepared and finalized inside the loop, so each raw look-up pays for compiling its
        // statement as well as for running it.
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, randomSid(rng));
        if (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c) benchmark::DoNotOptimize(sqlite3_column_value(st, c));
        // Column 2 is lname, since rowid is column 0; this matches the field the cursor side
        // reads.
        benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
        sqlite3_finalize(st);
    }
}

void BM_FindFirstPhotos_RecordCursor(benchmark::State& state)
{
    setUp(true);
    data::RecordCursor students("Tbl_student");
    std::mt19937 rng(2);
    for (auto _ : state) {
        const bool found = students.findFirst({{"Sid", QString::number(randomPhotoSid(rng))}});
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(students.field("lname"));
    }
}

// What a look-up by key that reads a student's name needs: the row, without its photo.
void BM_FindFirstPhotos_RawSqlite(benchmark::State& state)
{
    setUp(true);
    sqlite3* db = data::Database::handle();
    const QByteArray sql = QByteArray("SELECT rowid, ") + kListColumns
        + ", Bid, vdate FROM \"Tbl_student\" WHERE \"Sid\" = ? ORDER BY rowid LIMIT 1";
    std::mt19937 rng(2);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, randomPhotoSid(rng));
        if (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c) benchmark::DoNotOptimize(sqlite3_column_value(st, c));
        benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
        sqlite3_finalize(st);
    }
}

void BM_FindFirstShowPhoto_RecordCursor(benchmark::State& state)
{
    setUp(true);
    data::RecordCursor students("Tbl_student");
    std::mt19937 rng(3);
    for (auto _ : state) {
        const bool found = students.findFirst({{"Sid", QString::number(randomPhotoSid(rng))}});
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(students.field("lname"));
        // Reading the field is part of the timed work, so the cost of delivering the photo's bytes
        // counts here, unlike in the name-only pair.
        const QByteArray photo = students.field("Picture").toByteArray();
        benchmark::DoNotOptimize(photo.constData());
    }
}

void BM_FindFirstShowPhoto_RawSqlite(benchmark::State& state)
{
    setUp(true);
    sqlite3* db = data::Database::handle();
    const QByteArray sql =
        QByteArray("SELECT rowid, ") + kAllColumns + " FROM \"Tbl_student\" WHERE \"Sid\" = ? ORDER BY rowid LIMIT 1";
    std::mt19937 rng(3);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, randomPhotoSid(rng));
        if (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) benchmark::DoNotOptimize(sqlite3_column_value(st, c));
            // This QByteArray constructor makes a deep copy, which is needed for a photo that
            // outlives the statement, as SQLite's pointer is good only until the next step or
            // finalize.
            const QByteArray photo(static_cast<const char*>(sqlite3_column_blob(st, 13)), sqlite3_column_bytes(st, 13));
            benchmark::DoNotOptimize(photo.constData());
        }
        benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
        sqlite3_finalize(st);
    }
}

const QStringList& listColumns()
{
    static const QStringList columns = QString::fromLatin1(kListColumns).split(", ");
    return columns;
}

// Paints what a window shows of a list: the visible rows of the view, into an image.
void paintVisible(QWidget* view, QImage& canvas)
{
    // The painter ends when the function returns, which leaves the canvas free for a new painter
    // in the next iteration.
    QPainter painter(&canvas);
    view->render(&painter);
}

void BM_GridRefresh_GridSource(benchmark::State& state)
{
    setUp();
    QList<forms::GridColumn> columns;
    for (const QString& c : listColumns()) columns.append({c, c});
    forms::DataGrid grid(nullptr, QStringLiteral("DataGrid1"), columns);
    grid.resize(680, 200);
    data::GridSource list;
    list.setRecordSource("Tbl_student");
    grid.setDataSource(&list);
    QImage canvas(grid.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        list.refresh();  // the bound grid redraws from the new rows
        paintVisible(&grid, canvas);
        benchmark::DoNotOptimize(list.recordCount());
    }
    state.counters["rows"] = list.recordCount();
}

// The raw side's rows: each cell as the engine gave it, numbers as numbers, text as its UTF-8.
class RawRowsModel : public QAbstractTableModel {
public:
    struct RawCell {
        int type;
        qint64 integer;
        std::string text;
    };
    // Cells lie row after row in one flat vector: with 10 columns, row 2 column 3 is at 2 * 10 + 3
    // = 23.
    std::vector<RawCell> cells;
    int columns = 0;
    int rows = 0;

    void reload(sqlite3* db, const QByteArray& sql)
    {
        // The reset brackets the whole reload, so an attached view drops its old indexes and asks
        // again for the row and column counts afterwards.
        beginResetModel();
        // Clearing keeps the vector's capacity, so later reloads need not grow it again from
        // nothing.
        cells.clear();
        rows = 0;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        // The count comes from the prepared statement, so it is right even when no row follows.
        columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                sqlite3_value* v = sqlite3_column_value(st, c);
                // A cell that is neither integer nor text, such as a NULL, keeps only its type and
                // an empty string, and is shown as blank.
                RawCell cell {sqlite3_value_type(v), 0, {}};
                if (cell.type == SQLITE_INTEGER)
                    cell.integer = sqlite3_value_int64(v);
                else if (cell.type == SQLITE_TEXT)
                    cell.text.assign(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
                cells.push_back(std::move(cell));
            }
            ++rows;
        }
        sqlite3_finalize(st);
        endResetModel();
    }

    // Valid parents have no children, as Qt expects of a flat table.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        // Relies on row and column lying within the counts above; the vector access itself checks
        // no bounds.
        const RawCell& c = cells[size_t(index.row()) * size_t(columns) + size_t(index.column())];
        if (c.type == SQLITE_INTEGER) return QString::number(c.integer);
        return QString::fromUtf8(c.text.data(), qsizetype(c.text.size()));
    }
};

void BM_GridRefresh_RawSqlite(benchmark::State& state)
{
    setUp();
    sqlite3* db = data::Database::handle();
    const QByteArray sql = QByteArray("SELECT ") + kListColumns + " FROM Tbl_student";
    // Declared before the view so that it is destroyed after it; setModel does not take ownership.
    RawRowsModel model;
    QTableView view;
    view.setModel(&model);
    // Fixed sections keep row heights from being worked out from the cells' contents.
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.resize(680, 200);
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.reload(db, sql);
        paintVisible(&view, canvas);
        benchmark::DoNotOptimize(model.rows);
    }
    state.counters["rows"] = model.rows;
}

}  // namespace

BENCHMARK(BM_FindFirst_RecordCursor);
BENCHMARK(BM_FindFirst_RawSqlite);
BENCHMARK(BM_FindFirstPhotos_RecordCursor);
BENCHMARK(BM_FindFirstPhotos_RawSqlite);
BENCHMARK(BM_FindFirstShowPhoto_RecordCursor);
BENCHMARK(BM_FindFirstShowPhoto_RawSqlite);
BENCHMARK(BM_GridRefresh_GridSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridRefresh_RawSqlite)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin while being constructed. A
    // value already in the environment is kept, so the run can still be sent to a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::setupApplication(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The connection is closed first because deleting the QTemporaryDir removes the database
    // files. When a filter selected no benchmark, g_dir is still null and the delete does nothing.
    data::Database::close();
    delete g_dir;
    return 0;
}
