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
}

QLabel* addFittedLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top,
                       int roomTwips, QWidget* box)
{
    QLabel* label = addLabel(parent, name, caption, left, top, 0, 0);
    fitLabel(label, roomTwips);
    labelFor(label, box);
    return label;
}

void fitColumns(DataGrid* grid, const QList<int>& weights)
{
    QHeaderView* header = grid->horizontalHeader();
    const int count = int(grid->gridColumns().size());
    if (count == 0) return;
    // Room for the columns: the grid less its frame, the row selectors and a scroll bar.
    int room = grid->width() - 2 * grid->frameWidth();
    if (!grid->verticalHeader()->isHidden())
        room -= grid->verticalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("999")) + 8;
    room -= grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);

    QList<int> widths;
    int used = 0;
    int totalWeight = 0;
    for (int i = 0; i < count; ++i) {
        widths << header->sectionSizeHint(i);
        used += widths.last();
        totalWeight += i < weights.size() ? weights[i] : 1;
    }
    const int spare = qMax(0, room - used);
    for (int i = 0; i + 1 < count; ++i) {
        const int weight = i < weights.size() ? weights[i] : 1;
        header->resizeSection(i, widths[i] + (totalWeight ? spare * weight / totalWeight : 0));
    }
    // The last column takes what is left, so the columns never run past the grid.
    header->setSectionResizeMode(count - 1, QHeaderView::Stretch);
}

} // namespace forms
