#pragma once
// A school made of records alone, as a district's is: every student with his fields filled,
// 5 course selections and 10 grades each, 40 courses and 40 teachers, no photos (a million
// students make about 800 MB). Filled straight through the sqlite3 C API into a copy of the
// installed database at `path`; kept in the benchmark cache (school_cache.h) by its callers.
#include "data_access/history.h"

#include <QFile>
#include <QString>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace record_school {

constexpr int kGenerator = 1;  // raise when makeRecordSchool fills a school differently

inline void die(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

inline void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err);
        std::exit(1);
    }
}

// Records alone: every student with his fields filled, 5 course selections and 10 grades,
// 40 courses and 40 teachers.
inline void makeRecordSchool(const QString& path, int students)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("cannot open the database");
    data::history::installFunctions(db, false);  // a fixture, not a clerk's changes
    exec(db, "PRAGMA journal_mode = OFF");
    exec(db, "PRAGMA synchronous = OFF");
    exec(db, "BEGIN");
    exec(db,
         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 40) "
         "INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) SELECT i, 'درس ' || i, 1 + i % 12, 1 + i % 3 FROM c");
    exec(db,
         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 40) "
         "INSERT INTO Tbl_techer (Tid, name, madrak, tel, cid, addres) "
         "SELECT i, 'معلم ' || i, 'ليسانس', '0912' || i, i, 'تهران' FROM c");
    sqlite3_stmt* student = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, jabfader, telfader, "
                       "telhome, adres, Bid, vdate) VALUES (?1, 'مريم ' || (?1 % 97), 'رضايي ' || (?1 % 389), "
                       "'حسن', '1390/05/' || (1 + ?1 % 28), '00' || (12345678 + ?1), 'کارمند', "
                       "'0912' || (1000000 + ?1), '021' || (5000000 + ?1), 'تهران، خيابان آزادي، کوچه ' || (?1 % 50), "
                       "1 + ?1 % 12, '1402')",
                       -1, &student, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Tbl_select (Sid, Cid, Tid) VALUES (?, ?, ?)", -1, &select, nullptr);
    sqlite3_stmt* grade = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Tbl_no (Sid, Cid, No) VALUES (?, ?, ?)", -1, &grade, nullptr);
    for (int i = 1; i <= students; ++i) {
        sqlite3_bind_int(student, 1, i);
        if (sqlite3_step(student) != SQLITE_DONE) die("insert failed");
        sqlite3_reset(student);
        for (int k = 0; k < 10; ++k) {
            const int cid = 1 + (i + k * 4) % 40;
            if (k < 5) {
                sqlite3_bind_int(select, 1, i);
                sqlite3_bind_int(select, 2, cid);
                sqlite3_bind_int(select, 3, cid);
                if (sqlite3_step(select) != SQLITE_DONE) die("insert failed");
                sqlite3_reset(select);
            }
            sqlite3_bind_int(grade, 1, i);
            sqlite3_bind_int(grade, 2, cid);
            sqlite3_bind_double(grade, 3, (i * 7 + k * 3) % 21 + (k % 2 ? 0.5 : 0.0));
            if (sqlite3_step(grade) != SQLITE_DONE) die("insert failed");
            sqlite3_reset(grade);
        }
    }
    sqlite3_finalize(student);
    sqlite3_finalize(select);
    sqlite3_finalize(grade);
    exec(db, "COMMIT");
    exec(db, "PRAGMA journal_mode = DELETE");
    sqlite3_close(db);
}

}  // namespace record_school
