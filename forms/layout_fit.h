#pragma once
// Fitting the layouts' text to the fonts that stand in for Tahoma, which run wider: a label
// keeps its place and shrinks its font just enough to stay within the room the layout gives
// it. (A grid shares its width among its columns itself.)
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace forms {

// The label keeps its left edge; its text may reach at most roomTwips to the right of it.
void fitLabel(QLabel* label, int roomTwips);

// A field label of the layouts (red, Tahoma 8.25 bold) that names `box` for screen readers,
// fitted into roomTwips.
QLabel* addFittedLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top, int roomTwips,
                       QWidget* box);

// Where a label's text stands in its parent, as the label draws it.
QRect labelTextRect(const QLabel* label);
// Pixels from a label's text to the nearest box or button on its right in the same row
// (INT_MAX when there is none); `except` (the label's own box) does not count.
int gapToNextControl(const QLabel* label, const QRect& text, const QWidget* except);

// A right-aligned label whose text would stand nearer the next box or button on its right than
// the box it names (its buddy, on its left) puts its text at its left edge instead, by that box;
// the label keeps the layout's place. Labels that already read well are left as they are.
void standLabelsByTheirBoxes(QWidget* window);

}  // namespace forms
