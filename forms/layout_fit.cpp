#include "forms/layout_fit.h"

#include "forms/controls.h"
#include "forms/twips.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <limits>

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

QRect labelTextRect(const QLabel* label)
{
    return label->style()
        ->itemTextRect(label->fontMetrics(), label->contentsRect(), int(label->alignment()), true, label->text())
        .translated(label->pos());
}

int gapToNextControl(const QLabel* label, const QRect& text, const QWidget* except)
{
    int nearest = std::numeric_limits<int>::max();
    for (QWidget* other : label->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == except || other->isHidden()) continue;
        if (!qobject_cast<QLineEdit*>(other) && !qobject_cast<QComboBox*>(other)
            && !qobject_cast<QAbstractButton*>(other))
            continue;
        const QRect g = other->geometry();
        if (g.bottom() < text.top() || g.top() > text.bottom() || g.left() <= text.right()) continue;
        nearest = std::min(nearest, g.left() - text.right());
    }
    return nearest;
}

void standLabelsByTheirBoxes(QWidget* window)
{
    for (QLabel* label : window->findChildren<QLabel*>()) {
        QWidget* box = label->buddy();
        if (!box || box->parentWidget() != label->parentWidget() || label->text().trimmed().isEmpty()) continue;
        const QRect place = label->geometry();
        // Only a label whose box lies on its left, with a gap between them.
        if (place.left() - box->geometry().right() < 3) continue;
        const QRect text = labelTextRect(label);
        const int own = text.left() - box->geometry().right();
        const int nearest = gapToNextControl(label, text, box);
        if (nearest > own) continue;
        if (text.width() + 1 < label->contentsRect().width()) {
            // Room to spare in the label: its text moves to the side of its box.
            label->setAlignment((label->alignment() & Qt::AlignVertical_Mask) | Qt::AlignLeft | Qt::AlignAbsolute);
        } else {
            // A label its text fills: narrower letters keep it clear of the control on its right.
            fitLabel(label, (place.width() - (own - nearest + 1)) * kTwipsPerPixel);
        }
    }
}

}  // namespace forms
