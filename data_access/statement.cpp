#include "data_access/statement.h"

#include "data_access/database.h"
#include "data_access/store_error.h"

#include <sqlite3.h>

namespace data {

Statement::Statement(const QString& sql, const QVariantList& params) : m_db(Database::handle()), m_sql(sql)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) fail("prepare");
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& p = params[i];
        int rc = SQLITE_OK;
        if (!p.isValid() || p.isNull()) {
            rc = sqlite3_bind_null(m_stmt, i + 1);
        } else {
            switch (p.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(m_stmt, i + 1, p.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, i + 1, p.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = p.toByteArray();
                rc = sqlite3_bind_blob64(m_stmt, i + 1, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = p.toString().toUtf8();
                rc = sqlite3_bind_text64(m_stmt, i + 1, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK) fail("bind");
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

bool Statement::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(m_stmt);
        return false;
    }
    fail("step");
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(m_stmt, column);
        return QVariant(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(m_stmt, column)));
    }
    case SQLITE_TEXT: {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return QVariant();
    }
}

void Statement::fail(const char* what) const
{
    const QString detail = QStringLiteral("%1: %2 [%3]").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(m_db)), m_sql);
    const bool missing = detail.contains(QStringLiteral("no such"), Qt::CaseInsensitive);
    throw StoreError(missing ? StoreError::Kind::NoSuchTable : StoreError::Kind::Refused,
                     missing ? QStringLiteral("جدول یا پرس‌وجوی لازم در بانک اطلاعات نیست.")
                             : QStringLiteral("بانک اطلاعات این کار را نپذیرفت؛ چیزی تغییر نکرد."),
                     detail);
}

} // namespace data
