#pragma once
// What the registration and archive windows share: the columns of every list of students,
// and the look of their field rows (a red label and its box, in Tahoma 9).
#include "forms/controls.h"
#include "forms/data_grid.h"

#include <QFont>

class QLineEdit;
class QWidget;

namespace students {

// The ten columns every list of students shows (never the photo), with their headings.
QList<forms::GridColumn> studentListColumns();

QFont boxFont();
// A field row; a box taller than one line (the address) gives its height.
forms::LabelledBoxStyle fieldStyle(int boxHeight = 345);

// A column of field rows in a frame: each row's label and box stand at the column's places
// (twips), one row below the other.
struct FieldColumn {
    QWidget* frame;
    int labelLeft, labelWidth, boxLeft, boxWidth;
    QLineEdit* add(const char* boxName, const char* labelName, const QString& caption, int top,
                   int boxHeight = 345) const;
};

}  // namespace students
