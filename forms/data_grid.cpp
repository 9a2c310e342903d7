#include "forms/data_grid.h"

#include "data_access/typed_value.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace forms {

class DataGridModel : public QAbstractTableModel {
public:
    DataGridModel(QObject* parent, const QList<GridColumn>& columns) : QAbstractTableModel(parent), m_columns(columns)
    {
    }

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

    // The source's column behind each grid column (-1 when the source has no such field).
    const QList<int>& fieldIndexes() const { return m_fieldIndex; }

    QString text(int row, int column) const
    {
        if (!m_source || column < 0 || column >= m_fieldIndex.size()) return QString();
        return m_source->text(row, m_fieldIndex[column]);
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
        // The rows carry no numbers: the record selector marks the current one.
        if (orientation == Qt::Vertical && role == Qt::DisplayRole) return QString();
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QList<GridColumn> m_columns;
    QPointer<data::GridSource> m_source;
    QList<int> m_fieldIndex;
};

// The record selector: a narrow column beside the rows whose current row carries a triangle
// pointing at the row's cells.
class RecordSelector : public QHeaderView {
public:
    explicit RecordSelector(QTableView* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {}

    static constexpr int kWidth = 14;
    QSize sizeHint() const override { return QSize(kWidth, QHeaderView::sizeHint().height()); }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The style leaves the painter clipped to the heading's text, which is empty here.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const QModelIndex current = m_grid->currentIndex();
        if (!current.isValid() || current.row() != logicalIndex) return;
        painter->save();
        painter->setClipRect(rect);
        painter->setRenderHint(QPainter::Antialiasing);
        const int h = qMin(rect.height() - 6, 8) / 2 * 2;
        const int w = h / 2 + 1;
        const QPoint c = rect.center();
        const bool towardLeft = m_grid->layoutDirection() == Qt::RightToLeft;
        const qreal tip = towardLeft ? c.x() - w / 2.0 : c.x() + w / 2.0;
        const qreal base = towardLeft ? tip + w : tip - w;
        QPainterPath arrow;
        arrow.moveTo(base, c.y() - h / 2.0);
        arrow.lineTo(tip, c.y() + 0.5);
        arrow.lineTo(base, c.y() + h / 2.0 + 1);
        arrow.closeSubpath();
        painter->fillPath(arrow, palette().color(QPalette::ButtonText));
        painter->restore();
    }

private:
    QTableView* m_grid;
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
    setVerticalHeader(new RecordSelector(this));
    // Rows keep one height: sizing rows to their contents freezes large tables.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    setWordWrap(false);
    // A press on the record selector makes its row current (see setCurrentRowIndex).
    disconnect(verticalHeader(), &QHeaderView::sectionPressed, this, nullptr);
    disconnect(verticalHeader(), &QHeaderView::sectionEntered, this, nullptr);
    connect(verticalHeader(), &QHeaderView::sectionPressed, this, &DataGrid::setCurrentRowIndex);
    // Tab goes on to the next control of the window; the arrow keys move between cells.
    setTabKeyNavigation(false);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (m_source && current.isValid()) m_source->setCurrentRow(current.row());
        verticalHeader()->viewport()->update();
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
    measureColumns();
    fitColumns();
    if (m_source && m_source->currentRow() >= 0 && m_source->currentRow() < rowCount())
        selectionModel()->setCurrentIndex(m_model->index(m_source->currentRow(), 0), QItemSelectionModel::NoUpdate);
}

int DataGrid::rowCount() const { return m_model->rowCount(); }

QString DataGrid::cellText(int row, int column) const { return m_model->text(row, column); }

QString DataGrid::columnText(int column) const { return cellText(currentRowIndex(), column); }

int DataGrid::currentRowIndex() const
{
    const QModelIndex current = currentIndex();
    if (current.isValid()) return current.row();
    return m_source ? m_source->currentRow() : -1;
}

void DataGrid::setCurrentRowIndex(int row)
{
    if (row < 0 || row >= rowCount()) return;
    // Selected directly: the view's own row selection looks for the row's first cell one
    // pixel past the rows' area in a right-to-left grid, and finds none when the columns
    // fill the grid.
    selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (m_source) m_source->setCurrentRow(row);
}

void DataGrid::pickRow(int row)
{
    setCurrentRowIndex(row);
    emit rowPicked();
}

void DataGrid::measureColumns()
{
    QHeaderView* header = horizontalHeader();
    const data::GridSource* source = m_source.data();
    const quint64 generation = source ? source->generation() : 0;
    if (m_measured.valid && m_measured.source == source && m_measured.generation == generation
        && m_measured.font == font() && m_measured.headerFont == header->font() && m_measured.style == style()
        && m_natural.size() == m_columns.size())
        return;
    // New rows from the same source in the same fonts (a search, a save): the columns keep
    // the widths they had and widen only for a text that no longer fits.
    const bool sameLook = m_measured.valid && m_measured.source == source && m_measured.font == font()
        && m_measured.headerFont == header->font() && m_measured.style == style()
        && m_natural.size() == m_columns.size();
    const QList<int> before = sameLook ? m_natural : QList<int>();
    m_measured = {source, generation, font(), header->font(), style(), true};

    const int count = int(m_columns.size());
    const QFontMetrics cells = fontMetrics();
    // A cell's text sits between the focus frame's margins and a little air.
    const int padding = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 6;
    m_natural.clear();
    m_least.clear();
    for (int c = 0; c < count; ++c) {
        m_least << header->sectionSizeHint(c);
        m_natural << m_least.last();
    }
    if (source && rowCount() > 0) {
        // The widest text of each column among its longest cells over every row.
        const std::vector<std::vector<int>> longest = source->longestRows(m_model->fieldIndexes(), kWidthCandidates);
        for (int c = 0; c < count && size_t(c) < longest.size(); ++c)
            for (int row : longest[size_t(c)]) {
                const QString text = m_model->text(row, c);
                if (!text.isEmpty()) m_natural[c] = qMax(m_natural[c], cells.horizontalAdvance(text) + padding);
            }
    }
    for (int c = 0; c < before.size(); ++c) m_natural[c] = qMax(m_natural[c], before[c]);
}

void DataGrid::fitColumns()
{
    const int count = int(m_columns.size());
    if (count == 0 || m_natural.size() != count) return;
    QHeaderView* header = horizontalHeader();
    // The room beside the record selector, less a scroll bar when the rows need one.
    int room = width() - 2 * frameWidth();
    if (!verticalHeader()->isHidden()) room -= verticalHeader()->sizeHint().width();
    const int rowsHeight = rowCount() * verticalHeader()->defaultSectionSize();
    const int viewHeight = height() - 2 * frameWidth() - header->sizeHint().height();
    if (rowsHeight > viewHeight) room -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (room <= 0) return;

    QList<int> widths = m_natural;
    int natural = 0;
    for (int w : m_natural) natural += w;
    if (natural <= room) {
        // Everything fits: the spare width goes to the columns by what they hold.
        const int spare = room - natural;
        int given = 0;
        for (int c = 0; c < count; ++c) {
            const int more = int(qint64(spare) * m_natural[c] / natural);
            widths[c] += more;
            given += more;
        }
        widths[int(std::max_element(widths.begin(), widths.end()) - widths.begin())] += spare - given;
    } else {
        // Too little room: the narrow columns keep their text whole and the widest ones give
        // way, each down to the width of its heading at least (a wider table scrolls).
        int least = 0;
        for (int w : m_least) least += w;
        if (least >= room) {
            widths = m_least;
        } else {
            int low = 0, high = *std::max_element(m_natural.begin(), m_natural.end());
            auto total = [&](int cap) {
                int sum = 0;
                for (int c = 0; c < count; ++c) sum += qBound(m_least[c], cap, m_natural[c]);
                return sum;
            };
            while (low < high) {
                const int mid = (low + high + 1) / 2;
                if (total(mid) <= room)
                    low = mid;
                else
                    high = mid - 1;
            }
            for (int c = 0; c < count; ++c) widths[c] = qBound(m_least[c], low, m_natural[c]);
            int rest = room - total(low);
            // The few pixels left go to the columns that were cut, one each.
            for (int c = 0; c < count && rest > 0; ++c)
                if (widths[c] < m_natural[c]) {
                    ++widths[c];
                    --rest;
                }
        }
    }
    for (int c = 0; c < count; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        header->resizeSection(c, widths[c]);
    }
}

void DataGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // The fonts are final once the grid is shown; measure with them.
    measureColumns();
    fitColumns();
}

void DataGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_measured.valid = false;
        measureColumns();
        fitColumns();
    }
}

void DataGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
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

}  // namespace forms
