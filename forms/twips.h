#pragma once
// Window layouts are measured in twips; Qt places widgets in logical pixels, 15 twips each.
#include <QRect>
#include <QSize>
#include <cmath>

class QWidget;

namespace forms {

constexpr int kTwipsPerPixel = 15;

constexpr int twips(int t) { return (t + (t >= 0 ? kTwipsPerPixel / 2 : -kTwipsPerPixel / 2)) / kTwipsPerPixel; }
inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
inline QSize twipsSize(int width, int height) { return QSize(twips(width), twips(height)); }

// Places a child at a twips rectangle inside its parent (measured from the parent's left,
// whatever the reading direction).
void placeTwips(QWidget* widget, int left, int top, int width, int height);

}  // namespace forms
