#pragma once
// The field rows the registration and archive windows share: a red label and its box on one
// row of a frame, in Tahoma 9, the label naming the box for screen readers.
#include <QFont>
#include <QString>

class QLineEdit;
class QWidget;

#include "forms/data_grid.h"

namespace students {

// The ten columns every list of students shows (never the photo).
QList<forms::GridColumn> studentListColumns();

QFont boxFont();
QLineEdit* addField(QWidget* frame, const QString& boxName, const QString& labelName, const QString& caption,
                    int labelLeft, int labelWidth, int boxLeft, int boxWidth, int top, int boxHeight = 345);

} // namespace students
