#include "tests/support/test_database.h"

#include "data_access/database.h"
#include "data_access/module1.h"
#include "forms/form.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QTest>

namespace testing_support {

TestDatabase::TestDatabase()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    const QString target = path();
    if (!QFile::copy(QStringLiteral(VORLAN_PRISTINE_DB), target))
        qFatal("cannot copy the pristine database %s", VORLAN_PRISTINE_DB);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    data::Database::setProgramFolder(m_dir.path());
    data::resetModule1();
}

TestDatabase::~TestDatabase()
{
    forms::unloadAll();
    processEvents();
    data::Database::close();
    data::Database::setProgramFolder(QString());
    data::resetModule1();
}

QString TestDatabase::path() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("data/DataBase.mdb"));
}

void TestDatabase::exec(const QString& sql, const QVariantList& params)
{
    QSqlQuery q(data::Database::connection());
    if (!q.prepare(sql)) QFAIL(qPrintable(q.lastError().text() + " in " + sql));
    for (int i = 0; i < params.size(); ++i) q.bindValue(i, params[i]);
    if (!q.exec()) QFAIL(qPrintable(q.lastError().text() + " in " + sql));
}

QVariant TestDatabase::scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery q(data::Database::connection());
    q.prepare(sql);
    for (int i = 0; i < params.size(); ++i) q.bindValue(i, params[i]);
    if (!q.exec()) {
        qWarning("%s in %s", qPrintable(q.lastError().text()), qPrintable(sql));
        return {};
    }
    return q.next() ? q.value(0) : QVariant();
}

int TestDatabase::count(const QString& table, const QString& where, const QVariantList& params)
{
    return scalar(QStringLiteral("SELECT count(*) FROM ") + table + (where.isEmpty() ? QString() : " WHERE " + where),
                  params)
        .toInt();
}

void processEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace testing_support
