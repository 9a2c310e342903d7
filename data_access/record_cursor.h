#pragma once
// RecordCursor: a cursor over the rows of one table, for look-ups by key and for adding,
// changing and deleting rows (the window layouts call it Data1, Data2).
//
//   RecordCursor data1("Tbl_lessen");
//   if (data1.findFirst({{"Cid", txtid->text()}})) ...   // typed text becomes a bound number
//   data1.addNew(); data1.setField("booknam", txtnam->text()); data1.update();
//
// Table and column names are matched without regard to letter case. Values set with
// setField are converted to the column's type (a StoreError when typed text is not a
// number); nothing reaches the engine before update(), and a failed update abandons the
// pending row, so nothing is half stored. Every write checks that it changed the one row it
// meant to: a row another clerk or program removed in the meantime is a StoreError, never a
// silent success. A look-up reads the row's plain columns at once and a photo only when its
// column is read.
//
// An edit or delete stores only while the stored row still holds every value this cursor
// knows of it (photo included once read), compared in the write statement itself: what a
// window showed the clerk (showAs) or else what the look-up read. A row changed or deleted by
// another clerk since is left as it is, and the write is a StoreError saying which.
#include "data_access/store_error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "data_access/engine.h"

namespace data {

class Statement;

struct KeyValue {
    QString column;
    QVariant value;  // a number, or typed text that must hold a whole number
};

class RecordCursor {
public:
    RecordCursor() = default;
    explicit RecordCursor(const QString& table);

    // DatabaseName/RecordSource + Refresh: (re)open over all rows of the named table.
    void setRecordSource(const QString& table);
    void refresh();
    QString recordSource() const { return m_table; }
    bool isOpen() const { return !m_table.isEmpty(); }

    // Moves to the first row (table order) whose key columns equal the given numbers.
    bool findFirst(const QList<KeyValue>& keys);
    // The current row as a window showed it to the clerk (values typed as the store gave
    // them, a list's cells say): a later edit or delete of this row stores only while the
    // stored row still holds these values. Columns not named keep what the look-up read.
    void showAs(const QList<QPair<QString, QVariant>>& shown);
    bool noMatch() const { return m_noMatch; }
    // True when there is no current row.
    bool eof() const { return m_key.isEmpty(); }
    int recordCount() const;

    void addNew();
    void edit();
    void update();
    void cancelUpdate();
    // Sets the given columns of the pending row (after addNew or edit) and stores it, all or
    // nothing: when a value is refused or the store fails, the pending row is abandoned,
    // nothing of it is stored, and the error goes on to the caller.
    void updateWith(const QList<QPair<QString, QVariant>>& values);
    // Removes the current row at once.
    void deleteRow();

    // A column of the current row (or of the pending row while adding or editing).
    QVariant field(const QString& column) const;
    QString fieldText(const QString& column) const { return displayTextOf(column); }
    void setField(const QString& column, const QVariant& value);
    // Writes a byte sequence into a binary column, whole.
    void appendChunk(const QString& column, const QByteArray& bytes);

    void requery();
    void close();

private:
    enum class Mode { Browse, Adding, Editing };
    void ensureOpen();
    int columnIndex(const QString& column) const;  // throws when unknown
    QVariant convert(int col, const QVariant& value) const;
    // Reads the plain (not binary) columns of the row with this key; no row: no current row.
    void loadCurrent(const QVariantList& key);
    // Reads one column of the current row if it has not been read yet.
    void ensureColumn(int col) const;
    QString keyExpression(int part) const;  // one part of the row key: its column, or the engine's expression
    QString keyColumns() const;  // the row key's expressions, for a SELECT list
    QString keyWhere() const;  // "k1 = ? AND k2 = ?"
    QString plainColumns() const;
    void readPlainColumns(const Statement& q, int first);
    QString displayTextOf(const QString& column) const;

    QString m_table;
    TableInfo m_info;  // names and types as the engine declares them
    QVector<int> m_keyColumn;  // for each part of the row key, its column, or -1
    QVariantList m_key;  // the current row's key; empty: no current row
    // " AND col IS NOT DISTINCT FROM ?" for each column read of the current row, its value
    // appended to params.
    QString unchangedWhere(QVariantList* params) const;
    // A write found no such row: throws why (gone, or changed since it was read), and there
    // is no current row any more.
    [[noreturn]] void throwNothingChanged();
    void forgetCurrentRow();
    QVector<QVariant> m_values;
    QVector<bool> m_have;  // which of m_values hold the current row's value
    bool m_noMatch = true;
    Mode m_mode = Mode::Browse;
    QVector<QVariant> m_pending;
    QVector<bool> m_set;
};

}  // namespace data
