#include "screens/reference/teachers_window.h"

#include "data_access/grid_source.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "forms/layout_fit.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace {

const QString kTable = QStringLiteral("Tbl_techer");
const QString kListQuery = QStringLiteral("select *from Tbl_techer");
const QString kCaption = QString(35, QLatin1Char(' ')) + QStringLiteral("ثبت معلم");
// The system colour of the application workspace (&H8000000C&), the colour of the picked
// course's name.
constexpr quint32 kAppWorkspace = 0x8000000C;

QColor appWorkspaceColor()
{
    const QColor c = forms::vbColor(kAppWorkspace);
    // The window layer maps unknown system colours to the window background, which would
    // hide the text; the workspace grey of the desktop is the palette's dark shade.
    if (c == QApplication::palette().color(QPalette::Window)) return QApplication::palette().color(QPalette::Dark);
    return c;
}

} // namespace

QStringList Frm_f::degrees()
{
    return {QStringLiteral("فوق ديپلم"), QStringLiteral("ليسانس"), QStringLiteral("فوق ليسانس")};
}

Frm_f::Frm_f() : reference::ChildWindow(QStringLiteral("Frm_f"))
{
    using namespace forms;
    setTwipsSize(8850, 7290);
    setCaption(kCaption);
    const QFont boxFont = vbFont(QStringLiteral("Tahoma"), 8.25, true);

    // The teacher being entered.
    Frame1 = addFrame(this, QStringLiteral("Frame1"), QStringLiteral("اطلاعات معلمين "), 240, 120, 8415, 2295);
    Label1 = addLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("کد معلم"), 7560, 360, 0, 0);
    txtid = addTextBox(Frame1, QStringLiteral("txtid"), 5760, 360, 1575, 375, boxFont);
    txtid->setAlignment(Qt::AlignCenter);
    Label2 = addLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("نام و نام خاونوادگي"), 4560, 360, 0, 0);
    txtnam = addTextBox(Frame1, QStringLiteral("txtnam"), 2040, 360, 2535, 375, boxFont);
    Label3 = addLabel(Frame1, QStringLiteral("Label3"), QStringLiteral("مدرک تحصيلي"), 7560, 960, 0, 0);
    txtmadrak = addComboBox(Frame1, QStringLiteral("txtmadrak"), 5400, 960, 2055, 315, boxFont);
    txtmadrak->addItems(degrees());
    txtmadrak->setCurrentIndex(-1);  // empty until the clerk picks or types a degree
    Label4 = addLabel(Frame1, QStringLiteral("Label4"), QStringLiteral("تلفن تماس"), 4200, 960, 0, 0);
    txttel = addTextBox(Frame1, QStringLiteral("txttel"), 2040, 960, 1935, 375, boxFont);
    Label5 = addLabel(Frame1, QStringLiteral("Label5"), QStringLiteral("درس"), 7680, 1440, 0, 0);
    txtcid = addTextBox(Frame1, QStringLiteral("txtcid"), 6480, 1440, 1095, 375, boxFont);
    Command1 = addButton(Frame1, QStringLiteral("Command1"), QStringLiteral("..."), 6000, 1440, 375, 375);
    Command1->setAccessibleDescription(QStringLiteral("انتخاب درس"));
    lbl1 = addLabel(Frame1, QStringLiteral("lbl1"), QString(), 6000, 1920, 1575, 255);
    {
        QPalette p = lbl1->palette();
        p.setColor(QPalette::WindowText, appWorkspaceColor());
        lbl1->setPalette(p);
    }
    Label6 = addLabel(Frame1, QStringLiteral("Label6"), QStringLiteral("آدرس محل سکونت"), 4800, 1560, 0, 0);
    txtadres = addTextBox(Frame1, QStringLiteral("txtadres"), 2040, 1560, 2655, 615, boxFont);
    // Each label stays clear of the frame's edge and of the box to its right.
    forms::fitLabel(Label1, 795);
    forms::fitLabel(Label2, 1140);
    forms::fitLabel(Label3, 795);
    forms::fitLabel(Label4, 1140);
    forms::fitLabel(Label5, 675);
    forms::fitLabel(Label6, 1140);
    labelFor(Label1, txtid);
    labelFor(Label2, txtnam);
    labelFor(Label3, txtmadrak);
    labelFor(Label4, txttel);
    labelFor(Label5, txtcid);
    labelFor(Label6, txtadres);

    // Save, delete, return.
    const ChildWindow::Buttons buttons = addSaveDeleteReturn(Frame1, vbFont(QStringLiteral("Tahoma"), 9));
    Frame3 = buttons.Frame3;
    cmdnew = buttons.cmdnew;
    cmddel = buttons.cmddel;
    cmdexit = buttons.cmdexit;

    // The teacher list; the course column comes before the address.
    Frame2 = addFrame(this, QStringLiteral("Frame2"), QStringLiteral("ليست معلمين "), 240, 2520, 8415, 3975);
    DataGrid1 = new DataGrid(Frame2, QStringLiteral("DataGrid1"),
                             {{QStringLiteral("کد معلم"), QStringLiteral("Tid")},
                              {QStringLiteral("نام و نام خانوادگي"), QStringLiteral("name")},
                              {QStringLiteral("مدرک تحصيلي"), QStringLiteral("madrak")},
                              {QStringLiteral("تلفن تماس"), QStringLiteral("tel")},
                              {QStringLiteral("درس"), QStringLiteral("cid")},
                              {QStringLiteral("آدرس"), QStringLiteral("addres")}});
    placeTwips(DataGrid1, 120, 240, 8175, 3615);
    setAccessibleCaption(DataGrid1, Frame2->title());
    Adodc1 = new data::GridSource(this);
    Adodc1->setObjectName(QStringLiteral("Adodc1"));
    DataGrid1->setDataSource(Adodc1);
    forms::fitColumns(DataGrid1, {1, 3, 2, 2, 1, 4});

    // The record cursor opens with the window; a failure shows when the clerk saves.
    silently([this] { openCursor(); });

    connect(Command1, &QPushButton::clicked, this, [] { guarded([] { forms::show(QStringLiteral("Frm_listBook")); }); });
    connect(DataGrid1, &DataGrid::rowPicked, this, [this] { guarded([this] { rowPicked(); }); });
}

void Frm_f::activated()
{
    forms::guarded([this] {
        runList();
        proposeCode();  // replaces whatever the code box held
    });
    setCaption(kCaption);
}

void Frm_f::openCursor()
{
    // Opened again after a failed opening (a cursor whose opening failed keeps its table
    // name but knows no columns).
    if (m_cursorOpen) return;
    Data1.setRecordSource(kTable);
    m_cursorOpen = true;
}

void Frm_f::runList()
{
    Adodc1->setRecordSource(kListQuery);
    Adodc1->refresh();  // the grid redraws from the new rows
}

void Frm_f::proposeCode()
{
    // A proposal only: after deletions it may be the code of a teacher who exists.
    txtid->setText(QString::number(Adodc1->recordCount() + 101));
}

void Frm_f::save()
{
    using namespace forms;
    // The first empty box stops the save; a box of blanks counts as filled.
    const std::pair<QString, QString> required[] = {
        {txtid->text(), QStringLiteral("كد معلم را وارد كنيد")},
        {txtnam->text(), QStringLiteral("نام ونام خانودگي معلم را وارد كنيد")},
        {txtmadrak->currentText(), QStringLiteral("مدرک تحصيلي معلم را وارد كنيد")},
        {txttel->text(), QStringLiteral("تلفن تماس معلم را وارد كنيد")},
        {txtadres->text(), QStringLiteral("آدرس سکونت معلم  را وارد كنيد")},
        {txtcid->text(), QStringLiteral("درس معلم را وارد كنيد")},
    };
    for (const auto& [text, message] : required) {
        if (text.isEmpty()) {
            MsgBox(message, vbOKOnly | vbCritical);
            return;
        }
    }

    openCursor();
    if (Data1.findFirst({{QStringLiteral("Tid"), txtid->text()}})) {
        const QString question = QStringLiteral("آيا تغييرات مورد نظر بر روي    ( ") + Data1.fieldText(QStringLiteral("Tid"))
            + QStringLiteral(" )  اعمال شود");
        if (MsgBox(question, vbYesNo | vbQuestion) != vbYes) return;
        Data1.edit();
    } else {
        Data1.addNew();
    }
    try {
        Data1.setField(QStringLiteral("Tid"), txtid->text());
        Data1.setField(QStringLiteral("name"), txtnam->text());
        Data1.setField(QStringLiteral("madrak"), txtmadrak->currentText());
        Data1.setField(QStringLiteral("tel"), txttel->text());
        Data1.setField(QStringLiteral("addres"), txtadres->text());
        Data1.setField(QStringLiteral("cid"), txtcid->text());
        Data1.update();
    } catch (...) {
        Data1.cancelUpdate();  // nothing of the row is stored
        throw;
    }

    const QString code = Data1.fieldText(QStringLiteral("Tid"));
    txtid->clear();
    txtnam->clear();
    txtmadrak->setCurrentIndex(-1);
    txtmadrak->clearEditText();
    txttel->clear();
    txtadres->clear();
    txtcid->clear();  // lbl1 keeps the course picked last
    MsgBox(QStringLiteral("معلم با مشخصه ") + code + QStringLiteral("ثبت شد."), vbOKOnly);
    runList();
    proposeCode();
}

void Frm_f::remove()
{
    using namespace forms;
    if (txtid->text().isEmpty()) return;
    openCursor();
    if (!Data1.findFirst({{QStringLiteral("Tid"), txtid->text()}})) return;
    const QString code = Data1.fieldText(QStringLiteral("Tid"));
    if (MsgBox(QStringLiteral("آيا معلم با كد (  ") + code + QStringLiteral("  ) حذف شود"), vbYesNo | vbQuestion) != vbYes)
        return;
    // The selections that name the teacher stay as they are.
    Data1.deleteRow();
    txtid->clear();
    txtnam->clear();
    txtmadrak->setCurrentIndex(-1);
    txtmadrak->clearEditText();
    txttel->clear();
    txtadres->clear();  // txtcid and lbl1 keep their contents
    MsgBox(QStringLiteral("معلم با مشخصه ") + code + QStringLiteral("حدف شد."), vbOKOnly);
    runList();
    proposeCode();
}

void Frm_f::rowPicked()
{
    if (Adodc1->recordCount() == 0) return;
    txtid->setText(DataGrid1->columnText(0));
    txtnam->setText(DataGrid1->columnText(1));
    txtmadrak->setEditText(DataGrid1->columnText(2));
    txttel->setText(DataGrid1->columnText(3));
    txtcid->setText(DataGrid1->columnText(4));
    txtadres->setText(DataGrid1->columnText(5));
}
