#include "forms/layout_fit.h"

#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/twips.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>

namespace forms {

void fitLabel(QLabel* label, int roomTwips)
{
    const int room = twips(roomTwips);
    QFont font = label->font();
    label->adjustSize();
    // Narrower letters first, as a condensed face of the same font; a smaller size only
    // when that is not enough.
    for (int stretch = 95; label->width() > room && stretch >= 65; stretch -= 5) {
        font.setStretch(stretch);
        label->setFont(font);
        label->adjustSize();
    }
    while (label->width() > room && font.pointSizeF() > 6.5) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        label->setFont(font);
        label->adjustSize();
    }
    // The label keeps the whole room, its text at the right end, so the rest of the room is
    // the gap between the text and the box the label names at its left.
    label->resize(qMax(room, label->width()), label->height());
}

QLabel* addFittedLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top,
                       int roomTwips, QWidget* box)
{
    QLabel* label = addLabel(parent, name, caption, left, top, 0, 0);
    fitLabel(label, roomTwips);
    labelFor(label, box);
    return label;
}

} // namespace forms
