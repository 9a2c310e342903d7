#pragma once
// Fixtures shared by the tests.
//
// TestDatabase: a fresh program folder in a temporary directory holding a copy of the
// pristine database (data/DataBase.mdb); the program's database location points there for
// the fixture's lifetime, so every test case starts from the same data and no test touches
// the built program's own database.
//
// ScriptedUi: the scripted message boxes and file dialogs, installed for its lifetime.
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include "forms/scripted_services.h"

namespace testing_support {

class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    QString folder() const { return m_dir.path(); }
    QString path() const;

    // Runs a statement on the program's shared connection; fails the test on error.
    void exec(const QString& sql, const QVariantList& params = {});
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

// Processes posted events (deferred deletes included) without waiting.
void processEvents();

} // namespace testing_support
