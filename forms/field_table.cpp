/*
 * Walks one list of fields to carry text between an editing window's boxes, its table and its
 * grid. Before a save, the required boxes are checked and the texts gathered by column; a row pick
 * runs the other way, from the grid's current row into the boxes. The three functions at the end
 * do the reading, writing and emptying by the box's real widget type, so a new kind of box has to
 * be added to each of them.
 */
#include "forms/field_table.h"

#include "data_access/grid_source.h"

#include "forms/message_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <stdexcept>

namespace forms {

FieldTable::FieldTable(QList<Field> fields) : m_fields(std::move(fields)) {}

bool FieldTable::checkRequired() const
{
    for (const Field& f : m_fields) {
        if (!f.missing.isEmpty() && boxText(f.box).isEmpty()) {
            MsgBox(f.missing, vbOKOnly | vbCritical);
            return false;
        }
    }
    return true;
}

QList<QPair<QString, QVariant>> FieldTable::values() const
{
    QList<QPair<QString, QVariant>> out;
    // Values go out as text whatever the column's type, and an empty box is still included, with
    // an empty text.
    for (const Field& f : m_fields)
        if (!f.column.isEmpty()) out.append({f.column, boxText(f.box)});
    return out;
}

void FieldTable::clear() const
{
    for (const Field& f : m_fields) clearBox(f.box);
}

void FieldTable::clearAfterDelete() const
{
    for (const Field& f : m_fields)
        if (!f.keptOnDelete) clearBox(f.box);
}

void FieldTable::pick(const DataGrid& grid) const
{
    // Boxes with a negative list column keep the text they had before the pick.
    for (const Field& f : m_fields)
        if (f.listColumn >= 0) setBoxText(f.box, grid.columnText(f.listColumn));
}

QList<QPair<QString, QVariant>> FieldTable::shownValues(const DataGrid& grid) const
{
    QList<QPair<QString, QVariant>> shown;
    const data::GridSource* source = grid.dataSource();
    const int row = grid.currentRowIndex();
    if (!source || row < 0 || row >= source->recordCount()) return shown;
    for (const Field& f : m_fields) {
        if (f.listColumn < 0 || f.listColumn >= grid.gridColumns().size()) continue;
        // Only a list column that is the box's own column of the table.
        const QString& field = grid.gridColumns()[f.listColumn].field;
        // A list column showing another field is skipped, since its value would otherwise stand
        // under the wrong column name; "cid" and "Cid" match.
        if (field.compare(f.column, Qt::CaseInsensitive) != 0 || source->columnIndex(field) < 0) continue;
        shown.append({f.column, source->value(row, field)});
    }
    return shown;
}

QList<GridColumn> FieldTable::listColumns() const
{
    QList<const Field*> listed;
    for (const Field& f : m_fields)
        if (f.listColumn >= 0) listed.append(&f);
    // The numbers only give the order: list columns 0 and 2 without a 1 come out at positions 0
    // and 1, and pick would then read the wrong place. Keep them unique and without gaps from 0.
    std::sort(listed.begin(), listed.end(),
              [](const Field* a, const Field* b) { return a->listColumn < b->listColumn; });
    QList<GridColumn> columns;
    for (const Field* f : listed) columns.append({f->heading, f->column});
    return columns;
}

QString boxText(const QWidget* box)
{
    if (auto* line = qobject_cast<const QLineEdit*>(box)) return line->text();
    if (auto* combo = qobject_cast<const QComboBox*>(box)) return combo->currentText();
    // A null box fails both casts and ends here too.
    throw std::logic_error("a field box is a line edit or a combo box");
}

void setBoxText(QWidget* box, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->setText(text);
    if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->setEditText(text);
    throw std::logic_error("a field box is a line edit or a combo box");
}

void clearBox(QWidget* box)
{
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->clear();
    if (auto* combo = qobject_cast<QComboBox*>(box)) {
        // No degree picked and nothing typed.
        combo->setCurrentIndex(-1);
        // Emptying the text alone would leave the old item as the current index.
        combo->clearEditText();
        return;
    }
    throw std::logic_error("a field box is a line edit or a combo box");
}

}  // namespace forms
