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
// pending row, so nothing is half stored.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace data {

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
    bool noMatch() const { return m_noMatch; }
    // True when there is no current row.
    bool eof() const { return m_rowid < 0; }
    int recordCount() const;

    void addNew();
    void edit();
    void update();
    void cancelUpdate();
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
    void loadCurrent(qint64 rowid);
    void ensureLoaded() const;
    QString displayTextOf(const QString& column) const;

    QString m_table;
    QStringList m_columns;     // names as the table declares them
    QStringList m_types;       // INTEGER, REAL, TEXT, BLOB
    qint64 m_rowid = -1;
    QVector<QVariant> m_values;
    bool m_loaded = false;
    bool m_noMatch = true;
    Mode m_mode = Mode::Browse;
    QVector<QVariant> m_pending;
    QVector<bool> m_set;
};

} // namespace data
