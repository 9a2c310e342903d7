#include "screens/reference/pickers.h"

#include "data_access/grid_source.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/guard.h"
#include "forms/twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace reference {

void showPick(forms::Form& window, QLineEdit& codeBox, QLabel& titleLabel, const CodeAndTitle& pick, bool focusBox)
{
    codeBox.setText(QString::number(pick.code));
    titleLabel.setText(pick.title);
    if (!window.isVisible()) return;
    window.raise();
    window.activateWindow();
    if (focusBox) codeBox.setFocus(Qt::OtherFocusReason);
}

CodePicker::CodePicker(const QString& name, const QString& codeColumn, const QString& titleColumn)
    : forms::Form(name), m_codeColumn(codeColumn), m_titleColumn(titleColumn)
{
}

void CodePicker::readList(const QString& table)
{
    Adodc1 = forms::addGridSource(this, QStringLiteral("Adodc1"), DataGrid1);
    Adodc1->setRecordSource(table);
    forms::guarded([this] { Adodc1->refresh(); });
    connect(DataGrid1, &forms::DataGrid::rowPicked, this, [this] { pick(); });
}

void CodePicker::pick()
{
    forms::guarded([this] {
        if (Adodc1->recordCount() == 0 || !reportsTo()) return;
        // The picked row's values by column name, not the grid's cells.
        m_handOver.give({Adodc1->field(m_codeColumn).toLongLong(), Adodc1->fieldText(m_titleColumn)});
    });
    unloadForm();
}

}  // namespace reference

Frm_base::Frm_base() : CodePicker(QStringLiteral("Frm_base"), QStringLiteral("Bid"), QStringLiteral("basename"))
{
    using namespace forms;
    setTwipsSize(3600, 4890);
    setCaption(QStringLiteral("انتخاب پايه تحصيلي"));
    Frame1 = addFrame(this, QStringLiteral("Frame1"), QString(), 120, 120, 3375, 4695);
    DataGrid1 = new DataGrid(Frame1, QStringLiteral("DataGrid1"),
                             {{QStringLiteral("کد پايه تحصيلي"), QStringLiteral("Bid")},
                              {QStringLiteral("عنوان پايه تحصيلي"), QStringLiteral("basename")}});
    placeTwips(DataGrid1, 120, 240, 3135, 4215);
    setAccessibleCaption(DataGrid1, caption());
    readList(QStringLiteral("Tbl_base"));
}

Frm_listBook::Frm_listBook()
    : CodePicker(QStringLiteral("Frm_listBook"), QStringLiteral("Cid"), QStringLiteral("booknam"))
{
    using namespace forms;
    setTwipsSize(5670, 5700);
    setCaption(QStringLiteral("انتخاب درس"));
    Frame1 = addFrame(this, QStringLiteral("Frame1"), QString(), 120, 120, 5415, 5175);
    DataGrid1 = new DataGrid(Frame1, QStringLiteral("DataGrid1"),
                             {{QStringLiteral("کد درس"), QStringLiteral("Cid")},
                              {QStringLiteral("نام درس"), QStringLiteral("booknam")},
                              {QStringLiteral("تعداد واحد"), QStringLiteral("vahed")}});
    placeTwips(DataGrid1, 120, 240, 5175, 4815);
    setAccessibleCaption(DataGrid1, caption());
    readList(QStringLiteral("Tbl_lessen"));
}
