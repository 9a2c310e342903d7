/*
 * Inserts school rows through TestDatabase::exec, reads a grid back as text lines, and makes and
 * tears down the fixtures around each window test. A builder inserts just its own row; the rows
 * its ids refer to are left to the caller.
 */
#include "tests/support/school.h"

#include "forms/data_grid.h"

namespace testing_support {

void addStudent(TestDatabase& db, const Student& s)
{
    // The values bind by position, so this list and the column list must keep the same order.
    db.exec(QStringLiteral("INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, jabfader, telfader,"
                           " telhome, adres, Bid, vdate, Picture) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {s.sid, s.lname, s.fname, s.fader, s.brithdate, s.code, s.jabfader, s.telfader, s.telhome, s.adres, s.bid,
             s.vdate, s.picture});
}

void addCourse(TestDatabase& db, qint64 cid, const QString& booknam, qint64 bid, double vahed)
{
    db.exec(QStringLiteral("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES (?,?,?,?)"),
            {cid, booknam, bid, vahed});
}

void addTeacher(TestDatabase& db, qint64 tid, const QString& name, qint64 cid, const QString& madrak,
                const QString& tel, const QString& addres)
{
    db.exec(QStringLiteral("INSERT INTO Tbl_techer (Tid, name, madrak, tel, cid, addres) VALUES (?,?,?,?,?,?)"),
            {tid, name, madrak, tel, cid, addres});
}

void addSelection(TestDatabase& db, qint64 sid, qint64 cid, qint64 tid)
{
    db.exec(QStringLiteral("INSERT INTO Tbl_select (Sid, Cid, Tid) VALUES (?,?,?)"), {sid, cid, tid});
}

void addGrade(TestDatabase& db, qint64 sid, qint64 cid, double no)
{
    db.exec(QStringLiteral("INSERT INTO Tbl_no (Sid, Cid, No) VALUES (?,?,?)"), {sid, cid, no});
}

QStringList gridRows(const forms::DataGrid* grid)
{
    // A grid without rows gives an empty list, not one empty line.
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->gridColumns().size(); ++c) cells << grid->cellText(r, c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

void WindowTest::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_ui = std::make_unique<ScriptedUi>();
}

void WindowTest::cleanup()
{
    m_db.reset();  // unloads every window first
    // Goes second, so that a message box or file dialog opened while a window unloads still meets
    // the script.
    m_ui.reset();
}

}  // namespace testing_support
