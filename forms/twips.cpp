/*
 * Places widgets from twips; a width of 100 becomes 7 pixels.
 */
#include "forms/twips.h"

#include <QWidget>

namespace forms {

void placeTwips(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsRect(left, top, width, height));
}

}  // namespace forms
