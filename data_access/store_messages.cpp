/*
 * Builds the Persian sentences a clerk reads when a database, server, set-up or row operation
 * fails, and one for a finished upgrade. Each function returns a fresh QString from fixed text
 * plus its arguments; nothing is shared, so calls need no order. Sentences about a file go through
 * aboutFile, number complaints take their column's title from the schema, and the two fault enums
 * are turned into text by switches that fall back to refused(). Many sentences state that nothing
 * was changed or saved, which the caller must have made true.
 */
#include "data_access/store_messages.h"

#include "data_access/schema.h"

#include <QDir>

namespace data::messages {

namespace {

// A sentence about the database file, naming the file when there is one.
QString aboutFile(const QString& sentence, const QString& path)
{
    // The sentence comes without its closing mark, because the ending depends on the path: "X"
    // with no path gives "X.", and with C:/d/a.db on Windows gives "X:", a line break and
    // C:\d\a.db. Joining instead of arg() keeps a % in a path literal.
    return path.isEmpty() ? sentence + '.' : sentence + QStringLiteral(":\n") + QDir::toNativeSeparators(path);
}

}  // namespace

QString databaseMissing(const QString& path)
{
    return aboutFile(QStringLiteral("بانک اطلاعات پیدا نشد یا باز نمی‌شود"), path);
}

QString databaseDamaged(const QString& path)
{
    return aboutFile(QStringLiteral("پرونده بانک اطلاعات خراب است یا بانک اطلاعات این برنامه نیست"), path);
}

QString databaseBusy()
{
    return QStringLiteral("بانک اطلاعات در دست برنامه دیگری است؛ چیزی تغییر نکرد. کمی بعد دوباره امتحان کنید.");
}
QString diskFull() { return QStringLiteral("دیسک پر است؛ چیزی ذخیره نشد."); }
QString readOnly()
{
    return QStringLiteral(
        "پرونده یا پوشه بانک اطلاعات فقط‌خواندنی است؛ چیزی ذخیره نشد.");
}
QString ioFailed() { return QStringLiteral("خواندن یا نوشتن پرونده بانک اطلاعات ناموفق بود؛ چیزی تغییر نکرد."); }
QString schemaTooNew()
{
    return QStringLiteral(
        "این بانک اطلاعات را نسخه تازه‌تری از برنامه ساخته است و این برنامه آن را نمی‌شناسد؛ "
        "چیزی تغییر نکرد. برنامه را به‌روز کنید.");
}
QString serverSchemaOld()
{
    return QStringLiteral("بانک اطلاعات سرور از نسخه پیشین برنامه است؛ چیزی تغییر نکرد. مدیر سرور باید آن را با "
                          "دستور vorlan-server upgrade به‌روز کند.");
}
QString databaseUpgraded(const QString& copy)
{
    // The text ends in the Persian word for "in", so it reads as a whole sentence only when copy
    // is not empty.
    return aboutFile(QStringLiteral("بانک اطلاعات به نسخه تازه برنامه درآمد. نسخه پیشین آن نگه داشته شد در"), copy);
}
QString serverUnreachable() { return QStringLiteral("سرور بانک اطلاعات در دسترس نیست؛ چیزی تغییر نکرد."); }

// Unlike serverUnreachable, this promises that the next operation connects again, so it fits only
// where the caller does that.
QString serverNotReachable()
{
    return QStringLiteral(
        "سرور بانک اطلاعات در دسترس نیست؛ اطلاعات تغییری نکرد. کار بعدی دوباره به سرور وصل می‌شود.");
}

QString serverLoginRefused()
{
    return QStringLiteral("سرور بانک اطلاعات ورود را نپذیرفت: رمز عبور یا نام کاربر درست نیست؛ اطلاعات تغییری نکرد.");
}

QString serverCertificateMismatch()
{
    return QStringLiteral(
        "گواهی سرور بانک اطلاعات با سروری که پرونده تنظیم نام می‌برد جور نیست؛ به آن وصل نشد و "
        "اطلاعات تغییری نکرد.");
}

QString serverTooManyConnections()
{
    return QStringLiteral(
        "سرور بانک اطلاعات اکنون اتصال بیشتری نمی‌پذیرد؛ اطلاعات تغییری نکرد. کمی بعد دوباره "
        "امتحان کنید.");
}

QString serverUnreachableAfter(int seconds)
{
    // arg(int) writes Latin digits under %1: 10 appears as 10, not in Persian digits.
    return QStringLiteral("سرور بانک اطلاعات در دسترس نیست (پس از %1 ثانیه انتظار)؛ اطلاعات تغییری نکرد. "
                          "کار بعدی دوباره به سرور وصل می‌شود.")
        .arg(seconds);
}

QString serverTimedOut(int seconds)
{
    return QStringLiteral("سرور بانک اطلاعات در %1 ثانیه پاسخ نداد و کار لغو شد؛ اطلاعات تغییری نکرد. "
                          "کمی بعد دوباره امتحان کنید.")
        .arg(seconds);
}

QString serverConfRefused(const QString& why)
{
    // why must be a complete sentence with its own full stop, since nothing follows %1 here.
    return QStringLiteral("پرونده تنظیم سرور (data/server.conf) پذیرفته نشد: %1").arg(why);
}
QString duplicateKey()
{
    return QStringLiteral("ردیفی با همین کد از قبل در بانک اطلاعات ثبت شده است؛ چیزی ذخیره نشد.");
}
QString wrongType() { return QStringLiteral("مقداری با نوع ستونش جور نیست؛ چیزی ذخیره نشد."); }
QString refused() { return QStringLiteral("بانک اطلاعات این کار را نپذیرفت؛ چیزی تغییر نکرد."); }
QString rowGone() { return QStringLiteral("این ردیف دیگر در بانک اطلاعات نیست؛ چیزی ذخیره نشد."); }

QString rowDeletedMeanwhile()
{
    // Says more than rowGone: another user deleted the row after this window showed it. The caller
    // must know that the row was there before.
    return QStringLiteral("این ردیف پس از نمایش در این پنجره به دست کاربر دیگری حذف شده است و دیگر در بانک "
                          "اطلاعات نیست؛ چیزی ذخیره نشد.");
}

QString rowChanged()
{
    // The second sentence says the window now shows the stored row, so the caller has to reload it
    // along with this message.
    return QStringLiteral("این ردیف پس از نمایش در این پنجره به دست کاربر دیگری تغییر کرده است؛ چیزی ذخیره نشد. "
                          "پنجره اکنون ردیف ثبت‌شده را نشان می‌دهد.");
}

QString rowNotStored() { return QStringLiteral("بانک اطلاعات ردیف تازه را نگه نداشت؛ چیزی ذخیره نشد."); }
QString noRowToEdit() { return QStringLiteral("ردیفی برای ویرایش انتخاب نشده است."); }
QString noRowToDelete() { return QStringLiteral("ردیفی برای حذف انتخاب نشده است."); }
QString tableOrQueryMissing()
{
    return QStringLiteral("جدول یا پرس‌وجوی لازم در بانک اطلاعات نیست.");
}
QString tableMissing(const QString& table) { return QStringLiteral("جدول «%1» در بانک اطلاعات نیست.").arg(table); }
QString columnMissing(const QString& column, const QString& table)
{
    // The two-argument arg() fills both places in one pass, so a column name that itself contains
    // %2 is left as it is. Chained calls would put the table's name into it.
    return QStringLiteral("ستون «%1» در جدول «%2» نیست.").arg(column, table);
}
QString notAWholeNumber(const QString& column)
{
    // The clerk sees the title from schema::columnTitle, whereas columnMissing prints the name
    // just as it was passed.
    return QStringLiteral("مقدار «%1» باید یک عدد صحیح باشد.").arg(schema::columnTitle(column));
}
QString notADecimal(const QString& column)
{
    return QStringLiteral("مقدار «%1» باید یک عدد باشد (مانند 18.5).").arg(schema::columnTitle(column));
}

QString serverConfRefused(ConfFault fault)
{
    // Without a default label, compilers can warn when a new ConfFault has no case. The QString
    // arguments select the other overload, so this does not call itself.
    switch (fault) {
    case ConfFault::Unreadable: return serverConfRefused(QStringLiteral("پرونده خوانده نمی‌شود."));
    case ConfFault::NotOneLine: return serverConfRefused(QStringLiteral("باید درست یک سطر اتصال داشته باشد."));
    case ConfFault::Unparsable: return serverConfRefused(QStringLiteral("سطر اتصال خوانا نیست."));
    case ConfFault::HasPassword:
        return serverConfRefused(
            QStringLiteral("رمز عبور در آن نوشته شده است؛ رمز را در پرونده رمز libpq (PGPASSFILE) بگذارید."));
    }
    return refused();
}

QString serverSetUpRefused(SetUpFault fault)
{
    switch (fault) {
    case SetUpFault::RoleUnnamed: return QStringLiteral("نقش کاربران برنامه معلوم نیست.");
    case SetUpFault::RoleMissing: return QStringLiteral("نقش کاربران برنامه روی سرور نیست.");
    case SetUpFault::RoleIsSuperuser: return QStringLiteral("نقش کاربران برنامه نباید مدیر کل سرور باشد.");
    // In PostgreSQL a table's owner can alter or drop it whatever has been granted, and by default
    // is not bound by its row policies.
    case SetUpFault::RoleOwnsTables:
        return QStringLiteral("نقش کاربران برنامه نباید صاحب جدول‌ها باشد.");
    case SetUpFault::DatabaseNotEmpty: return QStringLiteral("بانک اطلاعات روی سرور خالی نیست.");
    // One sentence covers three powers: creating roles, creating databases and bypassing row
    // rules.
    case SetUpFault::RoleMayChangeRoles:
        return QStringLiteral(
            "نقش کاربران برنامه نباید اجازه ساختن نقش یا بانک اطلاعات یا گذشتن از قاعده‌های ردیف‌ها را داشته باشد.");
    case SetUpFault::RoleCanLogIn:
        return QStringLiteral("نقش گروه کاربران برنامه نباید بتواند وارد سرور شود؛ هر کاربر ورود جداگانه خود را دارد.");
    case SetUpFault::SchemaOpen:
        return QStringLiteral(
            "نقش دیگری جز صاحب جدول‌ها هنوز می‌تواند در طرح‌واره بانک اطلاعات چیزی بسازد.");
    case SetUpFault::ClerkExists: return QStringLiteral("نقشی با این نام از قبل روی سرور هست.");
    case SetUpFault::NotAClerk: return QStringLiteral("این نقش ورود یکی از کاربران برنامه نیست.");
    case SetUpFault::GroupUnknown: return QStringLiteral("نقش گروه کاربران برنامه معلوم نیست.");
    }
    // Reached only by a value outside the cases above; the general refusal keeps the result from
    // being empty.
    return refused();
}

}  // namespace data::messages
