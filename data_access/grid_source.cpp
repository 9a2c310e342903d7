#include "data_access/grid_source.h"

#include "data_access/database.h"
#include "data_access/store_error.h"
#include "data_access/typed_value.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace data {

namespace {

QString quoted(const QString& identifier)
{
    QString q = identifier;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}

bool isTableName(const QString& source)
{
    static const QRegularExpression name(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_]*\\s*$"));
    return name.match(source).hasMatch();
}

} // namespace

GridSource::GridSource(QObject* parent) : QObject(parent) {}

void GridSource::setRecordSource(const QString& tableOrQuery, const QVariantList& params)
{
    QVariantList bound;
    for (const QVariant& p : params)
        bound << (p.typeId() == QMetaType::QString ? QVariant(toKey(p.toString(), QString())) : p);
    m_source = tableOrQuery;
    m_params = bound;
}

void GridSource::requireFields(const QStringList& fields)
{
    for (const QString& f : fields) {
        bool known = false;
        for (const QString& r : m_required) known = known || r.compare(f, Qt::CaseInsensitive) == 0;
        if (!known) m_required << f;
    }
}

QString GridSource::statement() const
{
    QString from = isTableName(m_source) ? quoted(m_source.trimmed()) : QStringLiteral("(%1)").arg(m_source);
    if (m_required.isEmpty()) {
        if (isTableName(m_source)) return QStringLiteral("SELECT * FROM %1").arg(from);
        return m_source;
    }
    QStringList cols;
    for (const QString& f : m_required) cols << quoted(f);
    return QStringLiteral("SELECT %1 FROM %2").arg(cols.join(','), from);
}

void GridSource::refresh()
{
    if (m_source.trimmed().isEmpty()) return;
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    const QString sql = statement();
    bool ok = q.prepare(sql);
    if (ok) {
        for (int i = 0; i < m_params.size(); ++i) q.bindValue(i, m_params[i]);
        ok = q.exec();
    }
    if (!ok) {
        const QString detail = q.lastError().text();
        const bool missing = detail.contains(QStringLiteral("no such"), Qt::CaseInsensitive);
        throw StoreError(missing ? StoreError::Kind::NoSuchTable : StoreError::Kind::Refused,
                         missing ? QStringLiteral("جدول یا پرس‌وجوی این فهرست در بانک اطلاعات نیست.")
                                 : QStringLiteral("فهرست از بانک اطلاعات خوانده نشد."),
                         detail + QStringLiteral(" [") + sql + ']');
    }
    const QSqlRecord rec = q.record();
    QStringList columns;
    for (int i = 0; i < rec.count(); ++i) columns << rec.fieldName(i);
    QVector<QVector<QVariant>> rows;
    const int n = rec.count();
    while (q.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i) row[i] = q.value(i);
        rows.append(std::move(row));
    }
    q.finish();
    m_columns = columns;
    m_rows = std::move(rows);
    m_current = m_rows.isEmpty() ? -1 : 0;
    emit refreshed();
}

int GridSource::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant GridSource::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size()) return QVariant();
    return m_rows[row][column];
}

QVariant GridSource::value(int row, const QString& column) const
{
    return value(row, columnIndex(column));
}

void GridSource::setCurrentRow(int row)
{
    m_current = (row >= 0 && row < m_rows.size()) ? row : -1;
}

QVariant GridSource::field(const QString& name) const
{
    return value(m_current, name);
}

QString GridSource::fieldText(const QString& name) const
{
    return displayText(field(name));
}

} // namespace data
