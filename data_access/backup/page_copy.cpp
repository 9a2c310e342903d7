// Whole database files read and written through the engine's file layer: the page copy of a
// backup and of a restore, the header of a file, and the read lock a copy runs under.
#include "data_access/backup/steps.h"

#include "data_access/backup/checks.h"
#include "data_access/file_guard.h"
#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <vector>

#include <sqlite3.h>

namespace data::backup::steps {

namespace {

// The piece of a file copied between two progress reports.
constexpr qint64 kChunk = 4 << 20;
// What one write of the engine's file layer moves at most.
constexpr int kPiece = 64 << 10;

// The outcome of a result code of the engine's file layer, through the engine's translation.
Outcome outcomeOfCode(int rc, const QString& what) { return outcomeOf(sqliteError(nullptr, rc, false, what)); }

// The engine's own file of a connection's main database: reads go through the descriptor the
// engine already holds.
sqlite3_file* engineFile(Connection& db)
{
    sqlite3* handle = sqliteHandle(db);
    sqlite3_file* file = nullptr;
    if (!handle || sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK) return nullptr;
    return file && file->pMethods ? file : nullptr;
}

// The file layer every connection of the program uses (data_access/file_guard.h).
sqlite3_vfs* programFileLayer()
{
    guardDatabaseFiles();
    return sqlite3_vfs_find(nullptr);
}

// A plain file written through the engine's file layer (so that every write and sync is the
// engine's, the same as for its own files).
class LayerFile {
public:
    LayerFile() : m_vfs(programFileLayer()), m_storage(size_t(m_vfs->szOsFile), 0) {}
    LayerFile(const LayerFile&) = delete;
    LayerFile& operator=(const LayerFile&) = delete;
    ~LayerFile() { close(); }

    int open(const QString& path)
    {
        m_path = platform::enginePath(path);
        int out = 0;
        const int rc =
            m_vfs->xOpen(m_vfs, m_path.constData(), file(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB, &out);
        m_open = rc == SQLITE_OK && file()->pMethods;
        return rc;
    }
    int write(const void* data, int size, qint64 offset)
    {
        return file()->pMethods->xWrite(file(), data, size, offset);
    }
    int sync() { return file()->pMethods->xSync(file(), SQLITE_SYNC_FULL); }
    int close()
    {
        if (!m_open) return SQLITE_OK;
        m_open = false;
        return file()->pMethods->xClose(file());
    }

private:
    sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(m_storage.data()); }
    sqlite3_vfs* m_vfs;
    std::vector<unsigned char> m_storage;
    QByteArray m_path;
    bool m_open = false;
};

// The first bytes of a database file: SQLite, rollback-journal mode, text in UTF-8 and no
// reserved space. A database of another journal mode opened read-only would create side
// files beside it.
bool headerIsOurs(const QByteArray& header, QString* why)
{
    auto no = [why](const char* text) {
        if (why) *why = QString::fromLatin1(text);
        return false;
    };
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return no("not an SQLite database");
    if (header.at(18) != 1 || header.at(19) != 1) return no("not a rollback-journal database");
    return true;
}

}  // namespace

bool copyDatabaseFile(Connection& from, qint64 bytes, const QString& target, const Share& progress, BackupResult* r)
{
    sqlite3_file* source = engineFile(from);
    if (!source) return fail(r, Outcome::Failed, QStringLiteral("no file behind the connection"));
    LayerFile out;
    if (const int rc = out.open(target); rc != SQLITE_OK)
        return fail(r, outcomeOfCode(rc, target), QStringLiteral("cannot open ") + target);
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (qint64 offset = 0; offset < bytes; offset += kChunk) {
        const int n = int(std::min(kChunk, bytes - offset));
        if (const int rc = source->pMethods->xRead(source, buffer.get(), n, offset); rc != SQLITE_OK)
            return fail(r, rc == SQLITE_IOERR_SHORT_READ ? Outcome::Failed : outcomeOfCode(rc, QStringLiteral("read")),
                        QStringLiteral("read failed"));
        // The file layer writes at most a large page per call.
        for (int at = 0; at < n; at += kPiece) {
            const int piece = std::min(kPiece, n - at);
            errno = 0;
            if (const int rc = out.write(buffer.get() + at, piece, offset + at); rc != SQLITE_OK) {
                const int error = errno;
                const bool full = (rc & 0xFF) == SQLITE_FULL || error == ENOSPC || error == EDQUOT;
                return fail(r, full ? Outcome::DiskFull : Outcome::Failed,
                            QStringLiteral("write failed (%1, errno %2)").arg(rc).arg(error));
            }
        }
        if (progress && !progress(double(offset + n) / double(bytes)))
            return fail(r, Outcome::Cancelled, QStringLiteral("cancelled"));
    }
    errno = 0;
    if (const int rc = out.sync(); rc != SQLITE_OK) {
        const int error = errno;
        return fail(r, error == ENOSPC || error == EDQUOT ? Outcome::DiskFull : Outcome::Failed,
                    QStringLiteral("sync failed"));
    }
    if (out.close() != SQLITE_OK) return fail(r, Outcome::Failed, QStringLiteral("close failed"));
    return true;
}

bool checkHeader(const QString& path, BackupResult* r)
{
    const QFileInfo info(path);
    if (!info.isFile()) return fail(r, Outcome::Failed, QStringLiteral("not a file: ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(r, Outcome::Failed, QStringLiteral("cannot read: ") + file.errorString());
    QString why;
    const QByteArray header = file.read(100);
    if (!headerIsOurs(header, &why) || !checks::headerGeometryHolds(header, file.size(), &why))
        return fail(r, Outcome::Failed, why);
    return true;
}

bool liveHeaderIsOurs(Connection& db, QString* why)
{
    sqlite3_file* file = engineFile(db);
    if (!file) return false;
    QByteArray header(100, '\0');
    if (file->pMethods->xRead(file, header.data(), 100, 0) != SQLITE_OK) {
        if (why) *why = QStringLiteral("no header");
        return false;
    }
    return headerIsOurs(header, why);
}

bool pageGeometry(Connection& db, qint64* bytes, BackupResult* r)
{
    try {
        Statement size(db, QStringLiteral("SELECT page_size * page_count FROM pragma_page_size, pragma_page_count"));
        if (!size.next()) return fail(r, Outcome::Failed, QStringLiteral("page count: no row"));
        *bytes = size.cell(0).integer;
    } catch (const StoreError& e) {
        return storeFail(r, e, QStringLiteral("page count"));
    }
    return true;
}

void beginRead(Connection& db)
{
    runSqliteScript(db, "BEGIN");
    Statement probe(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    probe.next();
}

std::unique_ptr<Connection> openFile(const QString& path, int flags, BackupResult* r, const QString& what)
{
    try {
        return openSqliteFileConnection(path, flags);
    } catch (const StoreError& e) {
        storeFail(r, e, what);
        return nullptr;
    }
}

}  // namespace data::backup::steps
