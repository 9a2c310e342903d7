#include "forms/layout_fit.h"

#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/twips.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>

namespace forms {

namespace {
constexpr int kLabelGap = 6;  // pixels between a label's text and the box it names
}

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
}

QLabel* addFittedLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top, int roomTwips,
                       QWidget* box)
{
    QLabel* label = addLabel(parent, name, caption, left, top, 0, 0);
    // The text keeps the layout's place, but stands clear of the box it names at its left:
    // where the layout puts the label against (or over) the box's edge, the label moves
    // right by what it takes and fits into what is left of its room.
    const int clear = box->geometry().right() + 1 + kLabelGap;
    if (box->parentWidget() == parent && box->x() < label->x() && label->x() < clear) {
        roomTwips -= (clear - label->x()) * kTwipsPerPixel;
        label->move(clear, label->y());
    }
    fitLabel(label, roomTwips);
    labelFor(label, box);
    return label;
}

}  // namespace forms
