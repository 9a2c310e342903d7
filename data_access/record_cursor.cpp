/*
 * Keeps one current row of one table and reads, finds, adds, changes or deletes it through SQL
 * built from the table's columns and row key. The row is known by its key, and an empty key means
 * there is no current row; column values are cached beside flags that tell which were read.
 * Changes collect in a separate pending row: addNew or edit starts it, setField or appendChunk
 * fills it, update writes it and cancelUpdate drops it. Updates and deletes also compare the
 * values already read, so a row changed elsewhere in the meantime is refused, not overwritten.
 */
#include "data_access/record_cursor.h"

#include "data_access/database.h"
#include "data_access/statement.h"
#include "data_access/store_error.h"
#include "data_access/store_messages.h"
#include "data_access/typed_value.h"

#include <cmath>
#include <stdexcept>

namespace data {

RecordCursor::RecordCursor(const QString& table) { setRecordSource(table); }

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
    forgetCurrentRow();
    // Emptied before the lookup, so if that throws, the table's name stays while its columns are
    // gone. ensureOpen takes that pair as the sign to try again.
    m_info = TableInfo();
    m_keyColumn.clear();
    // A copy, because m_table is cleared below before the message that names the table is built.
    const QString table = m_table;
    TableInfo info = Database::shared().tableInfo(table);
    // A table without a row key is refused too: the key finds the row again, and an empty m_key
    // must mean that there is no row.
    if (info.columns.isEmpty() || info.rowKey.isEmpty()) {
        m_table.clear();
        throw StoreError(StoreError::Kind::NoSuchTable, messages::tableMissing(table));
    }
    m_info = std::move(info);
    for (const QString& k : m_info.rowKey) {
        int col = -1;
        for (int i = 0; i < m_info.columns.size() && col < 0; ++i)
            if (m_info.columns[i].name.compare(k, Qt::CaseInsensitive) == 0) col = i;
        // Stays -1 when the key part is not among the listed columns, as a rowid may not be;
        // keyExpression then puts the key's own text into the SQL, unquoted.
        m_keyColumn << col;
    }
    // The first row is the current one; its columns are read when they are asked for, so
    // opening a cursor over the students never reads a photo nobody looks at.
    Statement q(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT 1")
                    .arg(keyColumns(), quotedName(m_info.name), m_info.order));
    if (q.next())
        for (int i = 0; i < m_keyColumn.size(); ++i) m_key << q.value(i);
    m_values = QVector<QVariant>(m_info.columns.size());
    m_have = QVector<bool>(m_info.columns.size(), false);
}

QString RecordCursor::keyExpression(int part) const
{
    const int col = m_keyColumn[part];
    return col >= 0 ? quotedName(m_info.columns[col].name) : m_info.rowKey[part];
}

QString RecordCursor::keyColumns() const
{
    QStringList parts;
    for (int i = 0; i < m_keyColumn.size(); ++i) parts << keyExpression(i);
    return parts.join(',');
}

QString RecordCursor::keyWhere() const
{
    // The marks follow the order of rowKey, so m_key can be bound as it stands; a key of two parts
    // a and b gives "a = ? AND b = ?", with the names quoted.
    QStringList parts;
    for (int i = 0; i < m_keyColumn.size(); ++i) parts << keyExpression(i) + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(" AND "));
}

QString RecordCursor::plainColumns() const
{
    QStringList cols;
    for (const ColumnInfo& c : m_info.columns)
        if (c.type != ColumnType::Blob) cols << quotedName(c.name);
    return cols.join(',');
}

void RecordCursor::readPlainColumns(const Statement& q, int first)
{
    // Blobs stay unread with their flag false, and ensureColumn fetches them later. The result has
    // no place for them, so "at" moves only on the other columns: with first = 1 and columns id,
    // name, photo, class, the results 1, 2 and 3 go to columns 0, 1 and 3.
    m_values = QVector<QVariant>(m_info.columns.size());
    m_have = QVector<bool>(m_info.columns.size(), false);
    int at = first;
    for (int i = 0; i < m_info.columns.size(); ++i) {
        if (m_info.columns[i].type == ColumnType::Blob) continue;
        m_values[i] = q.value(at++);
        m_have[i] = true;
    }
}

int RecordCursor::columnIndex(const QString& column) const
{
    for (int i = 0; i < m_info.columns.size(); ++i)
        if (m_info.columns[i].name.compare(column, Qt::CaseInsensitive) == 0) return i;
    // Using a closed cursor is a programming error; an unknown column on an open one is reported
    // as a store error with both names.
    if (m_table.isEmpty()) throw std::logic_error("record cursor is not open");
    throw StoreError(StoreError::Kind::NoSuchTable, messages::columnMissing(column, m_table));
}

QVariant RecordCursor::convert(int col, const QVariant& value) const
{
    if (!value.isValid() || value.isNull()) return QVariant();
    const ColumnType type = m_info.columns[col].type;
    const QString& name = m_info.columns[col].name;
    const bool isText = value.typeId() == QMetaType::QString;
    switch (type) {
    case ColumnType::Integer: {
        if (isText) return toKey(value.toString(), name);
        // The double only tests for a fraction: 3.0 passes and gives 3, while 3.5 goes to toKey to
        // be refused. The result is taken from the value itself, so a 64-bit integer too long for
        // a double keeps its digits.
        const double d = value.toDouble();
        if (d != std::floor(d)) toKey(value.toString(), name);  // throws
        return value.toLongLong();
    }
    case ColumnType::Real:
        if (isText) return toDecimal(value.toString(), name);
        return value.toDouble();
    case ColumnType::Blob: {
        const QByteArray bytes = value.toByteArray();
        // An empty photo is stored as NULL, so there is one form of "no photo".
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    case ColumnType::Text: break;
    }
    QString text = value.toString();
    // A null string inside a valid value becomes empty text, which stays distinct from the NULL
    // returned above for no value at all.
    if (text.isNull()) text = QStringLiteral("");
    return text;
}

void RecordCursor::loadCurrent(const QVariantList& key)
{
    Statement q(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(plainColumns(), quotedName(m_info.name), keyWhere()),
                key);
    if (!q.next()) {
        // The row is gone, so there is no current row; callers such as requery see this by the
        // empty m_key.
        m_key.clear();
        m_values = QVector<QVariant>(m_info.columns.size());
        m_have = QVector<bool>(m_info.columns.size(), false);
        return;
    }
    readPlainColumns(q, 0);
    m_key = key;
}

void RecordCursor::ensureColumn(int col) const
{
    if (m_key.isEmpty() || m_have.value(col)) return;
    // Reading a column late only fills the cache, so field can stay const.
    auto* self = const_cast<RecordCursor*>(this);
    Statement q(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                    .arg(quotedName(m_info.columns[col].name), quotedName(m_info.name), keyWhere()),
                m_key);
    if (q.next()) {
        self->m_values[col] = q.value(0);
        self->m_have[col] = true;
    } else {
        // The row went away since it was read: what was read of it stays; the rest is empty.
        self->m_values[col] = QVariant();
        // Marked as read although nothing came, so that later calls do not query again for a row
        // that is gone.
        self->m_have[col] = true;
    }
}

void RecordCursor::ensureOpen()
{
    if (m_table.isEmpty()) throw std::logic_error("record cursor is not open");
    // An earlier refresh failed (the database was missing, say): try again, so the clerk
    // hears the real reason.
    if (m_info.columns.isEmpty()) refresh();
}

bool RecordCursor::findFirst(const QList<KeyValue>& keys)
{
    // The keys must not be empty, as the WHERE needs a condition. They are joined with AND and
    // compared with "=", so a null value matches no row. Text is turned into a key number first,
    // and text that is not one throws before the current row is touched.
    ensureOpen();
    m_mode = Mode::Browse;
    QStringList where;
    QVariantList params;
    for (const KeyValue& k : keys) {
        const int col = columnIndex(k.column);
        const QString& name = m_info.columns[col].name;
        where << quotedName(name) + QStringLiteral(" = ?");
        params << (k.value.typeId() == QMetaType::QString ? QVariant(toKey(k.value.toString(), name)) : k.value);
    }
    // One statement finds the row and reads its plain columns; a photo waits until asked for.
    const QString plain = plainColumns();
    Statement q(QStringLiteral("SELECT %1%2%3 FROM %4 WHERE %5 ORDER BY %6 LIMIT 1")
                    .arg(keyColumns(), plain.isEmpty() ? QString() : QStringLiteral(","), plain,
                         quotedName(m_info.name), where.join(QStringLiteral(" AND ")), m_info.order),
                params);
    m_noMatch = !q.next();
    // A failed search leaves the earlier row current; only the result and m_noMatch tell of the
    // miss.
    if (m_noMatch) return false;
    QVariantList key;
    for (int i = 0; i < m_keyColumn.size(); ++i) key << q.value(i);
    readPlainColumns(q, int(m_keyColumn.size()));
    m_key = key;
    return true;
}

void RecordCursor::showAs(const QList<QPair<QString, QVariant>>& shown)
{
    // Replaces what the cursor holds of the row without writing to the table. A later update or
    // delete compares the stored row with these values, so it goes through only if the row still
    // holds what was shown; key columns are left out of that comparison.
    if (m_key.isEmpty()) return;
    for (const auto& [column, value] : shown) {
        const int col = columnIndex(column);
        m_values[col] = value;
        m_have[col] = true;
    }
}

int RecordCursor::recordCount() const
{
    if (m_table.isEmpty() || m_info.name.isEmpty()) return 0;
    Statement q(QStringLiteral("SELECT count(*) FROM %1").arg(quotedName(m_info.name)));
    return q.next() ? int(q.cell(0).integer) : 0;
}

void RecordCursor::addNew()
{
    ensureOpen();
    // The current row is kept, so cancelUpdate returns to it; until then field shows only the
    // pending values, and columns not yet set read as null.
    m_mode = Mode::Adding;
    m_pending = QVector<QVariant>(m_info.columns.size());
    m_set = QVector<bool>(m_info.columns.size(), false);
}

void RecordCursor::edit()
{
    if (m_key.isEmpty()) throw StoreError(StoreError::Kind::Refused, messages::noRowToEdit());
    m_mode = Mode::Editing;
    // Only what is set is written; what is not set reads through to the current row.
    m_pending = QVector<QVariant>(m_info.columns.size());
    m_set = QVector<bool>(m_info.columns.size(), false);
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
    // The first chunk after addNew or edit replaces the stored bytes, and later ones extend the
    // pending value: chunks of 4 and 3 bytes over a stored photo of 10 give 7 bytes.
    QByteArray whole = m_set[col] ? m_pending[col].toByteArray() : QByteArray();
    whole.append(bytes);
    m_pending[col] = whole.isEmpty() ? QVariant() : QVariant(whole);
    m_set[col] = true;
}

void RecordCursor::updateWith(const QList<QPair<QString, QVariant>>& values)
{
    // addNew or edit must come first. One value that cannot be converted drops the whole pending
    // row, and since update comes after the loop, nothing has been written by then.
    try {
        for (const auto& [column, value] : values) setField(column, value);
        update();
    } catch (...) {
        cancelUpdate();
        throw;
    }
}

void RecordCursor::update()
{
    if (m_mode == Mode::Browse) throw std::logic_error("update without addNew or edit");
    const Mode mode = m_mode;
    // Copied first, because cancelUpdate clears both lists.
    const QVector<QVariant> pending = m_pending;
    const QVector<bool> set = m_set;
    cancelUpdate();  // whatever happens below, the pending row is done with

    QStringList cols;
    QVariantList params;
    for (int i = 0; i < m_info.columns.size(); ++i) {
        if (!set[i]) continue;
        cols << quotedName(m_info.columns[i].name);
        params << pending[i];
    }
    const QString table = quotedName(m_info.name);
    if (mode == Mode::Adding) {
        QString sql;
        if (cols.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList marks;
            for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), marks.join(','));
        }
        Statement q(sql, params);
        q.runChangingOneRow(messages::rowNotStored());
        // The new row's key: what was written to a key column, else the engine's new row id.
        QVariantList key;
        for (int i = 0; i < m_keyColumn.size(); ++i) {
            const int col = m_keyColumn[i];
            // A key column set to null counts as not set, so the engine's id is taken for it as
            // well.
            key << ((col >= 0 && set[col] && pending[col].isValid()) ? pending[col] : QVariant(q.lastInsertId()));
        }
        // Read back from the table, so that defaults filled in by the engine show in the current
        // row.
        loadCurrent(key);
        m_noMatch = false;
        return;
    }
    if (cols.isEmpty()) return;
    QStringList assignments;
    for (const QString& c : cols) assignments << c + QStringLiteral(" = ?");
    // The parameters must follow the marks: new values, key, then the old values from
    // unchangedWhere. Changing name in row 7 with id, name and class read binds the new name, 7,
    // the old name and the old class.
    params << m_key;
    // Only the row as it was read: one that another program changed since is not overwritten.
    const QString unchanged = unchangedWhere(&params);
    Statement q(QStringLiteral("UPDATE %1 SET %2 WHERE %3%4").arg(table, assignments.join(','), keyWhere(), unchanged),
                params);
    if (q.run() != 1) throwNothingChanged();
    QVariantList key = m_key;
    for (int i = 0; i < m_keyColumn.size(); ++i) {
        const int col = m_keyColumn[i];
        // A changed key moves the row: if id went from 7 to 9, it has to be read back under 9.
        if (col >= 0 && set[col]) key[i] = pending[col];
    }
    loadCurrent(key);
}

QString RecordCursor::unchangedWhere(QVariantList* params) const
{
    // Each condition begins with AND, so the text must follow keyWhere, and its values are
    // appended in the same order. IS NOT DISTINCT FROM treats two NULLs as equal; with "=", a row
    // holding any NULL would never match and could not be saved.
    QString where;
    for (int i = 0; i < m_info.columns.size(); ++i) {
        // What this cursor knows of the row (a photo only once it was read).
        if (!m_have.value(i)) continue;
        bool isKey = false;
        for (int k : m_keyColumn) isKey = isKey || k == i;
        if (isKey) continue;
        where +=
            QStringLiteral(" AND ") + quotedName(m_info.columns[i].name) + QStringLiteral(" IS NOT DISTINCT FROM ?");
        *params << m_values[i];
    }
    return where;
}

void RecordCursor::throwNothingChanged()
{
    // Gone, or there but changed by another program since this cursor read it.
    const bool changed =
        Statement(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(quotedName(m_info.name), keyWhere()), m_key).next();
    // Only after the query above, which still needs m_key. With no current row left, edit and
    // deleteRow refuse until a row is found or read again.
    forgetCurrentRow();
    if (changed)
        throw StoreError(StoreError::Kind::NothingChanged, messages::rowChanged(),
                         QStringLiteral("the row was changed since it was read"));
    throw StoreError(StoreError::Kind::NothingChanged, messages::rowDeletedMeanwhile(),
                     QStringLiteral("no row where one was expected"));
}

void RecordCursor::forgetCurrentRow()
{
    // With the lists empty, readers must use value(), which gives a default for an index out of
    // range, or check m_key first.
    m_key.clear();
    m_values.clear();
    m_have.clear();
}

void RecordCursor::deleteRow()
{
    if (m_key.isEmpty()) throw StoreError(StoreError::Kind::Refused, messages::noRowToDelete());
    m_mode = Mode::Browse;
    QVariantList params = m_key;
    const QString unchanged = unchangedWhere(&params);
    Statement q(QStringLiteral("DELETE FROM %1 WHERE %2%3").arg(quotedName(m_info.name), keyWhere(), unchanged),
                params);
    // Refused (the file locked, say): the row is still there and still current.
    if (q.run() != 1) throwNothingChanged();
    // Deleted: there is no current row any more.
    forgetCurrentRow();
}

QVariant RecordCursor::field(const QString& column) const
{
    const int col = columnIndex(column);
    if (m_mode == Mode::Adding) return m_pending.value(col);
    // A column set to null in the pending row reads as null here, not as the stored value.
    if (m_mode == Mode::Editing && m_set.value(col)) return m_pending.value(col);
    if (m_key.isEmpty()) return QVariant();
    ensureColumn(col);
    return m_values.value(col);
}

QString RecordCursor::displayTextOf(const QString& column) const { return displayText(field(column)); }

void RecordCursor::requery()
{
    if (m_table.isEmpty()) return;
    const QVariantList current = m_key;
    m_mode = Mode::Browse;
    if (!current.isEmpty() && !m_info.columns.isEmpty()) {
        // Stays on the same row when it still exists, with fresh values and blobs unread again. If
        // it is gone, refresh reads the table's columns anew and moves to the first row. Either
        // way a pending row is abandoned.
        loadCurrent(current);
        if (!m_key.isEmpty()) return;
    }
    refresh();
}

void RecordCursor::close()
{
    m_table.clear();
    m_info = TableInfo();
    m_keyColumn.clear();
    forgetCurrentRow();
    m_mode = Mode::Browse;
    m_noMatch = true;
}

}  // namespace data
