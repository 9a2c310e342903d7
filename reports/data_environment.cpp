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
// Query1's own rows in its own order, spelled out for the file's engine: read along the
// grades' key (student, course), which is the order Query1 asks for, instead of sorting
// every grade line before the first one comes (a million lines at a district). The engine
// is held to that order of its tables. Query1 itself still has to be there.
constexpr const char* kCommand2InKeyOrder =
    "SELECT s.Sid AS Sid, s.lname AS lname, s.fname AS fname, s.fader AS fader, s.Bid AS Bid, "
    "b.basename AS basename, l.Cid AS Cid, l.booknam AS booknam, l.vahed AS vahed, n.No AS No "
    "FROM Tbl_no n CROSS JOIN Tbl_student s CROSS JOIN Tbl_lessen l LEFT JOIN Tbl_base b ON b.Bid = s.Bid "
    "WHERE s.Sid = n.Sid AND l.Cid = n.Cid ORDER BY n.Sid, n.Cid";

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
    return run(QString::fromLatin1(kCommand2InKeyOrder), source, "SELECT * FROM Query1 LIMIT 0");
}

engine::RowSet DataEnvironment1::Command2First(int lines)
{
    const QString source = QStringLiteral("پرس‌وجوی کارنامه (Query1)");
    const QString sql = QString::fromLatin1(data::Database::onServer() ? kCommand2 : kCommand2InKeyOrder);
    return run(sql + QStringLiteral(" LIMIT ?"), source, "SELECT * FROM Query1 LIMIT 0", {lines});
}

QString DataEnvironment1::command2InKeyOrder()
{
    return data::Database::onServer() ? QString() : QString::fromLatin1(kCommand2InKeyOrder);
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
