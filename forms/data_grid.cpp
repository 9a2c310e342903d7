#include "forms/data_grid.h"

#include "data_access/typed_value.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>

namespace forms {

class DataGridModel : public QAbstractTableModel {
public:
    DataGridModel(QObject* parent, const QList<GridColumn>& columns) : QAbstractTableModel(parent), m_columns(columns) {}

    void reset(data::GridSource* source)
    {
        beginResetModel();
        m_source = source;
        m_fieldIndex.clear();
        if (source)
            for (const GridColumn& c : m_columns) m_fieldIndex << source->columnIndex(c.field);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_source ? 0 : m_source->recordCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_columns.size(); }

    QString text(int row, int column) const
    {
        if (!m_source || column < 0 || column >= m_fieldIndex.size()) return QString();
        return data::displayText(m_source->value(row, m_fieldIndex[column]));
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole) return text(index.row(), index.column());
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
            return m_columns[section].heading;
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QList<GridColumn> m_columns;
    QPointer<data::GridSource> m_source;
    QList<int> m_fieldIndex;
};

DataGrid::DataGrid(QWidget* parent, const QString& name, const QList<GridColumn>& columns)
    : QTableView(parent), m_columns(columns), m_model(new DataGridModel(this, columns))
{
    setObjectName(name);
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    // Rows keep one height: sizing rows to their contents freezes large tables.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    setWordWrap(false);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (m_source && current.isValid()) m_source->setCurrentRow(current.row());
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) pickRow(index.row());
    });
}

void DataGrid::setDataSource(data::GridSource* source)
{
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source) {
        QStringList fields;
        for (const GridColumn& c : m_columns) fields << c.field;
        source->requireFields(fields);
        connect(source, &data::GridSource::refreshed, this, &DataGrid::refresh);
    }
    refresh();
}

void DataGrid::refresh()
{
    m_model->reset(m_source);
    if (m_source && m_source->currentRow() >= 0 && m_source->currentRow() < rowCount())
        selectionModel()->setCurrentIndex(m_model->index(m_source->currentRow(), 0),
                                          QItemSelectionModel::NoUpdate);
}

int DataGrid::rowCount() const
{
    return m_model->rowCount();
}

QString DataGrid::cellText(int row, int column) const
{
    return m_model->text(row, column);
}

QString DataGrid::columnText(int column) const
{
    return cellText(currentRowIndex(), column);
}

int DataGrid::currentRowIndex() const
{
    const QModelIndex current = currentIndex();
    if (current.isValid()) return current.row();
    return m_source ? m_source->currentRow() : -1;
}

void DataGrid::setCurrentRowIndex(int row)
{
    if (row < 0 || row >= rowCount()) return;
    setCurrentIndex(m_model->index(row, 0));
    selectRow(row);
    if (m_source) m_source->setCurrentRow(row);
}

void DataGrid::pickRow(int row)
{
    setCurrentRowIndex(row);
    emit rowPicked();
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRowIndex() >= 0) {
        pickRow(currentRowIndex());
        return;
    }
    QTableView::keyPressEvent(event);
    if (m_source && currentIndex().isValid()) m_source->setCurrentRow(currentIndex().row());
}

} // namespace forms
