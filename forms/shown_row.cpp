/*
 * Ties a typed key to the row held from the last pick; a row already gone is first shown afresh,
 * then reported by the throw.
 */
#include "forms/shown_row.h"

#include "data_access/store_messages.h"
#include "forms/data_grid.h"

namespace forms {

bool ShownRow::is(const QString& key)
{
    // An empty held key means no pick, so even an empty typed key gives false here.
    if (m_key.isEmpty() || key != m_key) return false;
    if (!m_found) {
        showAfresh(key);
        throw data::StoreError(data::StoreError::Kind::NothingChanged, data::messages::rowDeletedMeanwhile());
    }
    return true;
}

void ShownRow::showAfresh(const QString& key)
{
    const QString shown = key;  // `key` may be the one held
    forget();
    m_showAfresh(shown);
}

bool pickRowOfKey(DataGrid& grid, const QString& key)
{
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.cellText(r, 0) == key) {
            grid.pickRow(r);
            return true;
        }
    return false;
}

}  // namespace forms
