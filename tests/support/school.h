#pragma once
// Rows of the school for setting up a case, and the shared fixture of the window tests.
//
//   testing_support::addCourse(db, 10, "رياضي", 7, 3);
//   testing_support::addTeacher(db, 1, "احمدي", 10);
//   testing_support::addStudent(db, {1001});
//   testing_support::addSelection(db, 1001, 10, 1);
//   testing_support::addGrade(db, 1001, 10, 15);
//
// Each builder adds one row through the program's shared connection and fails the case when
// the row is refused.
#include "tests/support/test_database.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace forms {
class DataGrid;
}

namespace testing_support {

// A student; what a case does not set gets a plain value of its own.
struct Student {
    Student(qint64 sid = 0) : sid(sid) {}

    qint64 sid;
    QString lname = QStringLiteral("علي");
    QString fname = QStringLiteral("رضايي");
    QString fader = QStringLiteral("حسن");
    QString brithdate = QStringLiteral("1390/02/03");
    QString code = QStringLiteral("0012345678");
    QString jabfader = QStringLiteral("معلم");
    QString telfader = QStringLiteral("0911");
    QString telhome = QStringLiteral("021");
    QString adres = QStringLiteral("تهران");
    QVariant bid = 7;
    QString vdate = QStringLiteral("1402");
    QVariant picture;  // the photo's bytes, or none
};

void addStudent(TestDatabase& db, const Student& student);
void addCourse(TestDatabase& db, qint64 cid, const QString& booknam, qint64 bid, double vahed);
void addTeacher(TestDatabase& db, qint64 tid, const QString& name, qint64 cid,
                const QString& madrak = QStringLiteral("ليسانس"), const QString& tel = QStringLiteral("021"),
                const QString& addres = QStringLiteral("تهران"));
void addSelection(TestDatabase& db, qint64 sid, qint64 cid, qint64 tid);
void addGrade(TestDatabase& db, qint64 sid, qint64 cid, double no);

// The rows of a grid as "cell|cell|..." lines, for readable failures.
QStringList gridRows(const forms::DataGrid* grid);

// The base of the window tests: every case starts from a fresh program folder with the
// installed database (m_db) and scripted message boxes and file dialogs (m_ui), and ends with
// every window unloaded. A case class that needs more at the start or end of each case calls
// these from its own init() and cleanup().
class WindowTest : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ScriptedUi> m_ui;

protected slots:
    void init();
    void cleanup();
};

}  // namespace testing_support
