#include "reports/data_environment.h"

#include "data_access/card_lines.h"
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

engine::RowSet run(const QString& sql, const QString& source, const char* requiredFirst = nullptr,
                   const QVariantList& params = {})
{
    try {
        if (requiredFirst) data::Statement(QString::fromLatin1(requiredFirst), {});
        data::Statement statement(sql, params);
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
    return run(QString::fromLatin1(kCommand1), QStringLiteral("جدول دانش‌آموزان (Tbl_student)"));
}

engine::RowSet DataEnvironment1::Command2()
{
    const QString source = QStringLiteral("پرس‌وجوی کارنامه (Query1)");
    // A server plans Query1 well by itself.
    if (data::Database::onServer()) return run(QString::fromLatin1(kCommand2), source);
    // The file's engine reads Query1's rows along the grades' key, unsorted; Query1 itself
    // still has to be there.
    return run(data::CardLines::allLinesSql(), source, "SELECT * FROM Query1 LIMIT 0");
}

engine::RowSet DataEnvironment1::Command2First(int lines)
{
    const QString source = QStringLiteral("پرس‌وجوی کارنامه (Query1)");
    const QString sql = data::Database::onServer() ? QString::fromLatin1(kCommand2) : data::CardLines::allLinesSql();
    return run(sql + QStringLiteral(" LIMIT ?"), source, "SELECT * FROM Query1 LIMIT 0", {lines});
}

QString DataEnvironment1::command2InKeyOrder()
{
    return data::Database::onServer() ? QString() : data::CardLines::allLinesSql();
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
