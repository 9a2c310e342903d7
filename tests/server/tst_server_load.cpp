// Sixteen clerks at once on one server, each its own process and connection, registering
// students, choosing courses and entering and changing grades, with a restore in the middle:
// every operation reported saved is on the server afterwards (or, when it was reported before
// the restore committed, in the restore's safety copy), nothing is stored twice or without
// being reported, and nobody deadlocks. Prints the throughput.
//
// Each clerk runs 1,000 operations (VORLAN_LOAD_OPERATIONS sets another number).
#include "data_access/pg/pg_client.h"
#include "data_access/backup/backup.h"
#include "data_access/pg/server_rows.h"
#include "data_access/store_error.h"
#include "data_access/database.h"
#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"
#include "tests/support/server_database.h"
#include "tests/support/test_database.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <memory>

using testing_support::ServerDatabase;

namespace {

long long now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Op {
    bool ok;
    long long at;
    QString key;  // table|k1|k2
    QString value;
};

// The rows of an SQLite file of the program as key -> value (the loaded tables only).
QHash<QString, QString> fileState(const QString& path)
{
    QHash<QString, QString> state;
    try {
        auto db = data::openSqliteFile(path);
        for (data::Statement q(*db, "SELECT Sid, lname FROM Tbl_student"); q.next();)
            state.insert("Tbl_student|" + q.value(0).toString() + "|0", q.value(1).toString());
        for (data::Statement q(*db, "SELECT Sid, Cid, Tid FROM Tbl_select"); q.next();)
            state.insert("Tbl_select|" + q.value(0).toString() + "|" + q.value(1).toString(), q.value(2).toString());
        for (data::Statement q(*db, "SELECT Sid, Cid, No FROM Tbl_no"); q.next();)
            state.insert("Tbl_no|" + q.value(0).toString() + "|" + q.value(1).toString(), q.value(2).toString());
    } catch (const data::StoreError& e) {
        qWarning("%s: %s", qPrintable(path), qPrintable(e.detail()));
    }
    return state;
}

QHash<QString, QString> serverState(const ServerDatabase& db)
{
    QHash<QString, QString> state;
    auto c = db.connect();
    data::pg::Result r = c->exec("SELECT Sid, lname FROM Tbl_student");
    for (int i = 0; i < r.rows(); ++i)
        state.insert("Tbl_student|" + r.value(i, 0).toString() + "|0", r.value(i, 1).toString());
    r = c->exec("SELECT Sid, Cid, Tid FROM Tbl_select");
    for (int i = 0; i < r.rows(); ++i)
        state.insert("Tbl_select|" + r.value(i, 0).toString() + "|" + r.value(i, 1).toString(),
                     r.value(i, 2).toString());
    r = c->exec("SELECT Sid, Cid, No FROM Tbl_no");
    for (int i = 0; i < r.rows(); ++i)
        state.insert("Tbl_no|" + r.value(i, 0).toString() + "|" + r.value(i, 1).toString(), r.value(i, 2).toString());
    return state;
}

// Values as the file's and the server's text gives them ("18.5", "7").
QString number(const QString& typed) { return QString::number(typed.toDouble()); }

}  // namespace

class TestServerLoad : public QObject {
    Q_OBJECT
private slots:
    void sixteenClerksAndARestoreInTheMiddle();
};

void TestServerLoad::sixteenClerksAndARestoreInTheMiddle()
{
    if (!testing_support::serverAvailable()) QSKIP("no test server (./test starts one)");
    const int clients = 16;
    const int operations = qEnvironmentVariableIntValue("VORLAN_LOAD_OPERATIONS") > 0
        ? qEnvironmentVariableIntValue("VORLAN_LOAD_OPERATIONS")
        : 1000;
    ServerDatabase db;
    QTemporaryDir folder;
    db.writeConf(folder.path());

    // The backup restored in the middle: the school's fresh database with one student.
    const QString backup = folder.filePath("backup.mdb");
    QVERIFY(QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), backup));
    QFile::setPermissions(backup, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(testing_support::runOn(*data::openSqliteFile(backup),
                                    "INSERT INTO Tbl_student (Sid, lname) VALUES (1, 'from the backup')"),
             QString());

    std::vector<std::unique_ptr<QProcess>> procs;
    QElapsedTimer timer;
    timer.start();
    for (int c = 1; c <= clients; ++c) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral(VORLAN_LOAD_CLIENT), {folder.path(), QString::number(c), QString::number(operations)});
        QVERIFY2(p->waitForStarted(), qPrintable(p->errorString()));
        procs.push_back(std::move(p));
    }

    // The restore, once about a third of the work is reported.
    QList<Op> ops;
    auto collect = [&] {
        for (auto& p : procs) {
            while (p->canReadLine()) {
                const QStringList f = QString::fromLatin1(p->readLine()).trimmed().split(' ');
                if (f.size() != 6) continue;
                ops.append({f[0] == "OK", f[1].toLongLong(), f[2] + '|' + f[3] + '|' + f[4], f[5]});
            }
        }
    };
    while (ops.size() < clients * operations / 3 && timer.elapsed() < 120000) {
        for (auto& p : procs) p->waitForReadyRead(1);
        collect();
    }
    const QString safety = folder.filePath("before-restore.mdb");
    long long commitAt = 0;
    try {
        auto restorer = db.connect(testing_support::serverClerkRole());
        const data::backup::BackupResult r =
            data::pg::restoreServerRecords(*restorer, backup, safety, {}, [&] { commitAt = now(); });
        QVERIFY2(r, qPrintable(r.detail));
    } catch (const data::StoreError& e) {
        QFAIL(qPrintable(e.detail()));
    }

    for (auto& p : procs) {
        if (p->state() != QProcess::NotRunning)
            QVERIFY2(p->waitForFinished(240000), "a clerk did not finish: a deadlock or a statement without end");
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        const QByteArray errors = p->readAllStandardError();
        QVERIFY2(!errors.contains("deadlock"), errors.constData());
    }
    collect();
    const double seconds = timer.elapsed() / 1000.0;
    QCOMPARE(ops.size(), clients * operations);
    std::printf(
        "load: %d clerks x %d operations in %.2f s: %.0f operations/s (restore committed after %d operations)\n",
        clients, operations, seconds, ops.size() / seconds,
        int(std::count_if(ops.begin(), ops.end(), [&](const Op& o) { return o.at < commitAt; })));

    // Each key is written by one clerk, in order. The last value saved before the restore's
    // commit is in the safety copy (or a later one, written before the restore took the tables
    // but reported a moment after); the last value saved after it is on the server. Nothing
    // is in either that nobody reported saved.
    const QHash<QString, QString> copy = fileState(safety);
    const QHash<QString, QString> server = serverState(db);
    QHash<QString, QList<Op>> byKey;
    for (const Op& o : ops)
        if (o.ok) byKey[o.key].append(o);
    auto stored = [](const Op& o) { return o.key.startsWith("Tbl_student") ? o.value : number(o.value); };
    int reportedLate = 0;
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
        const QList<Op>& seq = it.value();
        qsizetype lastBefore = -1;
        for (qsizetype i = 0; i < seq.size(); ++i)
            if (seq[i].at < commitAt) lastBefore = i;
        if (lastBefore >= 0) {
            bool found = false;
            for (qsizetype i = lastBefore; i < seq.size() && !found; ++i)
                found = copy.value(it.key()) == stored(seq[i]);
            QVERIFY2(found, qPrintable("saved before the restore's commit, not in its safety copy: " + it.key()));
        }
        const Op& last = seq.last();
        if (last.at > commitAt && server.value(it.key()) != stored(last)) {
            QVERIFY2(!server.contains(it.key()) && copy.value(it.key()) == stored(last),
                     qPrintable("saved after the restore, not on the server: " + it.key()));
            ++reportedLate;
        }
        if (last.at < commitAt)
            QVERIFY2(!server.contains(it.key()), qPrintable("not undone by the restore: " + it.key()));
    }
    for (auto it = server.begin(); it != server.end(); ++it)
        QVERIFY2(byKey.contains(it.key()) || it.key() == "Tbl_student|1|0",
                 qPrintable("stored unreported: " + it.key()));
    for (auto it = copy.begin(); it != copy.end(); ++it)
        QVERIFY2(byKey.contains(it.key()), qPrintable("in the safety copy, unreported: " + it.key()));
    QVERIFY(server.contains("Tbl_student|1|0"));
    QVERIFY(reportedLate <= clients);
}

QTEST_GUILESS_MAIN(TestServerLoad)
#include "tst_server_load.moc"
