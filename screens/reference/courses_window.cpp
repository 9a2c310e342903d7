#include "screens/reference/courses_window.h"

#include "data_access/grid_source.h"
#include "data_access/module1.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "forms/layout_fit.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kTable = QStringLiteral("Tbl_lessen");
const QString kListQuery = QStringLiteral("select *from Tbl_lessen");
const QString kCaption = QString(35, QLatin1Char(' ')) + QStringLiteral("ثبت دورس");

} // namespace

Form1::Form1() : reference::ChildWindow(QStringLiteral("Form1"))
{
    using namespace forms;
    setTwipsSize(8850, 7095);
    setCaption(kCaption);

    // The course being entered.
    Frame1 = addFrame(this, QStringLiteral("Frame1"), QStringLiteral("اطلاعات دروس "), 240, 120, 8415, 2295);
    Label1 = addLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("کد درس"), 7680, 360, 0, 0);
    txtid = addTextBox(Frame1, QStringLiteral("txtid"), 4920, 360, 2295, 375);
    Label2 = addLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("نام درس"), 7320, 840, 0, 0);
    txtnam = addTextBox(Frame1, QStringLiteral("txtnam"), 4680, 840, 2535, 375);
    Label6 = addLabel(Frame1, QStringLiteral("Label6"), QStringLiteral("پايه تحصيلي"), 7440, 1200, 0, 0);
    txtbase = addTextBox(Frame1, QStringLiteral("txtbase"), 4680, 1320, 2535, 375);
    Command1 = addButton(Frame1, QStringLiteral("Command1"), QStringLiteral("..."), 4080, 1320, 495, 375);
    Command1->setAccessibleDescription(QStringLiteral("انتخاب پايه تحصيلي"));
    lbl1 = addLabel(Frame1, QStringLiteral("lbl1"), QString(), 1920, 1440, 2055, 375);
    Label4 = addLabel(Frame1, QStringLiteral("Label4"), QStringLiteral("تعداد واحد"), 7440, 1800, 0, 0);
    txtvahed = addTextBox(Frame1, QStringLiteral("txtvahed"), 4680, 1800, 2535, 375);
    // Each label stays within the frame.
    forms::fitLabel(Label1, 675);
    forms::fitLabel(Label2, 1035);
    forms::fitLabel(Label6, 915);
    forms::fitLabel(Label4, 915);
    labelFor(Label1, txtid);
    labelFor(Label2, txtnam);
    labelFor(Label6, txtbase);
    labelFor(Label4, txtvahed);

    // Save, delete, return.
    const ChildWindow::Buttons buttons = addSaveDeleteReturn(Frame1, vbFont(QStringLiteral("Tahoma"), 9.75));
    Frame3 = buttons.Frame3;
    cmdnew = buttons.cmdnew;
    cmddel = buttons.cmddel;
    cmdexit = buttons.cmdexit;

    // The course list.
    Frame2 = addFrame(this, QStringLiteral("Frame2"), QStringLiteral("ليست دروس "), 240, 2520, 8415, 3975);
    DataGrid1 = new DataGrid(Frame2, QStringLiteral("DataGrid1"),
                             {{QStringLiteral("کد درس "), QStringLiteral("Cid")},
                              {QStringLiteral("نام درس"), QStringLiteral("booknam")},
                              {QStringLiteral("پايه تحصيلي"), QStringLiteral("Bid")},
                              {QStringLiteral("تعداد واحد"), QStringLiteral("vahed")}});
    placeTwips(DataGrid1, 120, 360, 8175, 3375);
    setAccessibleCaption(DataGrid1, Frame2->title());
    Adodc1 = new data::GridSource(this);
    Adodc1->setObjectName(QStringLiteral("Adodc1"));
    DataGrid1->setDataSource(Adodc1);
    forms::fitColumns(DataGrid1, {1, 3, 1, 1});

    // The record cursor opens with the window; a failure shows when the clerk saves.
    silently([this] { openCursor(); });

    connect(Command1, &QPushButton::clicked, this, [this] { guarded([this] { openGradeLevelPicker(); }); });
    connect(DataGrid1, &DataGrid::rowPicked, this, [this] { guarded([this] { rowPicked(); }); });
}

void Form1::activated()
{
    setCaption(kCaption);
    forms::guarded([this] { runList(); });
}

void Form1::openCursor()
{
    // Opened again after a failed opening (a cursor whose opening failed keeps its table
    // name but knows no columns).
    if (m_cursorOpen) return;
    Data1.setRecordSource(kTable);
    m_cursorOpen = true;
}

void Form1::runList()
{
    Adodc1->setRecordSource(kListQuery);
    Adodc1->refresh();  // the grid redraws from the new rows
}

void Form1::clearBoxes()
{
    txtid->clear();
    txtnam->clear();
    txtvahed->clear();
    txtbase->clear();
}

void Form1::save()
{
    using namespace forms;
    // The first empty box stops the save; a box of blanks counts as filled.
    const std::pair<QLineEdit*, QString> required[] = {
        {txtid, QStringLiteral("كد درس را وارد كنيد")},
        {txtnam, QStringLiteral("نام درس را وارد كنيد")},
        {txtbase, QStringLiteral("پايه تحصيلي  را وارد كنيد")},
        {txtvahed, QStringLiteral("تعداد واحد درس را وارد كنيد")},
    };
    for (const auto& [box, message] : required) {
        if (box->text().isEmpty()) {
            MsgBox(message, vbOKOnly | vbCritical);
            return;
        }
    }

    openCursor();
    if (Data1.findFirst({{QStringLiteral("Cid"), txtid->text()}})) {
        const QString question = QStringLiteral("آيا تغييرات مورد نظر بر روي    ( ") + Data1.fieldText(QStringLiteral("booknam"))
            + QStringLiteral(" )  اعمال شود");
        if (MsgBox(question, vbYesNo | vbQuestion) != vbYes) return;
        Data1.edit();
    } else {
        Data1.addNew();
    }
    try {
        Data1.setField(QStringLiteral("Cid"), txtid->text());
        Data1.setField(QStringLiteral("booknam"), txtnam->text());
        Data1.setField(QStringLiteral("Bid"), txtbase->text());
        Data1.setField(QStringLiteral("vahed"), txtvahed->text());
        Data1.update();
    } catch (...) {
        Data1.cancelUpdate();  // nothing of the row is stored
        throw;
    }

    const QString code = Data1.fieldText(QStringLiteral("Cid"));
    clearBoxes();  // lbl1 keeps the level picked last
    MsgBox(QStringLiteral(" درس با مشخصه ") + code + QStringLiteral("ثبت شد."), vbOKOnly);
    runList();
}

void Form1::remove()
{
    using namespace forms;
    if (txtid->text().isEmpty()) return;
    openCursor();
    if (!Data1.findFirst({{QStringLiteral("Cid"), txtid->text()}})) return;
    const QString code = Data1.fieldText(QStringLiteral("Cid"));
    if (MsgBox(QStringLiteral("آيا درس با مشخصه (  ") + code + QStringLiteral("  ) حذف شود"), vbYesNo | vbQuestion) != vbYes)
        return;
    // Teachers, selections and grades of the course stay as they are.
    Data1.deleteRow();
    txtid->clear();
    txtnam->clear();
    txtbase->clear();
    txtvahed->clear();
    MsgBox(QStringLiteral(" درس با مشخصه ") + code + QStringLiteral("حذف شد."), vbOKOnly);
    runList();
}

void Form1::rowPicked()
{
    if (Adodc1->recordCount() == 0) return;
    txtid->setText(DataGrid1->columnText(0));
    txtnam->setText(DataGrid1->columnText(1));
    txtbase->setText(DataGrid1->columnText(2));
    txtvahed->setText(DataGrid1->columnText(3));
}

void Form1::openGradeLevelPicker()
{
    gCallerFlag = -1;  // the picked level comes back to this window
    forms::show(QStringLiteral("Frm_base"));
}
