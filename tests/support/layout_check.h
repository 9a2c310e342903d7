#pragma once
// A check for any window: every named control lies inside its window or frame, and every
// label and button caption fits its box. Returns the first fault found, or an empty string.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace testing_support {

inline QString layoutFault(QWidget* window)
{
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!child->parentWidget() || child->isWindow() || child->objectName().isEmpty()) continue;
        if (child->parentWidget() != window && !qobject_cast<QGroupBox*>(child->parentWidget())) continue;
        const QRect inParent(QPoint(0, 0), child->parentWidget()->size());
        if (!inParent.contains(child->geometry()))
            return QStringLiteral("%1 lies outside %2").arg(child->objectName(), child->parentWidget()->objectName());
        QString text;
        if (auto* label = qobject_cast<QLabel*>(child)) {
            if (label->wordWrap()) {
                // A wrapping label needs its lines' height, not one line's width. The last
                // line's leading (under a pixel, below its letters) may fall outside.
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height() + 1)
                    return QStringLiteral("%1: %2 px of lines in %3 px")
                        .arg(label->objectName())
                        .arg(needed)
                        .arg(label->height());
                continue;
            }
            text = label->text();
        }
        if (auto* button = qobject_cast<QPushButton*>(child)) text = button->text();
        if (text.isEmpty()) continue;
        const int room = child->width() - (qobject_cast<QPushButton*>(child) ? 8 : 0);
        const int needed = child->fontMetrics().horizontalAdvance(text);
        if (needed > room)
            return QStringLiteral("%1: %2 px of text in %3 px").arg(child->objectName()).arg(needed).arg(room);
    }
    return QString();
}

}  // namespace testing_support
