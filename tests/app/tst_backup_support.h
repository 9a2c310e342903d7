#pragma once
// Helpers shared by the backup and restore tests: the rows of every table as text, some
// school data to back up, and driving Form14 / Form15 through their buttons.
#include "data_access/backup/backup.h"
#include "app/backup_windows.h"
#include "data_access/database.h"
#include "data_access/sqlite_engine.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "forms/form.h"
#include "tests/support/row_dump.h"
#include "tests/support/test_database.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QStringList>
#include <QTest>

namespace backup_tests {

// What the data folder holds beside a safety copy: the database, or the server's conf.
inline QString liveEntry()
{
    return testing_support::TestDatabase::onServer() ? QStringLiteral("server.conf") : QStringLiteral("DataBase.mdb");
}

// The same of the live records, wherever they live (the file or a server).
inline QStringList dumpLive()
{
    QStringList lines;
    for (const auto& [table, key] : testing_support::tableKeys()) {
        try {
            data::Statement q(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, key));
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.columnCount(); ++i) cells << testing_support::cellText(q.value(i));
                lines << table + QLatin1Char('|') + cells.join(QLatin1Char('|'));
            }
        } catch (const data::StoreError& e) {
            lines << table + QStringLiteral(": ") + e.detail();
        }
    }
    return lines;
}

// The rows of another database file, through a connection of its own.
inline QStringList dumpFile(const QString& path) { return testing_support::dumpFile(path); }

inline QString integrity()
{
    if (testing_support::TestDatabase::onServer()) return QStringLiteral("ok");  // the server keeps its own pages
    try {
        data::Statement q(QStringLiteral("PRAGMA integrity_check"));
        return q.next() ? q.cell(0).text() : QString();
    } catch (const data::StoreError& e) {
        return e.detail();
    }
}

// A photo that is not text: every byte value, zeros included.
inline QByteArray photo(int seed, int size = 20000)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u + static_cast<quint32>(seed);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x & 0xFF);
    }
    return bytes;
}

// A small school: courses, a teacher, two students (one with a photo), a selection, a grade.
inline void addSchool(testing_support::TestDatabase& db, const QString& tag = {})
{
    db.exec("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (101, ?, 1, 2), (102, ?, 1, 3)",
            {QStringLiteral("رياضي") + tag, QStringLiteral("علوم") + tag});
    db.exec("INSERT INTO Tbl_techer (Tid, name, madrak, tel, cid, addres) VALUES (7, ?, 'ليسانس', '021', 101, '')",
            {QStringLiteral("احمدي") + tag});
    db.exec(
        "INSERT INTO Tbl_student (Sid, lname, fname, Bid, Picture) VALUES (1, ?, 'رضايي', 1, ?), (2, 'مريم', 'کريمي', 1, NULL)",
        {QStringLiteral("علي") + tag, photo(1)});
    db.exec("INSERT INTO Tbl_select (Sid, Cid, Tid) VALUES (1, 101, 7)");
    db.exec("INSERT INTO Tbl_no (Sid, Cid, No) VALUES (1, 101, 18.5)");
}

// Changes rows of every kind, the photo included.
inline void changeSchool(testing_support::TestDatabase& db)
{
    db.exec("UPDATE Tbl_student SET Picture = ?, lname = 'حسن' WHERE Sid = 1", {photo(2, 30000)});
    db.exec("DELETE FROM Tbl_student WHERE Sid = 2");
    db.exec("UPDATE Tbl_lessen SET booknam = 'ادبيات' WHERE Cid = 101");
    db.exec("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (103, 'ورزش', 2, 1)");
    db.exec("DELETE FROM Tbl_no");
}

inline QPushButton* button(const QString& form, const QString& name) { return forms::control<QPushButton>(form, name); }

// Waits until the window's run (on its worker) has ended and its message has been shown.
inline void waitForRun(const QString& form)
{
    auto* window = forms::findForm<app::RunWindow>(form);
    QVERIFY(window);
    QElapsedTimer clock;
    clock.start();
    // The worker's end is an event of its own: nothing to poll.
    while (window->busy() && clock.elapsed() < 600000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QVERIFY(!window->busy());
}

// Opens the window as the main menu does and presses its Command1 with the dialog answering
// path (empty: the clerk cancels), then waits for the run to end.
inline void run(testing_support::ScriptedUi& ui, const QString& form, const QString& path)
{
    forms::show(form);
    ui.files.answer(path);
    QPushButton* command1 = button(form, QStringLiteral("Command1"));
    QVERIFY(command1);
    command1->click();
    waitForRun(form);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

// Makes a database file with the given statements through a connection of its own.
inline void makeDatabase(const QString& path, const QStringList& statements)
{
    writeFile(path, {});
    auto db = data::openSqliteFile(path);
    for (const QString& s : statements) {
        const QString failed = testing_support::runOn(*db, s);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }
}

inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

inline const QString kBackupDone = QStringLiteral(" عمليات پشتيباني با موفقيت انجام شد ");
inline const QString kBackupFailed = QStringLiteral(" عمليات پشتيباني با موفقيت انجام نشده است ");
inline const QString kRestoreDone = QStringLiteral(" عمليات بازيابي فايل پشتيبان با موفقيت انجام شد ");
inline const QString kRestoreFailed = QStringLiteral(" عمليات بازيابي فايل پشتيبان با مشکل مواجه شده است ");
// Why a run failed, where the layout's failure message would not say it.
inline const QString kInUse = QStringLiteral(
    "بانک اطلاعات در دست برنامه ديگري است. آن برنامه را ببنديد يا چند لحظه بعد دوباره امتحان کنيد؛ اطلاعات دست نخورده است.");
inline const QString kDiskFull =
    QStringLiteral("فضاي ديسک پر است. جايي را خالي کنيد و دوباره امتحان کنيد؛ اطلاعات دست نخورده است.");
inline const QString kReadOnly = QStringLiteral(
    "پرونده بانک اطلاعات يا پوشه آن فقط خواندني است. اجازه نوشتن بدهيد و دوباره امتحان کنيد؛ اطلاعات دست نخورده است.");

// The records of every table by the program's column names, in key order, however the file
// declares its tables (so that a file WITHOUT ROWID or with columns of its own compares).
inline QStringList dumpRecords(data::Connection& db)
{
    static const QList<QPair<QString, QString>> columns = {
        {"Tbl_base", "Bid, basename"},
        {"Tbl_lessen", "Cid, booknam, Bid, vahed"},
        {"Tbl_techer", "Tid, name, madrak, tel, cid, addres"},
        {"Tbl_student",
         "Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres, Bid, vdate, Picture"},
        {"Tbl_select", "Sid, Cid, Tid"},
        {"Tbl_no", "Sid, Cid, No"},
    };
    QStringList lines;
    for (const auto& [table, list] : columns) {
        try {
            data::Statement q(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY 1, 2").arg(list, table));
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.columnCount(); ++i) {
                    const QVariant v = q.value(i);
                    if (v.isNull())
                        cells << QStringLiteral("NULL");
                    else if (v.typeId() == QMetaType::QByteArray)
                        cells << QStringLiteral("x") + QString::fromLatin1(v.toByteArray().toHex());
                    else
                        cells << v.toString();
                }
                lines << table + QLatin1Char('|') + cells.join(QLatin1Char('|'));
            }
        } catch (const data::StoreError& e) {
            lines << table + QStringLiteral(": ") + e.detail();
        }
    }
    return lines;
}

inline QStringList recordsOfFile(const QString& path) { return dumpRecords(*data::openSqliteFile(path)); }

// The schema objects of a database: type, name and creating statement.
inline QStringList schemaObjects(data::Connection& db)
{
    QStringList objects;
    data::Statement q(
        db,
        QStringLiteral(
            "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_master ORDER BY type, name"));
    while (q.next()) objects << q.cell(0).text();
    return objects;
}

}  // namespace backup_tests
