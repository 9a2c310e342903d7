#include "screens/reference/child_window.h"

#include "data_access/store_error.h"
#include "data_access/store_messages.h"

#include "data_access/grid_source.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "forms/twips.h"

#include <QGroupBox>
#include <QPushButton>

namespace reference {

ChildWindow::ChildWindow(const QString& name, const QString& table, const QString& listQuery)
    : forms::Form(name), m_table(table), m_listQuery(listQuery)
{
}

void ChildWindow::unloaded() { forms::setMainEnabled(true); }

void ChildWindow::addSaveDeleteReturn(QWidget* parent, const QFont& font)
{
    using forms::addButton;
    Frame3 = forms::addFrame(parent, QStringLiteral("Frame3"), QString(), 120, 120, 1695, 2055);
    cmdnew = addButton(Frame3, QStringLiteral("cmdnew"), QStringLiteral("ثبت "), 120, 240, 1455, 495, font);
    cmddel = addButton(Frame3, QStringLiteral("cmddel"), QStringLiteral("حذف"), 120, 840, 1455, 495, font);
    cmdexit = addButton(Frame3, QStringLiteral("cmdexit"), QStringLiteral("بازگشت"), 120, 1440, 1455, 495, font);
    connect(cmdnew, &QPushButton::clicked, this, [this] { forms::guarded([this] { save(); }); });
    connect(cmddel, &QPushButton::clicked, this, [this] { forms::guarded([this] { remove(); }); });
    connect(cmdexit, &QPushButton::clicked, this, [this] { unloadForm(); });
}

void ChildWindow::addList(const QString& caption, int gridTop, int gridHeight)
{
    Frame2 = forms::addFrame(this, QStringLiteral("Frame2"), caption, 240, 2520, 8415, 3975);
    DataGrid1 = new forms::DataGrid(Frame2, QStringLiteral("DataGrid1"), m_fields.listColumns());
    forms::placeTwips(DataGrid1, 120, gridTop, 8175, gridHeight);
    forms::setAccessibleCaption(DataGrid1, caption);
    Adodc1 = forms::addGridSource(this, QStringLiteral("Adodc1"), DataGrid1);
    connect(DataGrid1, &forms::DataGrid::rowPicked, this, [this] {
        forms::guarded([this] {
            if (Adodc1->recordCount() == 0) return;
            m_fields.pick(*DataGrid1);
            holdShownRow();
        });
    });
}

void ChildWindow::openCursor()
{
    if (m_cursorOpen) return;
    Data1.setRecordSource(m_table);
    m_cursorOpen = true;
}

void ChildWindow::holdShownRow()
{
    // The first box of the field table holds the row's key.
    m_shownKey.clear();
    m_shownFound = false;
    const forms::Field& keyField = m_fields.fields().first();
    const QString key = forms::boxText(keyField.box);
    if (key.isEmpty()) return;
    openCursor();
    m_shownFound = Data1.findFirst({{keyField.column, key}});
    m_shownKey = key;
    if (m_shownFound) Data1.showAs(m_fields.shownValues(*DataGrid1));
}

bool ChildWindow::isShownRow(const QString& key)
{
    if (m_shownKey.isEmpty() || key != m_shownKey) return false;
    if (!m_shownFound) {
        // Picked from a list older than the store: it was gone already.
        showAfresh(key);
        throw data::StoreError(data::StoreError::Kind::NothingChanged, data::messages::rowDeletedMeanwhile());
    }
    return true;
}

template <class Write> void ChildWindow::writeShown(const QString& key, Write write)
{
    try {
        write();
    } catch (const data::StoreError& e) {
        if (e.kind() == data::StoreError::Kind::NothingChanged) showAfresh(key);
        throw;
    }
    m_shownKey.clear();
    m_shownFound = false;
}

void ChildWindow::showAfresh(const QString& key)
{
    m_shownKey.clear();
    m_shownFound = false;
    forms::silently([this] { runList(); });
    for (int r = 0; r < DataGrid1->rowCount(); ++r)
        if (DataGrid1->cellText(r, 0) == key) {
            DataGrid1->pickRow(r);
            return;
        }
    m_fields.clear();
}

void ChildWindow::runList()
{
    Adodc1->setRecordSource(m_listQuery);
    Adodc1->refresh();  // the grid redraws from the new rows
}

std::optional<QString> ChildWindow::storeBoxes(const QString& keyColumn, const QString& questionColumn)
{
    using namespace forms;
    // The first empty box stops the save; a box of blanks counts as filled.
    if (!m_fields.checkRequired()) return std::nullopt;
    openCursor();
    QString key;
    for (const forms::Field& f : m_fields.fields())
        if (f.column == keyColumn) key = boxText(f.box);
    auto askToChange = [&] {
        const QString question = QStringLiteral("آيا تغييرات مورد نظر بر روي    ( ") + Data1.fieldText(questionColumn)
            + QStringLiteral(" )  اعمال شود");
        return MsgBox(question, vbYesNo | vbQuestion) == vbYes;
    };
    if (isShownRow(key)) {
        // The row as the pick showed it: stored only while nobody changed it since.
        if (!askToChange()) return std::nullopt;
        writeShown(key, [this] {
            Data1.edit();
            Data1.updateWith(m_fields.values());
        });
        return Data1.fieldText(keyColumn);
    }
    m_shownKey.clear();
    m_shownFound = false;
    if (Data1.findFirst({{keyColumn, key}})) {
        if (!askToChange()) return std::nullopt;
        Data1.edit();
    } else {
        Data1.addNew();
        try {
            Data1.updateWith(m_fields.values());  // nothing of the row is stored when a value is refused
            return Data1.fieldText(keyColumn);
        } catch (const data::StoreError& e) {
            // Another clerk stored the same key a moment ago: as with a stored key, ask.
            if (e.kind() != data::StoreError::Kind::Duplicate || !Data1.findFirst({{keyColumn, key}})) throw;
            if (!askToChange()) return std::nullopt;
            Data1.edit();
        }
    }
    Data1.updateWith(m_fields.values());
    return Data1.fieldText(keyColumn);
}

std::optional<QString> ChildWindow::deleteRow(QWidget* keyBox, const QString& keyColumn, const QString& questionStart)
{
    using namespace forms;
    if (boxText(keyBox).isEmpty()) return std::nullopt;
    openCursor();
    const QString typed = boxText(keyBox);
    const bool shown = isShownRow(typed);
    if (!shown) {
        m_shownKey.clear();
        m_shownFound = false;
        if (!Data1.findFirst({{keyColumn, typed}})) return std::nullopt;
    }
    const QString key = Data1.fieldText(keyColumn);
    if (MsgBox(questionStart + key + QStringLiteral("  ) حذف شود"), vbYesNo | vbQuestion) != vbYes) return std::nullopt;
    // Only the row itself, and only as shown: what refers to it stays as it is.
    writeShown(typed, [this] { Data1.deleteRow(); });
    m_fields.clearAfterDelete();
    return key;
}

}  // namespace reference
