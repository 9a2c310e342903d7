#include "reports/data_environment.h"

#include "data_access/database.h"
#include "data_access/store_error.h"

#include "data_access/statement.h"

namespace reports {

namespace {

// Every column of the student table but the photo: a list of students never pulls photos.
constexpr const char* kCommand1 =
    "SELECT Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres, "
    "Bid, vdate FROM Tbl_student ORDER BY Sid";
constexpr const char* kCommand2 = "SELECT * FROM Query1";

engine::RowSet run(const char* sql, const QString& source)
{
    try {
        data::Statement statement(QString::fromLatin1(sql), {});
        return engine::RowSet::fromStatement(statement);
    } catch (const data::StoreError& error) {
        // A missing table or query is said as the report's own failure, naming it.
        if (error.kind() == data::StoreError::Kind::NoSuchTable)
            throw data::StoreError(data::StoreError::Kind::NoSuchTable,
                                   QStringLiteral("%1 در بانک اطلاعات نیست؛ گزارش باز نشد.").arg(source),
                                   error.detail());
        throw;  // the store's own sentence says it best
    }
}

}  // namespace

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
    throw data::StoreError(
        data::StoreError::Kind::NoSuchTable,
        QStringLiteral("گزارش منبع داده‌ای به نام %1 ندارد.").arg(dataMember));
}

}  // namespace reports
