// A second program for the backup and restore tests, run as a child process:
//
//   backup_helper hold <database>            holds the write lock of the file until its input
//                                            ends, as another program writing to it would
//   backup_helper write <program folder> <first key> <stop file> [photo bytes]
//                                            saves courses one after another through the
//                                            program's own store, printing "saved N" or
//                                            "failed N" for each, until the stop file exists;
//                                            given a photo size, students with a photo of
//                                            that size instead
//   backup_helper restore <program folder> <file>
//                                            restores the file and prints "peak KB" (how much
//                                            the peak memory rose during the restore) and "done"
//   backup_helper session <program folder>
//                                            runs the program's store as a window would, one
//                                            command a line: "courses" prints "courses N NAME"
//                                            (how many courses, the name of course 101),
//                                            "add K" saves course K and prints "saved K" or
//                                            "failed K MESSAGE"; its connection stays open
//   backup_helper upgrade <database> <N>    upgrades the file as the program's opening does
//                                            and kills itself (SIGKILL) as the N-th statement
//                                            starts; exit 0 when the upgrade ended first
//   backup_helper show <Form14|Form15> <percent> <control library>
//                                            shows the window as it looks while a run lasts,
//                                            for a screenshot (not used by the tests)
#include "data_access/backup/backup.h"
#include "app/backup_windows.h"
#include "data_access/database.h"
#include "data_access/history.h"
#include "data_access/schema_versions.h"
#include "data_access/record_cursor.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "forms/app_setup.h"
#include "forms/form.h"
#include "platform/platform_files.h"
#include "progres/com/objects.h"
#include "progres/host/host.h"
#include "progres/host/host_widget.h"
#include "progres/server/progress_class.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <string>

#include <sqlite3.h>

namespace {

long peakKb() { return platform::peakMemoryKb(); }

int hold(const char* path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 2;
    if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) return 3;
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {}
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

int write(const QString& folder, int first, const QString& stopFile, int photoBytes)
{
    data::Database::setProgramFolder(folder);
    QByteArray photo(photoBytes, Qt::Uninitialized);
    for (int i = 0; i < photoBytes; ++i) photo[i] = char((i * 131 + first) & 0xFF);
    for (int key = first; !QFileInfo::exists(stopFile); ++key) {
        bool saved = false;
        try {
            data::Statement q = photoBytes > 0
                ? data::Statement(QStringLiteral("INSERT INTO Tbl_student (Sid, lname, fname, Bid, Picture) "
                                                 "VALUES (?, 'دانش آموز', 'نام', 1, ?)"),
                                  {key, photo})
                : data::Statement(
                    QStringLiteral("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (?, 'درس', 1, 1)"), {key});
            saved = q.run() == 1;
        } catch (const std::exception&) {
        }
        std::printf("%s %d\n", saved ? "saved" : "failed", key);
        std::fflush(stdout);
        // A failed save is told to the clerk; the next one opens the database afresh.
        if (!saved) data::Database::close();
        QThread::msleep(1);
    }
    data::Database::close();
    return 0;
}

int restore(const QString& folder, const QString& file)
{
    data::Database::setProgramFolder(folder);
    data::Database::shared();  // the program as it runs: its connection open
    const long idle = peakKb();
    const data::backup::BackupResult result = data::backup::restoreDatabase(file);
    std::printf("peak %ld\n%s\n", peakKb() - idle, result ? "done" : qPrintable(result.detail));
    data::Database::close();
    return result ? 0 : 1;
}

int session(const QString& folder)
{
    data::Database::setProgramFolder(folder);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line);
        if (command == QLatin1String("courses")) {
            // As a window activated again: a cursor over the table, and one look-up.
            data::RecordCursor courses(QStringLiteral("Tbl_lessen"));
            data::Statement name(QStringLiteral("SELECT booknam FROM Tbl_lessen WHERE Cid = ?"), {101});
            const QString booknam = name.next() ? name.cell(0).text() : QStringLiteral("-");
            std::printf("courses %d %s\n", courses.recordCount(), qPrintable(booknam));
        } else if (command.startsWith(QLatin1String("add "))) {
            const int key = command.mid(4).toInt();
            try {
                data::RecordCursor courses(QStringLiteral("Tbl_lessen"));
                courses.addNew();
                courses.updateWith({{QStringLiteral("Cid"), key},
                                    {QStringLiteral("booknam"), QStringLiteral("درس")},
                                    {QStringLiteral("Bid"), 1},
                                    {QStringLiteral("vahed"), 1}});
                std::printf("saved %d\n", key);
            } catch (const data::StoreError& e) {
                std::printf("failed %d %s\n", key, qPrintable(e.message()));
            }
        }
        std::fflush(stdout);
    }
    data::Database::close();
    return 0;
}

int show(int argc, char** argv)
{
    QApplication application(argc, argv);
    forms::setupApplication(application);
    QTemporaryDir registry;
    com::SetClassRegistryPath(registry.filePath("classes.reg").toStdString());
    com::RegisterServer(argv[4]);
    app::registerBackupWindows();
    forms::Form* form = forms::show(QString::fromLatin1(argv[2]));
    if (auto* bar = form->findChild<com::ControlWidget*>(QStringLiteral("Progress1"))) {
        bar->show();
        com::PutProperty(bar->object(), progres::dispid::Value, com::MakeI4(std::atoi(argv[3])));
    }
    if (auto* cancel = form->findChild<QPushButton*>(QStringLiteral("Command3"))) cancel->show();
    for (const char* name : {"Command1", "Command2"})
        if (auto* b = form->findChild<QPushButton*>(QLatin1String(name))) b->setEnabled(false);
    return application.exec();
}

}  // namespace

int g_killAt = 0;
int g_statements = 0;

int upgrade(const QString& path, int killAt)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 2;
    data::history::installFunctions(db, true);
    g_killAt = killAt;
    // Every statement the engine starts, those of the triggers' programs included.
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void*, void*, void*) {
            if (++g_statements == g_killAt) {
#ifdef Q_OS_WIN
                std::_Exit(137);  // ends at once, as a kill does: nothing flushed, nothing closed
#else
                ::raise(SIGKILL);
#endif
            }
            return 0;
        },
        nullptr);
    try {
        data::upgradeFile(db, QFileInfo(path).absolutePath() + QStringLiteral("/DataBase.before-upgrade.mdb"));
    } catch (const data::StoreError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.detail()));
        return 1;
    }
    sqlite3_close(db);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "show") return show(argc, argv);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("hold")) return hold(argv[2]);
    if ((args.size() == 5 || args.size() == 6) && args[1] == QLatin1String("write"))
        return write(args[2], args[3].toInt(), args[4], args.size() == 6 ? args[5].toInt() : 0);
    if (args.size() == 3 && args[1] == QLatin1String("session")) return session(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("restore")) return restore(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("upgrade")) return upgrade(args[2], args[3].toInt());
    std::fprintf(stderr, "usage: backup_helper hold|write|session|restore ...\n");
    return 64;
}
