#include "data_access/database.h"

#include "data_access/store_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

namespace data {

namespace {

const char* const kConnection = "vorlan";
QString g_programFolder;

QString missingMessage(const QString& path)
{
    return QStringLiteral("بانک اطلاعات پیدا نشد یا باز نمی‌شود:\n%1").arg(QDir::toNativeSeparators(path));
}

} // namespace

QString Database::programFolder()
{
    if (!g_programFolder.isEmpty()) return g_programFolder;
    return QCoreApplication::applicationDirPath();
}

void Database::setProgramFolder(const QString& folder)
{
    close();
    g_programFolder = folder;
}

QString Database::databasePath()
{
    return QDir(programFolder()).filePath(QStringLiteral("data/DataBase.mdb"));
}

QSqlDatabase Database::openExisting(const QString& path, const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // mode=rw opens read-write and never creates the file.
    db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                       + QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open())
        throw StoreError(StoreError::Kind::Missing, missingMessage(path), db.lastError().text());
    // Opening is lazy in the engine: reading the schema tells a database from another file.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QString detail = probe.lastError().text();
        probe = QSqlQuery();
        db.close();
        throw StoreError(StoreError::Kind::Missing,
                         QStringLiteral("پرونده بانک اطلاعات خراب است یا بانک اطلاعات این برنامه نیست:\n%1")
                             .arg(QDir::toNativeSeparators(path)),
                         detail);
    }
    return db;
}

QSqlDatabase Database::connection()
{
    if (QSqlDatabase::contains(kConnection)) {
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        if (db.isOpen()) return db;
    }
    close();
    try {
        return openExisting(databasePath(), kConnection);
    } catch (...) {
        close();
        throw;
    }
}

bool Database::isOpen()
{
    return QSqlDatabase::contains(kConnection) && QSqlDatabase::database(kConnection, false).isOpen();
}

sqlite3* Database::handle()
{
    QSqlDatabase db = connection();
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0) {
        if (sqlite3* h = *static_cast<sqlite3* const*>(v.constData())) return h;
    }
    throw StoreError(StoreError::Kind::Missing, missingMessage(databasePath()), QStringLiteral("no sqlite3 handle"));
}

void Database::close()
{
    if (!QSqlDatabase::contains(kConnection)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(kConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
}

} // namespace data
