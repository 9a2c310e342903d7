#pragma once
// Fixtures shared by the tests.
//
// TestDatabase: a fresh program folder in a temporary directory holding a copy of the
// pristine database (data/DataBase.mdb); the program's database location points there for
// the fixture's lifetime, so every test case starts from the same data and no test touches
// the built program's own database.
//
// With VORLAN_TEST_ENGINE=server (CTest runs the tests that speak to the records through the
// program's layers a second time so), the program folder holds data/server.conf instead,
// naming a database of the test cluster made from the server schema for this test program;
// each fixture empties it back to the twelve grade levels. The program connects as the
// clerks' role, which may only read and write rows.
//
// ScriptedUi: the scripted message boxes and file dialogs, installed for its lifetime.
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

#include "tests/support/scripted_services.h"

namespace data {
class Connection;
}

namespace testing_support {

// The exit code of a records-server variant started without the test server: CTest counts it
// as skipped (SKIP_RETURN_CODE of the variants, tests/server/CMakeLists.txt).
inline constexpr int kSkipWithoutServer = 77;

class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Whether this run keeps the records on the test server.
    static bool onServer();

    // Another connection to the same records, as another clerk's program would have.
    std::unique_ptr<data::Connection> otherConnection() const;

    QString folder() const { return m_dir.path(); }
    QString path() const;

    // Runs a statement on the program's shared connection; fails the test on error.
    void exec(const QString& sql, const QVariantList& params = {});
    // Changes the schema as its owner would (on a server the clerks' role may not); the next
    // fixture starts from the program's schema again.
    void execAsOwner(const QString& sql);
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    int count(const QString& table, const QString& where = {}, const QVariantList& params = {});

private:
    QTemporaryDir m_dir;
};

struct ScriptedUi {
    forms::ScriptedMessageBoxes boxes;
    forms::ScriptedFileDialogs files;
};

// Runs one statement on a connection (another file's, opened with data::openSqliteFile): the
// engine's account of a failure, empty when it ran.
QString runOn(data::Connection& connection, const QString& sql, const QVariantList& params = {});

// Processes posted events (deferred deletes included) without waiting.
void processEvents();

}  // namespace testing_support
