#pragma once
// ShownRow: the row that a list pick showed in an editing window's boxes, held for the save
// or delete that follows. The window's record cursor holds the row as shown
// (RecordCursor::showAs), so a write of it stores only while nobody changed it since; a write
// that meets a row changed or deleted meanwhile stores nothing, and the window shows the row
// afresh: the list read again, the row as stored now in the boxes (or, when it is gone, empty
// boxes).
//
//   ShownRow m_shown {[this](const QString& key) { showAfresh(key); }};
//   m_shown.hold(key, Data1.findFirst(...));          // a row pick
//   if (m_shown.is(typedKey)) m_shown.write(typedKey, [&] { Data1.deleteRow(); });
#include "data_access/store_error.h"

#include <QString>
#include <functional>
#include <utility>

namespace forms {

class DataGrid;

class ShownRow {
public:
    // `showAfresh`: what the window does to show the row of a key afresh. Nothing is held
    // any more when it runs.
    explicit ShownRow(std::function<void(const QString& key)> showAfresh) : m_showAfresh(std::move(showAfresh)) {}

    // A pick showed the row of `key`; `found`: the row was stored then, and the cursor holds
    // it as shown.
    void hold(const QString& key, bool found)
    {
        m_key = key;
        m_found = found;
    }
    // Nothing held: the next write is of a row looked up afresh.
    void forget() { hold({}, false); }
    // The key the last pick showed; empty: none.
    const QString& key() const { return m_key; }

    // Whether `key` is that of the row the last pick showed. When that row was gone already at
    // the pick (the list was older than the store), the window shows it afresh and this
    // throws data::StoreError NothingChanged, which tells the clerk so.
    bool is(const QString& key);

    // Runs a write of the shown row: one that meets a row changed or deleted since it was
    // shown (NothingChanged) shows the row of `afreshKey` afresh, unless that is empty, and
    // throws on. After a write that went through, nothing is held.
    template <class Write> void write(const QString& afreshKey, Write write)
    {
        const QString key = afreshKey;  // showing afresh forgets what is held
        try {
            write();
        } catch (const data::StoreError& e) {
            if (e.kind() == data::StoreError::Kind::NothingChanged && !key.isEmpty()) showAfresh(key);
            throw;
        }
        forget();
    }

    // Forgets what is held and shows the row of `key` afresh.
    void showAfresh(const QString& key);

private:
    std::function<void(const QString& key)> m_showAfresh;
    QString m_key;
    bool m_found = false;
};

// Picks the row of `grid` whose first cell reads `key`, as a click does; false when no row
// does.
bool pickRowOfKey(DataGrid& grid, const QString& key);

}  // namespace forms
