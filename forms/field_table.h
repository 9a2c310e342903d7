#pragma once
// FieldTable: the boxes of an editing window with the columns of its table, in one list that
// drives everything the window does with them: the check of the required boxes before a
// save, the writing of the row, the emptying after a save or a delete, the copying of a
// picked list row into the boxes, and the list's columns.
//
//   const forms::FieldTable fields({
//       {txtid, "Cid", "کد درس ", "كد درس را وارد كنيد", 0},
//       ...});
//   if (!fields.checkRequired()) return;
//   Data1.addNew();
//   Data1.updateWith(fields.values());
//
// The boxes are listed in the order of the save's checks.
#include "forms/data_grid.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <utility>

class QWidget;

namespace forms {

struct Field {
    Field(QWidget* box, QString column, QString heading = {}, QString missing = {}, int listColumn = -1,
          bool keptOnDelete = false)
        : box(box), column(std::move(column)), heading(std::move(heading)), missing(std::move(missing)),
          listColumn(listColumn), keptOnDelete(keptOnDelete)
    {
    }

    QWidget* box;  // a QLineEdit, or a QComboBox whose text is picked or typed
    QString column;  // the table's column the box stands for
    QString heading;  // the list's heading of that column; empty: the list lacks it
    QString missing;  // the message when the box is empty on saving; empty: optional
    int listColumn;  // the list column a row pick copies into the box; -1: none
    bool keptOnDelete;  // a delete leaves the box as it is
};

class FieldTable {
public:
    FieldTable() = default;
    explicit FieldTable(QList<Field> fields);

    const QList<Field>& fields() const { return m_fields; }

    // The first empty required box stops the save with its message (critical icon, OK); a
    // box of blanks counts as filled. True when every required box holds text.
    bool checkRequired() const;
    // Column and text of every box, for the pending row.
    QList<QPair<QString, QVariant>> values() const;
    // Empties every box (after a save), or every box a delete does not keep.
    void clear() const;
    void clearAfterDelete() const;
    // A row pick: the picked row's list columns into their boxes.
    void pick(const DataGrid& grid) const;
    // The values the picked row showed in the boxes a pick fills, each under the box's
    // column and typed as the list's rows hold it, for RecordCursor::showAs.
    QList<QPair<QString, QVariant>> shownValues(const DataGrid& grid) const;
    // The list's columns, in list order.
    QList<GridColumn> listColumns() const;

private:
    QList<Field> m_fields;
};

// The text of a box of a field table, as the clerk typed or picked it.
QString boxText(const QWidget* box);
void setBoxText(QWidget* box, const QString& text);
void clearBox(QWidget* box);

}  // namespace forms
