#include "screens/reference/pickers.h"

#include "data_access/grid_source.h"
#include "data_access/module1.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/guard.h"
#include "forms/twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// Writes a picked code and title into a caller's code box and title label and brings the
// caller to the front, so that its activation steps run. A caller that was closed while the
// picker stayed open gets nothing: it is never built anew for a pick.
void report(const QString& caller, const QString& codeBox, const QString& code, const QString& title, bool focusCodeBox)
{
    forms::Form* window = forms::findForm(caller);
    if (!window) return;
    auto* box = window->findChild<QLineEdit*>(codeBox);
    auto* label = window->findChild<QLabel*>(QStringLiteral("lbl1"));
    if (box) box->setText(code);
    if (label) label->setText(title);
    if (!window->isVisible()) return;
    window->raise();
    window->activateWindow();
    if (focusCodeBox && box) box->setFocus(Qt::OtherFocusReason);
}

}  // namespace

Frm_base::Frm_base() : forms::Form(QStringLiteral("Frm_base"))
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
    Adodc1 = addGridSource(this, QStringLiteral("Adodc1"), DataGrid1);
    Adodc1->setRecordSource(QStringLiteral("Tbl_base"));
    guarded([this] { Adodc1->refresh(); });  // read once; not again while the picker stays open

    connect(DataGrid1, &DataGrid::rowPicked, this, [this] { pick(); });
}

void Frm_base::pick()
{
    forms::guarded([this] {
        if (Adodc1->recordCount() == 0) return;
        // The values of the picked row, by column name, written as text.
        const QString bid = Adodc1->fieldText(QStringLiteral("Bid"));
        const QString basename = Adodc1->fieldText(QStringLiteral("basename"));
        if (gCallerFlag == -1)
            report(QStringLiteral("Form1"), QStringLiteral("txtbase"), bid, basename, false);
        else
            report(QStringLiteral("Frm_Student"), QStringLiteral("txtbase"), bid, basename, true);
    });
    unloadForm();
}

void Frm_base::unloaded()
{
    gCallerFlag = 0;  // after a pick or without one
}

Frm_listBook::Frm_listBook() : forms::Form(QStringLiteral("Frm_listBook"))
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
    Adodc1 = addGridSource(this, QStringLiteral("Adodc1"), DataGrid1);
    Adodc1->setRecordSource(QStringLiteral("Tbl_lessen"));
    guarded([this] { Adodc1->refresh(); });  // read once; not again while the picker stays open

    connect(DataGrid1, &DataGrid::rowPicked, this, [this] { pick(); });
}

void Frm_listBook::pick()
{
    forms::guarded([this] {
        if (Adodc1->recordCount() == 0) return;
        report(QStringLiteral("Frm_f"), QStringLiteral("txtcid"), Adodc1->fieldText(QStringLiteral("Cid")),
               Adodc1->fieldText(QStringLiteral("booknam")), false);
    });
    unloadForm();
}
