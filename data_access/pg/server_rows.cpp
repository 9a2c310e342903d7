#include "data_access/pg/server_rows.h"

#include "data_access/backup/jet_rows.h"
#include "data_access/database.h"
#include "data_access/history.h"
#include "data_access/pg/pg_client.h"
#include "data_access/schema.h"
#include "data_access/store_error.h"
#include "platform/platform_files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace data::pg {

using backup::BackupOutcome;
using backup::BackupProgress;
using backup::BackupResult;

namespace {

QByteArray columns(const records::Table& t)
{
    QByteArray out;
    for (const records::Column& c : t.columns) {
        if (!out.isEmpty()) out += ',';
        out += c.name;
    }
    return out;
}

}  // namespace

QByteArray tableList() { return data::schema::tableList(); }

ServerRowSource::~ServerRowSource()
{
    if (m_reading) m_server.drain();
}

bool ServerRowSource::open(const records::Table& table, QString* why)
{
    if (m_reading) m_server.drain();
    m_reading = false;
    m_sql = "SELECT " + columns(table) + " FROM " + table.name;
    try {
        m_server.startRows(m_sql);
    } catch (const data::StoreError& e) {
        if (why) *why = e.detail();
        return false;
    }
    m_reading = true;
    return true;
}

bool ServerRowSource::next(records::Row* row, QString* why)
{
    if (!m_reading) return false;
    try {
        for (;;) {
            // Between two rows, no longer than a statement may take: a long copy goes on while
            // rows come, a stalled one stops.
            const Result r = m_server.nextRow(m_sql, statementTimeoutSeconds());
            if (!r.get()) {
                m_reading = false;
                return false;
            }
            if (r.rows() == 0) continue;  // the closing result of the rows
            row->clear();
            for (int c = 0; c < r.columns(); ++c) row->append(r.value(0, c));
            return true;
        }
    } catch (const data::StoreError& e) {
        m_reading = false;
        if (why) *why = e.detail();
        return false;
    }
}

bool ServerRowSink::begin(const records::Table& table, QString* why)
{
    Q_UNUSED(why);
    m_insert = "INSERT INTO " + QByteArray(table.name) + " (" + columns(table) + ") VALUES (";
    for (size_t i = 0; i < table.columns.size(); ++i)
        m_insert += (i ? ",$" : "$") + QByteArray::number(qulonglong(i + 1));
    m_insert += ')';
    return true;
}

bool ServerRowSink::write(const records::Row& row, QString* why)
{
    try {
        m_server.exec(m_insert, row);
        return true;
    } catch (const data::StoreError& e) {
        if (why) *why = e.detail();
        return false;
    }
}

bool ServerRowSink::end(QString* why)
{
    Q_UNUSED(why);
    return true;
}

namespace {

// A store error of the server as a result: out of reach, or refused.
BackupResult serverFailure(const data::StoreError& e)
{
    BackupResult r;
    r.detail = e.detail();
    r.outcome = e.kind() == data::StoreError::Kind::Unreachable ? BackupOutcome::Unreachable : BackupOutcome::Failed;
    r.message = e.message();
    return r;
}

// A failed copy: the server lost on the way, or the file's or the target's own fault.
BackupResult copyFailure(Session& server, BackupResult r)
{
    if (!server.isOk()) return serverFailure(serverError(server.get(), nullptr, "copy"));
    return r;
}

// About how many bytes the records take on the server, for the progress display.
qint64 recordBytes(Session& server)
{
    try {
        return server
            .exec("SELECT coalesce(sum(pg_total_relation_size(t)), 0)::int8 FROM unnest(ARRAY[to_regclass('tbl_base'), "
                  "to_regclass('tbl_lessen'), to_regclass('tbl_techer'), to_regclass('tbl_student'), "
                  "to_regclass('tbl_select'), to_regclass('tbl_no')]) AS t")
            .value(0, 0)
            .toLongLong();
    } catch (const data::StoreError&) {
        // The copy goes on without a share to show, unless the failure ended the transaction
        // (a held lock the size waited for): then it says why.
        if (server.inFailedTransaction()) throw;
        return 0;
    }
}

void syncFolderOf(const QString& path) { platform::syncFolder(QFileInfo(path).absolutePath()); }

BackupProgress part(const BackupProgress& progress, double from, double to)
{
    if (!progress) return {};
    return [progress, from, to](double done) { return progress(from + (to - from) * done); };
}

std::unique_ptr<Session> connectToServer(BackupResult* r)
{
    try {
        auto server = std::make_unique<Session>(readConf(data::Database::serverConfPath()));
        data::history::nameServerSession(*server);
        return server;
    } catch (const data::StoreError& e) {
        *r = serverFailure(e);
        return nullptr;
    }
}

}  // namespace

BackupResult backupOnServer(const QString& target, const BackupProgress& progress)
{
    BackupResult r;
    std::unique_ptr<Session> server = connectToServer(&r);
    return server ? backupServerRecords(*server, target, progress) : r;
}

BackupResult restoreOnServer(const QString& source, const BackupProgress& progress)
{
    BackupResult r;
    std::unique_ptr<Session> server = connectToServer(&r);
    return server ? restoreServerRecords(*server, source, backup::safetyCopyPath(), progress) : r;
}

BackupResult backupServerRecords(Session& server, const QString& target, const BackupProgress& progress)
{
    try {
        // One snapshot of every table, however long the copy takes.
        SessionTransaction snapshot(server, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        const qint64 bytes = recordBytes(server);
        // The copy's reads are bounded between rows, not as a whole (a large school on a
        // slow disk takes longer than any one statement may).
        server.execScript("SET LOCAL statement_timeout = 0");
        ServerRowSource rows(server);
        const BackupResult r = backup::writeBackupFile(rows, target, bytes, progress);
        if (!r) return copyFailure(server, r);
        snapshot.commit();
        return r;
    } catch (const data::StoreError& e) {
        return serverFailure(e);
    }
}

BackupResult restoreServerRecords(Session& server, const QString& source, const QString& safetyCopy,
                                  const BackupProgress& progress, const std::function<void()>& beforeCommit)
{
    BackupResult r;
    // A file that is no backup of the program is refused before any other clerk waits for it.
    // (The old program's Jet file is checked as its records are read, inside the transaction.)
    if (!jet::looksLikeJet(source) && !backup::isProgramDatabase(source, &r.detail)) return r;
    try {
        // From the lock to the commit no other clerk writes: each waits, then lands after. The
        // snapshot of the safety copy is taken at its first read, after the lock.
        SessionTransaction tx(server, "BEGIN ISOLATION LEVEL REPEATABLE READ");
        server.execScript("LOCK TABLE " + tableList() + " IN EXCLUSIVE MODE");
        const qint64 bytes = recordBytes(server);
        // The tables are ours now: the copy's statements may take as long as the copy does;
        // its reads are bounded between rows.
        server.execScript("SET LOCAL statement_timeout = 0");
        // The safety copy is written under a name of its own and takes its place just before
        // the commit, so that restoring the safety copy itself reads what it held.
        const QString nextCopy = safetyCopy.isEmpty() ? QString()
                                                      : QFileInfo(safetyCopy).absolutePath() + QStringLiteral("/.")
                + QFileInfo(safetyCopy).fileName() + QStringLiteral(".next");
        struct Gone {
            QString path;
            ~Gone()
            {
                if (!path.isEmpty()) QFile::remove(path);
            }
        } gone {nextCopy};
        if (!nextCopy.isEmpty()) {
            ServerRowSource rows(server);
            r = backup::writeBackupFile(rows, nextCopy, bytes, part(progress, 0.0, 0.4));
            if (!r) {
                if (r.outcome == BackupOutcome::Cancelled) r.outcome = BackupOutcome::Failed;
                return copyFailure(server, r);
            }
        }
        // The history stays: the replacement is one row of it (a restore through the program,
        // an import when no safety copy is kept), its rows not recorded one by one.
        data::history::beginServerBulk(
            server, safetyCopy.isEmpty() ? data::history::Bulk::Import : data::history::Bulk::Restore,
            QFileInfo(source).fileName(), data::history::fileSha256(source));
        for (auto t = records::recordTables().rbegin(); t != records::recordTables().rend(); ++t)
            server.execScript(QByteArray("DELETE FROM ") + t->name);
        ServerRowSink into(server);
        r = backup::readBackupFile(source, into, part(progress, safetyCopy.isEmpty() ? 0.0 : 0.4, 0.99));
        if (!r) return copyFailure(server, r);
        data::history::endServerBulk(server);
        if (!nextCopy.isEmpty()) {
            if (const int error = platform::renameReplacing(nextCopy, safetyCopy)) {
                r.outcome = BackupOutcome::Failed;
                r.detail = QStringLiteral("cannot put the safety copy in place: ") + platform::errorText(error);
                return r;
            }
            gone.path.clear();
            syncFolderOf(safetyCopy);
        }
        if (beforeCommit) beforeCommit();
        tx.commit();
    } catch (const data::StoreError& e) {
        return serverFailure(e);
    }
    if (progress) progress(1.0);
    r.outcome = BackupOutcome::Done;
    return r;
}

}  // namespace data::pg
