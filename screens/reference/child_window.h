#pragma once
// ChildWindow: a window of the main menu that edits the rows of one table (courses,
// teachers). Both lay out their save, delete and return buttons and their list the same way,
// keep their boxes in a field table, and store and delete by the same steps, saying so in the
// same words but for the row's name; each window gives its own table, texts and layout. It re-enables the main window when it unloads.
// (Coming back from a message box is no activation: forms::Form sees to that for every window.)
#include "data_access/record_cursor.h"
#include "forms/field_table.h"
#include "forms/form.h"
#include "forms/shown_row.h"

#include <optional>

class QFont;
class QGroupBox;
class QPushButton;

namespace data {
class GridSource;
}
namespace forms {
class DataGrid;
}

namespace reference {

// What a window's save and delete look at and say.
struct RowWords {
    QString keyColumn;  // the key, the column of the first box: a save stores the row of this key
    QString questionColumn;  // the stored column the question before a change names
    QString deleteQuestion;  // the question before a delete: this, the key, "  ) حذف شود"
    QString rowName;  // the messages after a save or delete: this, the key, "ثبت شد." or `deleted`
    QString deleted;
};

class ChildWindow : public forms::Form {
    Q_OBJECT
public:
    QGroupBox* Frame3;  // the buttons
    QPushButton* cmdnew;
    QPushButton* cmddel;
    QPushButton* cmdexit;
    QGroupBox* Frame2;  // the list
    forms::DataGrid* DataGrid1;
    data::GridSource* Adodc1;

protected:
    ChildWindow(const QString& name, const QString& table, const QString& listQuery, RowWords words);

    // Re-enables the main window (the convention of the windows of the main menu).
    void unloaded() override;

    // Frame3 at 120, 120 inside `parent` with cmdnew "ثبت ", cmddel "حذف" and cmdexit
    // "بازگشت" below each other; save and delete run guarded, return unloads the window. A
    // save empties the boxes, a delete those it does not keep; each says what it stored or
    // deleted and reads the list again.
    void addSaveDeleteReturn(QWidget* parent, const QFont& font);
    // Frame2 with the list of the table's rows under `caption`, its columns those of the
    // field table; a row pick copies the row into the boxes.
    void addList(const QString& caption, int gridTop, int gridHeight);
    // What the window does after a save or delete, once the list was read again.
    virtual void written() {}

    // The record cursor over the table, opened again after a failed opening (a cursor whose
    // opening failed keeps its table name but knows no columns).
    void openCursor();
    void runList();

    forms::FieldTable m_fields;
    data::RecordCursor Data1;

private:
    void save();
    void remove();
    // Stores the boxes: after the required checks, a row with the typed key is changed once
    // the clerk agrees to the question naming its stored `questionColumn`, any other key is
    // added. Returns the stored key, or nothing when nothing was stored.
    std::optional<QString> storeBoxes(const QString& keyColumn, const QString& questionColumn);
    // Deletes the row whose key the key box holds once the clerk agrees to the question
    // `questionStart` + key + "  ) حذف شود"; the boxes a delete does not keep are emptied.
    // Returns the deleted key, or nothing when nothing was deleted.
    std::optional<QString> deleteRow(QWidget* keyBox, const QString& keyColumn, const QString& questionStart);
    // A row pick: the picked row is held as the boxes show it, for a save or delete of it.
    void holdShownRow();
    // After another clerk changed or deleted the shown row: the list read again and the
    // stored row in the boxes (or, when it is gone, empty boxes).
    void showAfresh(const QString& key);

    // The row the last pick showed, by the key in the first box's column.
    forms::ShownRow m_shown {[this](const QString& key) { showAfresh(key); }};
    QString m_table;
    QString m_listQuery;
    RowWords m_words;
    bool m_cursorOpen = false;
};

}  // namespace reference
