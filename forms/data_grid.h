#pragma once
// DataGrid: a list bound to a GridSource. It shows exactly its declared columns (heading
// and field), reads its rows from the source after each refresh (the source holds them; no
// statement stays open), keeps a fixed row height, and raises rowPicked on a double click
// or Enter on a row, the same gesture for every grid.
//
// Its look is the same in every window: a record selector (a narrow column marking the
// current row) instead of row numbers; columns that share the grid's width by what they
// hold, measured with the font only on the few longest cells of each column (picked from
// every row by their length, which the source knows without making any text) and only when
// the rows or the fonts changed, so that a large table opens as fast as a small one; new
// rows from the same source (a search) keep each column's width unless a text no longer fits; Tab leaves the grid for the next control while the arrow keys move between cells.
#include <QFont>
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

    // Shares the grid's width among its columns again (after a refresh or a resize).
    void fitColumns();
    // How many of each column's longest cells are measured with the font: characters differ
    // in width, so the longest by count is not always the widest.
    static constexpr int kWidthCandidates = 8;

signals:
    void rowPicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Measures again unless the rows, the fonts and the style are those last measured.
    void measureColumns();
    struct Measured {
        const data::GridSource* source = nullptr;
        quint64 generation = 0;
        QFont font;
        QFont headerFont;
        const QStyle* style = nullptr;
        bool valid = false;
    } m_measured;
    QList<int> m_natural;  // each column's width for its heading and its widest sampled text
    QList<int> m_least;  // each column's width for its heading
    QList<GridColumn> m_columns;
    QPointer<data::GridSource> m_source;
    DataGridModel* m_model;
};

}  // namespace forms
