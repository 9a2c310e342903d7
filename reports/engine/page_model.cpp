/*
 * Finds printed items by the name of the layout control they came from, ignoring case; the text
 * and presence queries rest on the same search.
 */
#include "reports/engine/page_model.h"

namespace reports::engine {

QVector<const PageItem*> Page::itemsNamed(const QString& controlName) const
{
    // These point into items itself, so they hold only while that vector is unchanged.
    QVector<const PageItem*> found;
    for (const PageItem& item : items)
        if (item.control && item.control->name.compare(controlName, Qt::CaseInsensitive) == 0) found.append(&item);
    return found;
}

QString Page::textOf(const QString& controlName) const
{
    const auto found = itemsNamed(controlName);
    return found.isEmpty() ? QString() : found.first()->text;
}

bool Page::has(const QString& controlName) const { return !itemsNamed(controlName).isEmpty(); }

QVector<const PageItem*> PageModel::itemsNamed(const QString& controlName) const
{
    QVector<const PageItem*> found;
    for (const Page& page : pages) found += page.itemsNamed(controlName);
    return found;
}

}  // namespace reports::engine
