/*
 * Turns cells into Qt values and runs statements and transactions on whichever connection is
 * given, or on the shared one. A Statement is prepared and bound when constructed, so SQL errors
 * surface there, before the first step. Transaction begins in its constructor and has to be
 * committed explicitly.
 */
#include "data_access/statement.h"

#include "data_access/database.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"
#include "data_access/typed_value.h"

namespace data {

QString Cell::text() const
{
    switch (type) {
    case CellType::Text: return QString::fromUtf8(data, size);
    case CellType::Integer: return QString::number(integer);
    case CellType::Real: return decimalText(real);
    default: return QString();
    }
}

QByteArray Cell::bytes() const
{
    if (type == CellType::Text || type == CellType::Blob) return QByteArray(data, size);
    return QByteArray();
}

QVariant Cell::toVariant() const
{
    switch (type) {
    case CellType::Integer: return QVariant(integer);
    case CellType::Real: return QVariant(real);
    case CellType::Text: return QVariant(QString::fromUtf8(data, size));
    case CellType::Blob: return QVariant(QByteArray(data, size));
    default: return QVariant();
    }
}

// Doubles inner quotes, so a"b becomes "a""b" and stays one identifier.
QString quotedName(const QString& name)
{
    QString q = name;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}

Statement::Statement(const QString& sql, const QVariantList& params) : m_impl(Database::shared().prepare(sql, params))
{
}

Statement::Statement(Connection& connection, const QString& sql, const QVariantList& params)
    : m_impl(connection.prepare(sql, params))
{
}

qint64 Statement::run()
{
    while (m_impl->step()) {}
    return m_impl->rowsChanged();
}

// The count is known only after the write has run, so throwing does not undo it; when several rows
// changed, only a surrounding Transaction takes them back.
void Statement::runChangingOneRow(const QString& message)
{
    const qint64 changed = run();
    if (changed != 1)
        throw StoreError(StoreError::Kind::NothingChanged, message.isEmpty() ? messages::rowGone() : message,
                         QStringLiteral("%1 rows changed where one was expected").arg(changed));
}

Transaction::Transaction(Connection& connection) : m_connection(connection) { m_connection.begin(); }

Transaction::Transaction() : Transaction(Database::shared()) {}

Transaction::~Transaction()
{
    if (!m_open) return;
    // An exception leaving a destructor would end the program.
    try {
        m_connection.rollback();
    } catch (...) {
        // The engine ends a transaction it cannot roll back by itself.
    }
}

void Transaction::commit()
{
    m_connection.commit();
    // Cleared only after success: a commit that throws leaves m_open true, and the destructor
    // rolls back.
    m_open = false;
}

}  // namespace data
