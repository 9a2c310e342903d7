#pragma once
// What the registration and archive windows share: the columns of every list of students,
// and the look of their field rows (a red label and its box, in Tahoma 9).
#include "forms/controls.h"
#include "forms/data_grid.h"

#include <QFont>

namespace students {

// The ten columns every list of students shows (never the photo), with their headings.
QList<forms::GridColumn> studentListColumns();

QFont boxFont();
// A field row; a box taller than one line (the address) gives its height.
forms::LabelledBoxStyle fieldStyle(int boxHeight = 345);

} // namespace students
