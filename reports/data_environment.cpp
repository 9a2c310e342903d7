#include "reports/data_environment.h"

#include "data_access/database.h"
#include "data_access/store_error.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace reports {

namespace {

// Every column of the student table but the photo: a list of students never pulls photos.
constexpr const char* kCommand1 =
    "SELECT Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres, "
    "Bid, vdate FROM Tbl_student";
constexpr const char* kCommand2 = "SELECT * FROM Query1";

engine::RowSet run(const char* sql, const QString& source)
{
    QSqlQuery query(data::Database::connection());
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(sql))) {
        const QString detail = query.lastError().text();
        if (detail.contains(QStringLiteral("no such"), Qt::CaseInsensitive))
            throw data::StoreError(
                data::StoreError::Kind::NoSuchTable,
                QStringLiteral("%1 در بانک اطلاعات نیست؛ گزارش باز نشد.").arg(source), detail);
        throw data::StoreError(data::StoreError::Kind::Refused,
                               QStringLiteral("ردیف‌های گزارش از بانک اطلاعات خوانده نشد."), detail);
    }
    const QSqlRecord record = query.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i) columns << record.fieldName(i);
    const int n = columns.size();
    QVector<QVector<QVariant>> rows;
    while (query.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i) row[i] = query.value(i);
        rows.append(std::move(row));
    }
    if (query.lastError().isValid()) {
        const QString detail = query.lastError().text();
        query.finish();
        throw data::StoreError(data::StoreError::Kind::Refused,
                               QStringLiteral("ردیف‌های گزارش از بانک اطلاعات خوانده نشد."), detail);
    }
    query.finish();
    return engine::RowSet(std::move(columns), std::move(rows));
}

} // namespace

engine::RowSet DataEnvironment1::Command1()
{
    return run(kCommand1, QStringLiteral("جدول دانش‌آموزان (Tbl_student)"));
}

engine::RowSet DataEnvironment1::Command2()
{
    return run(kCommand2, QStringLiteral("پرس‌وجوی کارنامه (Query1)"));
}

engine::RowSet DataEnvironment1::command(const QString& dataMember)
{
    if (dataMember.compare(QStringLiteral("Command1"), Qt::CaseInsensitive) == 0) return Command1();
    if (dataMember.compare(QStringLiteral("Command2"), Qt::CaseInsensitive) == 0) return Command2();
    throw data::StoreError(data::StoreError::Kind::NoSuchTable,
                           QStringLiteral("گزارش منبع داده‌ای به نام %1 ندارد.").arg(dataMember));
}

} // namespace reports
