#pragma once
// DataGrid: a list bound to a GridSource. It shows exactly its declared columns (heading
// and field), reads its rows from the source after each refresh (the source holds them; no
// statement stays open), keeps a fixed row height, and raises rowPicked on a double click
// or Enter on a row, the same gesture for every grid.
#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>

#include "data_access/grid_source.h"

namespace forms {

struct GridColumn {
    QString heading;
    QString field;
};

class DataGridModel;

class DataGrid : public QTableView {
    Q_OBJECT
public:
    DataGrid(QWidget* parent, const QString& name, const QList<GridColumn>& columns);

    // DataSource: binds the grid to a source; the grid redraws whenever the source refreshes.
    void setDataSource(data::GridSource* source);
    data::GridSource* dataSource() const { return m_source; }
    const QList<GridColumn>& gridColumns() const { return m_columns; }

    // DataGrid.Refresh: redraw from the source's rows.
    void refresh();
    int rowCount() const;
    // Columns(i).Text: the text shown in grid column i of the current row.
    QString columnText(int column) const;
    QString cellText(int row, int column) const;
    // Makes a row current, as a click does (tests and keyboard).
    void setCurrentRowIndex(int row);
    int currentRowIndex() const;
    // Picks a row as the clerk does: makes it current and raises rowPicked.
    void pickRow(int row);

signals:
    void rowPicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<GridColumn> m_columns;
    QPointer<data::GridSource> m_source;
    DataGridModel* m_model;
};

} // namespace forms
