#pragma once
// Fitting the layouts' text to the fonts that stand in for Tahoma, which run wider: a label
// keeps its place and shrinks its font just enough to stay within the room the layout gives
// it. (A grid shares its width among its columns itself.)
#include <QList>
#include <QString>

class QLabel;
class QWidget;

namespace forms {

class DataGrid;

// The label keeps its left edge; its text may reach at most roomTwips to the right of it.
void fitLabel(QLabel* label, int roomTwips);

// A field label of the layouts (red, Tahoma 8.25 bold) that names `box` for screen readers,
// fitted into roomTwips.
QLabel* addFittedLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top, int roomTwips,
                       QWidget* box);
}  // namespace forms
