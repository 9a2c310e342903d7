// Records into a fresh file of the program's schema (a restore of another schema, the old
// program's Jet file, a backup of records kept on a server), and the records of a backup file
// into a sink of the caller's (a restore onto a server).
#include "data_access/backup/steps.h"

#include "data_access/backup/jet_rows.h"
#include "data_access/backup/records.h"
#include "data_access/database.h"
#include "data_access/history.h"
#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"

#include <QFileInfo>

#include <future>

#include <sqlite3.h>

namespace data::backup {

namespace steps {

bool buildFromRecords(records::RowSource& source, qint64 totalBytes, const QString& path, const Share& progress,
                      BackupResult* r)
{
    const auto fresh = openFile(path, SQLITE_OPEN_READWRITE, r, QStringLiteral("cannot open the fresh database"));
    if (!fresh) return false;
    // The indexes are built after the rows, each in one sorted pass: their pages then lie
    // together in the file instead of between the photos' pages, which a list read from a
    // cold disk would otherwise have to seek one by one.
    QList<QByteArray> indexes;  // their creating statements
    QString step = QStringLiteral("schema");
    try {
        runSqliteScript(*fresh, records::schemaText());
        // The file takes the place of the live one only when it is complete, so the bulk copy
        // needs no journal; the commit syncs it.
        for (const char* pragma : {"PRAGMA journal_mode=OFF", "PRAGMA cache_size=-16000"}) {
            try {
                runSqliteScript(*fresh, pragma);
            } catch (const StoreError&) {
                // The copy works without them, only slower.
            }
        }
        step = QStringLiteral("begin");
        runSqliteScript(*fresh, "BEGIN");
        step = QStringLiteral("indexes");
        QList<QByteArray> drops;
        {
            Statement q(*fresh,
                        QStringLiteral("SELECT name, sql FROM main.sqlite_master "
                                       "WHERE type = 'index' AND sql IS NOT NULL"));
            while (q.next()) {
                drops << "DROP INDEX main." + quotedName(q.cell(0).text()).toUtf8();
                indexes << q.cell(1).bytes();
            }
        }
        for (const QByteArray& drop : drops) runSqliteScript(*fresh, drop);
    } catch (const StoreError& e) {
        return storeFail(r, e, step);
    }
    records::SqliteRowSink sink(*fresh);
    QString why;
    const double total = double(std::max<qint64>(totalBytes, 1));
    const records::CopyResult copied = records::copyRecords(
        source, sink, &why, [&](qint64 bytes) { return !progress || progress(std::min(1.0, double(bytes) / total)); });
    if (copied == records::CopyResult::Cancelled) return fail(r, Outcome::Cancelled, why);
    // The history travels with the records.
    if (copied == records::CopyResult::Copied
        && records::copyHistory(source, sink, &why) != records::CopyResult::Copied)
        return fail(r, Outcome::Failed, why);
    if (copied != records::CopyResult::Copied) {
        // A write that failed shows in the fresh connection; anything else is the file's.
        sqlite3* handle = sqliteHandle(*fresh);
        const Outcome outcome =
            outcomeOf(sqliteError(handle, handle ? sqlite3_extended_errcode(handle) : SQLITE_ERROR, false, why));
        return fail(r, outcome == Outcome::DiskFull || outcome == Outcome::ReadOnly ? outcome : Outcome::Failed, why);
    }
    try {
        step = QStringLiteral("index");
        for (const QByteArray& index : indexes) runSqliteScript(*fresh, index);
        step = QStringLiteral("commit");
        runSqliteScript(*fresh, "COMMIT");
        step = QStringLiteral("close");
        closeSqliteConnection(*fresh);
    } catch (const StoreError& e) {
        return storeFail(r, e, step);
    }
    return true;
}

BackupResult restoreFromJet(const QString& source, const BackupProgress& progress)
{
    BackupResult r;
    TemporaryFile fresh;
    if (!makeFreshBesideLive(liveFolder(), source, &fresh, &r)) return r;
    // Named in the history as any restored file is, the live history kept.
    std::future<QByteArray> sourceShaLater =
        std::async(std::launch::async, [source] { return history::fileSha256(source); });
    jet::JetRowSource rows(source);
    if (!buildFromRecords(rows, QFileInfo(source).size(), fresh.path(), part(progress, 0.0, 0.95), &r)) {
        if (r.outcome == Outcome::Cancelled) r.outcome = Outcome::Failed;
        return r;
    }
    const QString freshPath = fresh.path();
    const QString sourceName = QFileInfo(source).fileName();
    const QByteArray sourceSha = sourceShaLater.get();
    if (!putInPlace(fresh, &r, [&](const QString& live, BackupResult* result) {
            // Its records were read into the fresh file: they are counted there.
            return carryHistory(freshPath, live, sourceName, sourceSha, {}, result);
        }))
        return r;
    closeShared();
    if (progress) progress(1.0);
    r.outcome = Outcome::Done;
    return r;
}

}  // namespace steps

BackupResult readBackupFile(const QString& file, records::RowSink& sink, const BackupProgress& progress)
{
    using namespace steps;
    BackupResult r;
    if (file.isEmpty()) return fail(&r, Outcome::Failed, QStringLiteral("no source")), r;
    if (jet::looksLikeJet(file)) {
        // The old program's file: its records, from the Jet reader.
        jet::JetRowSource rows(file);
        QString why;
        const double total = double(std::max<qint64>(QFileInfo(file).size(), 1));
        const records::CopyResult copied = records::copyRecords(
            rows, sink, &why, [&](qint64 done) { return !progress || progress(std::min(1.0, done / total)); });
        if (copied == records::CopyResult::Copied)
            r.outcome = Outcome::Done;
        else
            fail(&r, copied == records::CopyResult::Cancelled ? Outcome::Cancelled : Outcome::Failed, why);
        return r;
    }
    std::unique_ptr<Connection> chosen;
    if (!openChosen(file, &chosen, &r)) return r;
    QString why;
    if (!checkDatabase(*chosen, &why, [&] { return progress && !progress(0.0); }))
        return fail(&r, why == QLatin1String("integrity check: interrupted") ? Outcome::Cancelled : Outcome::Failed,
                    QStringLiteral("chosen: ") + why),
               r;
    qint64 bytes = 0;
    if (!pageGeometry(*chosen, &bytes, &r)) return r;
    records::SqliteRowSource rows(*chosen);
    const double total = double(std::max<qint64>(bytes, 1));
    const auto report = part(progress, 0.2, 1.0);
    switch (records::copyRecords(rows, sink, &why,
                                 [&](qint64 done) { return !report || report(std::min(1.0, done / total)); })) {
    case records::CopyResult::Copied: r.outcome = Outcome::Done; break;
    case records::CopyResult::Cancelled: fail(&r, Outcome::Cancelled, why); break;
    case records::CopyResult::Refused: fail(&r, Outcome::Failed, why); break;
    }
    return r;
}

}  // namespace data::backup
