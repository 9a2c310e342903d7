#pragma once
// GridSource: the rows of a table or query for a list (the window layouts call it Adodc1..4).
//
// refresh() runs the statement, reads every row of the needed columns and finishes the
// statement, so nothing stays open between events. A bound DataGrid asks for its own
// columns with requireFields(), so a student list never pulls photos. Keys typed by the
// clerk go in as bound numeric parameters.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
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

    int recordCount() const { return m_rowCount; }
    const QStringList& columns() const { return m_columns; }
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

signals:
    void refreshed();

private:
    QString statement() const;

    // The rows are kept compact in one arena, each cell a tag byte and its value (a varint
    // number, 8 bytes of a real, or a varint length and the UTF-8 text or bytes): a list of
    // 100,000 students costs little more than its text. A cell is found from its row's start.
    const char* cellAt(int row, int column) const;

    QString m_source;
    QVariantList m_params;
    QStringList m_required;
    QStringList m_columns;
    std::vector<qint64> m_rowStart;
    std::vector<char> m_arena;
    int m_rowCount = 0;
    int m_current = -1;
    quint64 m_generation = 0;
};

}  // namespace data
