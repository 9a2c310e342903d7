#pragma once
// GridSource: the rows of a table or query for a list (the window layouts call it Adodc1..4).
//
// refresh() runs the statement, reads every row of the needed columns and finishes the
// statement, so nothing stays open between events. A bound DataGrid asks for its own
// columns with requireFields(), so a student list never pulls photos. Keys typed by the
// clerk go in as bound numeric parameters.
//
// A whole table (its name, or "select * from" it) in the file is read in its row order by
// several read-only connections side by side, each a range of row numbers, when it is
// large; the rows are one read of the records all the same (any commit while they read
// sends the read again through the shared connection alone). The widest cells of every
// column are picked out while reading. A window that shows a whole table can keep its rows
// (keep) and show them again (showAgain) after a search, or after it changed a few rows
// itself, reading only those rows, as long as the records were not written otherwise.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

#include "data_access/engine.h"

namespace data {

class GridSource : public QObject {
    Q_OBJECT
public:
    explicit GridSource(QObject* parent = nullptr);

    // A table name or a SELECT statement with '?' placeholders. Text parameters must hold
    // whole numbers (they are converted with toKey).
    void setRecordSource(const QString& tableOrQuery, const QVariantList& params = {});
    QString recordSource() const { return m_source; }
    // Limits the fetched columns to these (plus those of any bound grid); empty: all.
    void requireFields(const QStringList& fields);

    // Runs the source again. Throws StoreError; on failure the earlier rows are kept.
    void refresh();

    // The rows read, with what they were read from; shared, so that keeping them costs nothing.
    struct Rows;
    using KeptRows = std::shared_ptr<Rows>;
    // The rows shown now, for showAgain.
    KeptRows keep() const { return m_rows; }
    // Shows kept rows of a whole table again as the rows of this source, now tableOrQuery
    // (the same table, every row), without reading them: true when the records are as they
    // were when the rows were read. changedKeys: the row keys (the table's integer key) of
    // rows this program changed since `before` was stamped (writeStamp()), with nothing
    // else written meanwhile: an edit's old and new key, a delete's key; only those rows are
    // read again (a key no longer stored leaves the list). False when this cannot be told
    // (a server, another writer, other columns): nothing changes and the caller reads.
    // Throws StoreError.
    bool showAgain(const KeptRows& rows, const QString& tableOrQuery, const QVariantList& changedKeys = {},
                   const WriteStamp& before = {});
    // The records' stamp now, on the shared connection. Throws StoreError.
    static WriteStamp writeStamp();

    int recordCount() const { return m_rows ? int(m_rows->rowStart.size()) : 0; }
    const QStringList& columns() const;
    int columnIndex(const QString& name) const;  // -1 when absent (any letter case)
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& column) const;
    // The text a grid cell shows for a value (data::displayText), without a QVariant between.
    QString text(int row, int column) const;
    // For each of these columns, the rows whose cells show the longest text, longest first,
    // at most `count` of them: by characters for text, by digits for a number (a blob shows
    // nothing). Reads only the stored cells, without making any text, so that a grid can
    // pick the few cells worth measuring with its font from every row of a large list.
    std::vector<std::vector<int>> longestRows(const QList<int>& columns, int count) const;
    // Rises with every successful refresh: whoever keeps something worked out from the rows
    // knows when they changed.
    quint64 generation() const { return m_generation; }

    // The current row: the one last picked in the bound grid (0 after a refresh).
    int currentRow() const { return m_current; }
    void setCurrentRow(int row);
    // A column of the current row; Null when there is no current row.
    QVariant field(const QString& name) const;
    QString fieldText(const QString& name) const;

    // The rows are kept compact in blocks, each cell a tag byte and its value (a varint
    // number, 8 bytes of a real, or a varint length and the UTF-8 text or bytes): a list of
    // 100,000 students costs little more than its text. A row lies whole in one block; its
    // start is the block's number (high bits) and the place in it.
    struct Rows {
        QStringList columns;
        std::vector<std::vector<char>> blocks;
        std::vector<quint64> rowStart;
        // For each column, the rows of its longest cells (longest first, the earlier row
        // first among equals), exact for the first `longestDepth` of them.
        std::vector<std::vector<std::pair<int, int>>> longest;  // (length, row)
        int longestDepth = 0;
        WriteStamp stamp;  // the records when read
        QString table;  // the whole table they are, or empty
        int keyColumn = -1;  // the column of its integer key among columns, or -1
        QStringList fields;  // the fields asked for (empty: all)
    };

signals:
    void refreshed();

private:
    QString statement() const;
    QString wholeTable() const;  // the table the source reads whole, or empty
    void show(KeptRows rows);
    const char* cellAt(int row, int column) const;

    QString m_source;
    QVariantList m_params;
    QStringList m_required;
    KeptRows m_rows;
    int m_current = -1;
    quint64 m_generation = 0;
};

}  // namespace data
