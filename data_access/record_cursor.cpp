#include "data_access/record_cursor.h"

#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/typed_value.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <stdexcept>

namespace data {

namespace {

QString quoted(const QString& identifier)
{
    QString q = identifier;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}

[[noreturn]] void refused(const QSqlQuery& q)
{
    const QString detail = q.lastError().text();
    const bool duplicate = detail.contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive)
        || detail.contains(QStringLiteral("PRIMARY KEY"), Qt::CaseInsensitive);
    throw StoreError(StoreError::Kind::Refused,
                     duplicate ? QStringLiteral("ردیفی با همین کد از قبل در بانک اطلاعات ثبت شده است؛ چیزی ذخیره نشد.")
                               : QStringLiteral("بانک اطلاعات این کار را نپذیرفت؛ چیزی ذخیره نشد."),
                     detail);
}

void run(QSqlQuery& q, const QString& sql, const QVariantList& params)
{
    if (!q.prepare(sql)) refused(q);
    for (int i = 0; i < params.size(); ++i) q.bindValue(i, params[i]);
    if (!q.exec()) refused(q);
}

} // namespace

RecordCursor::RecordCursor(const QString& table)
{
    setRecordSource(table);
}

void RecordCursor::setRecordSource(const QString& table)
{
    m_table = table;
    try {
        refresh();
    } catch (...) {
        close();  // a cursor that could not open is not open
        throw;
    }
}

void RecordCursor::refresh()
{
    m_mode = Mode::Browse;
    m_rowid = -1;
    m_values.clear();
    m_columns.clear();
    m_types.clear();
    const QString table = m_table;
    {
        QSqlQuery q(Database::connection());
        q.setForwardOnly(true);
        run(q, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table});
        while (q.next()) {
            m_columns << q.value(0).toString();
            m_types << q.value(1).toString().toUpper();
        }
    }
    if (m_columns.isEmpty()) {
        m_table.clear();
        throw StoreError(StoreError::Kind::NoSuchTable,
                         QStringLiteral("جدول «%1» در بانک اطلاعات نیست.").arg(table));
    }
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    run(q, QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 1").arg(quoted(m_table)), {});
    const qint64 first = q.next() ? q.value(0).toLongLong() : -1;
    q.finish();
    // The first row is the current one; its columns are read when they are asked for, so
    // opening a cursor over the students never reads a photo nobody looks at.
    m_rowid = first;
    m_loaded = false;
}

int RecordCursor::columnIndex(const QString& column) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(column, Qt::CaseInsensitive) == 0) return i;
    if (m_table.isEmpty()) throw std::logic_error("record cursor is not open");
    throw StoreError(StoreError::Kind::NoSuchTable,
                     QStringLiteral("ستون «%1» در جدول «%2» نیست.").arg(column, m_table));
}

QVariant RecordCursor::convert(int col, const QVariant& value) const
{
    if (!value.isValid() || value.isNull()) return QVariant();
    const QString& type = m_types[col];
    const QString& name = m_columns[col];
    const bool isText = value.typeId() == QMetaType::QString;
    if (type == QLatin1String("INTEGER") || type == QLatin1String("INT")) {
        if (isText) return toKey(value.toString(), name);
        const double d = value.toDouble();
        if (d != std::floor(d)) toKey(value.toString(), name);  // throws
        return value.toLongLong();
    }
    if (type == QLatin1String("REAL")) {
        if (isText) return toDecimal(value.toString(), name);
        return value.toDouble();
    }
    if (type == QLatin1String("BLOB")) {
        const QByteArray bytes = value.toByteArray();
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    QString text = value.toString();
    if (text.isNull()) text = QStringLiteral("");
    return text;
}

void RecordCursor::ensureLoaded() const
{
    if (m_rowid >= 0 && !m_loaded) const_cast<RecordCursor*>(this)->loadCurrent(m_rowid);
}

void RecordCursor::loadCurrent(qint64 rowid)
{
    m_loaded = true;
    QStringList cols;
    for (const QString& c : m_columns) cols << quoted(c);
    Statement q(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(cols.join(','), quoted(m_table)), {rowid});
    if (!q.next()) {
        m_rowid = -1;
        m_values.clear();
        return;
    }
    m_values.resize(m_columns.size());
    for (int i = 0; i < m_columns.size(); ++i) m_values[i] = q.value(i);
    m_rowid = rowid;
}

void RecordCursor::ensureOpen()
{
    if (m_table.isEmpty()) throw std::logic_error("record cursor is not open");
    // An earlier refresh failed (the database was missing, say): try again, so the clerk
    // hears the real reason.
    if (m_columns.isEmpty()) refresh();
}

bool RecordCursor::findFirst(const QList<KeyValue>& keys)
{
    ensureOpen();
    m_mode = Mode::Browse;
    QStringList where;
    QVariantList params;
    for (const KeyValue& k : keys) {
        const int col = columnIndex(k.column);
        where << quoted(m_columns[col]) + QStringLiteral(" = ?");
        const QVariant v = k.value.typeId() == QMetaType::QString ? QVariant(toKey(k.value.toString(), m_columns[col]))
                                                                  : k.value;
        params << v;
    }
    QStringList cols;
    for (const QString& c : m_columns) cols << quoted(c);
    // One statement finds the row and reads it.
    Statement q(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 ORDER BY rowid LIMIT 1")
                    .arg(cols.join(','), quoted(m_table), where.join(QStringLiteral(" AND "))),
                params);
    m_noMatch = !q.next();
    if (m_noMatch) return false;
    m_rowid = q.value(0).toLongLong();
    m_values.resize(m_columns.size());
    for (int i = 0; i < m_columns.size(); ++i) m_values[i] = q.value(i + 1);
    m_loaded = true;
    return true;
}

int RecordCursor::recordCount() const
{
    if (m_table.isEmpty()) return 0;
    QSqlQuery q(Database::connection());
    q.setForwardOnly(true);
    run(q, QStringLiteral("SELECT count(*) FROM %1").arg(quoted(m_table)), {});
    return q.next() ? q.value(0).toInt() : 0;
}

void RecordCursor::addNew()
{
    ensureOpen();
    m_mode = Mode::Adding;
    m_pending = QVector<QVariant>(m_columns.size());
    m_set = QVector<bool>(m_columns.size(), false);
}

void RecordCursor::edit()
{
    if (m_rowid < 0)
        throw StoreError(StoreError::Kind::Refused, QStringLiteral("ردیفی برای ویرایش انتخاب نشده است."));
    ensureLoaded();
    m_mode = Mode::Editing;
    m_pending = m_values;
    m_set = QVector<bool>(m_columns.size(), false);
}

void RecordCursor::cancelUpdate()
{
    m_mode = Mode::Browse;
    m_pending.clear();
    m_set.clear();
}

void RecordCursor::setField(const QString& column, const QVariant& value)
{
    if (m_mode == Mode::Browse) throw std::logic_error("setField without addNew or edit");
    const int col = columnIndex(column);
    m_pending[col] = convert(col, value);  // a StoreError leaves the pending row as it was
    m_set[col] = true;
}

void RecordCursor::appendChunk(const QString& column, const QByteArray& bytes)
{
    if (m_mode == Mode::Browse) throw std::logic_error("appendChunk without addNew or edit");
    const int col = columnIndex(column);
    QByteArray whole = m_set[col] ? m_pending[col].toByteArray() : QByteArray();
    whole.append(bytes);
    m_pending[col] = whole.isEmpty() ? QVariant() : QVariant(whole);
    m_set[col] = true;
}

void RecordCursor::update()
{
    if (m_mode == Mode::Browse) throw std::logic_error("update without addNew or edit");
    const Mode mode = m_mode;
    const QVector<QVariant> pending = m_pending;
    const QVector<bool> set = m_set;
    cancelUpdate();  // whatever happens below, the pending row is done with

    QStringList cols;
    QVariantList params;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!set[i]) continue;
        cols << quoted(m_columns[i]);
        params << pending[i];
    }
    QSqlQuery q(Database::connection());
    if (mode == Mode::Adding) {
        if (cols.isEmpty()) {
            run(q, QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table)), {});
        } else {
            QStringList marks;
            for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
            run(q, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(quoted(m_table), cols.join(','), marks.join(',')),
                params);
        }
        const qint64 rowid = q.lastInsertId().toLongLong();
        q.finish();
        loadCurrent(rowid);
        m_noMatch = false;
        return;
    }
    if (cols.isEmpty()) return;
    QStringList assignments;
    for (const QString& c : cols) assignments << c + QStringLiteral(" = ?");
    params << m_rowid;
    run(q, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(quoted(m_table), assignments.join(',')), params);
    const int changed = q.numRowsAffected();
    q.finish();
    if (changed != 1) {
        m_rowid = -1;
        m_values.clear();
        throw StoreError(StoreError::Kind::Refused,
                         QStringLiteral("این ردیف دیگر در بانک اطلاعات نیست؛ چیزی ذخیره نشد."));
    }
    loadCurrent(m_rowid);
}

void RecordCursor::deleteRow()
{
    if (m_rowid < 0)
        throw StoreError(StoreError::Kind::Refused, QStringLiteral("ردیفی برای حذف انتخاب نشده است."));
    m_mode = Mode::Browse;
    QSqlQuery q(Database::connection());
    run(q, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(m_table)), {m_rowid});
    q.finish();
    m_rowid = -1;
    m_values.clear();
}

QVariant RecordCursor::field(const QString& column) const
{
    const int col = columnIndex(column);
    if (m_mode != Mode::Browse) return m_pending.value(col);
    if (m_rowid < 0) return QVariant();
    ensureLoaded();
    return m_values.value(col);
}

QString RecordCursor::displayTextOf(const QString& column) const
{
    return displayText(field(column));
}

void RecordCursor::requery()
{
    if (m_table.isEmpty()) return;
    const qint64 current = m_rowid;
    m_mode = Mode::Browse;
    if (current >= 0) {
        loadCurrent(current);
        if (m_rowid >= 0) return;
    }
    refresh();
}

void RecordCursor::close()
{
    m_table.clear();
    m_columns.clear();
    m_types.clear();
    m_values.clear();
    m_rowid = -1;
    m_mode = Mode::Browse;
    m_noMatch = true;
}

} // namespace data
