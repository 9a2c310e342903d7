#include "screens/reference/child_window.h"

#include "data_access/store_error.h"

#include "data_access/grid_source.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "forms/twips.h"

#include <QGroupBox>
#include <QPushButton>

namespace reference {

ChildWindow::ChildWindow(const QString& name, const QString& table, const QString& listQuery, RowWords words)
    : forms::Form(name), m_table(table), m_listQuery(listQuery), m_words(std::move(words))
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
    // Set last, so that an exception from setRecordSource leaves it false and the next save or
    // delete tries again.
    m_cursorOpen = true;
}

void ChildWindow::holdShownRow()
{
    // The first box of the field table holds the row's key.
    m_shown.forget();
    const forms::Field& keyField = m_fields.fields().first();
    const QString key = forms::boxText(keyField.box);
    if (key.isEmpty()) return;
    openCursor();
    const bool found = Data1.findFirst({{keyField.column, key}});
    m_shown.hold(key, found);
    if (found) Data1.showAs(m_fields.shownValues(*DataGrid1));
}

void ChildWindow::showAfresh(const QString& key)
{
    forms::silently([this] { runList(); });
    if (!forms::pickRowOfKey(*DataGrid1, key)) m_fields.clear();
}

void ChildWindow::runList()
{
    Adodc1->setRecordSource(m_listQuery);
    Adodc1->refresh();  // the grid redraws from the new rows
}

void ChildWindow::save()
{
    const std::optional<QString> code = storeBoxes(m_words.keyColumn, m_words.questionColumn);
    if (!code) return;
    m_fields.clear();
    forms::MsgBox(m_words.rowName + *code + QStringLiteral("ثبت شد."), forms::vbOKOnly);
    runList();
    written();
}

void ChildWindow::remove()
{
    // Only the row itself: what refers to it stays as it is.
    const std::optional<QString> code =
        deleteRow(m_fields.fields().first().box, m_words.keyColumn, m_words.deleteQuestion);
    if (!code) return;
    forms::MsgBox(m_words.rowName + *code + m_words.deleted, forms::vbOKOnly);
    runList();
    written();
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
    if (m_shown.is(key)) {
        // The row as the pick showed it: stored only while nobody changed it since.
        if (!askToChange()) return std::nullopt;
        m_shown.write(key, [this] {
            Data1.edit();
            Data1.updateWith(m_fields.values());
        });
        return Data1.fieldText(keyColumn);
    }
    m_shown.forget();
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
    // A row picked from a list older than the store was gone already: the clerk hears so.
    if (!m_shown.is(typed)) {
        m_shown.forget();
        if (!Data1.findFirst({{keyColumn, typed}})) return std::nullopt;
    }
    const QString key = Data1.fieldText(keyColumn);
    if (MsgBox(questionStart + key + QStringLiteral("  ) حذف شود"), vbYesNo | vbQuestion) != vbYes) return std::nullopt;
    // Only the row itself, and only as shown: what refers to it stays as it is.
    m_shown.write(typed, [this] { Data1.deleteRow(); });
    m_fields.clearAfterDelete();
    return key;
}

}  // namespace reference
