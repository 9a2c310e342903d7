#pragma once
// The schools of the student-list benchmarks, built straight through the sqlite3 C API: a
// program folder holding a copy of the installed database with students 1 to N, every
// column of theirs filled as a clerk fills it, and the process's own memory figures.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <sqlite3.h>

#include "data_access/history.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace student_school {

inline void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// photoOf(sid) gives a student's photo (no bytes: none); without it no student has one.
inline void makeSchool(const QString& folder, const QString& pristine, int students,
                       const std::function<QByteArray(int)>& photoOf = {})
{
    QDir(folder).mkpath(QStringLiteral("data"));
    const QString path = QDir(folder).filePath(QStringLiteral("data/DataBase.mdb"));
    if (!QFile::copy(pristine, path)) {
        std::fprintf(stderr, "cannot copy the database\n");
        std::exit(1);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    // A school as a fixture, not a clerk's changes: its rows are not in the history.
    data::history::installFunctions(db, false);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, jabfader, "
                             "telfader, telhome, adres, Bid, vdate, Picture) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                             "?, ?, ?, ?)",
                             -1, &st, nullptr),
          db);
    auto text = [&](int i, const QString& s) {
        const QByteArray u = s.toUtf8();
        sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    };
    for (int sid = 1; sid <= students; ++sid) {
        sqlite3_bind_int(st, 1, sid);
        text(2, QStringLiteral("مريم %1").arg(sid % 97));
        text(3, QStringLiteral("رضايي %1").arg(sid % 389));
        text(4, QStringLiteral("حسن"));
        text(5, QStringLiteral("1390/05/%1").arg(1 + sid % 28));
        text(6, QStringLiteral("00%1").arg(12345678 + sid));
        text(7, QStringLiteral("کارمند"));
        text(8, QStringLiteral("0912%1").arg(1000000 + sid));
        text(9, QStringLiteral("021%1").arg(5000000 + sid));
        text(10, QStringLiteral("تهران، خيابان آزادي، کوچه %1").arg(sid % 50));
        sqlite3_bind_int(st, 11, 1 + sid % 12);
        text(12, QStringLiteral("1402"));
        const QByteArray photo = photoOf ? photoOf(sid) : QByteArray();
        if (photo.isEmpty())
            sqlite3_bind_null(st, 13);
        else
            sqlite3_bind_blob(st, 13, photo.constData(), int(photo.size()), SQLITE_STATIC);
        check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// A figure of /proc/self/status in KB ("VmRSS:", "VmHWM:"), or -1.
inline long statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Syncs the file and drops its pages from the system's cache; returns the share of its pages
// (per cent) still resident afterwards. Only ever called with no connection open on it: a
// descriptor of a database file closed while a connection holds locks would drop them.
inline double dropFromCache(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    double resident = -1;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size > 0) {
        void* map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            const size_t pages = (size_t(size) + size_t(page) - 1) / size_t(page);
            std::vector<unsigned char> in(pages);
            if (::mincore(map, size_t(size), in.data()) == 0) {
                size_t count = 0;
                for (unsigned char b : in) count += b & 1;
                resident = 100.0 * double(count) / double(pages);
            }
            ::munmap(map, size_t(size));
        }
    }
    ::close(fd);
    return resident;
}

}  // namespace student_school
