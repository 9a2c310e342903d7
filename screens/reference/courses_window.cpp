#include "screens/reference/courses_window.h"

#include "screens/reference/pickers.h"
#include "forms/controls.h"
#include "forms/guard.h"
#include "forms/layout_fit.h"
#include "forms/message_box.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kCaption = QString(35, QLatin1Char(' ')) + QStringLiteral("ثبت دورس");
// Teachers, selections and grades of a deleted course stay as they are.
const reference::RowWords kWords {QStringLiteral("Cid"), QStringLiteral("booknam"),
                                  QStringLiteral("آيا درس با مشخصه (  "), QStringLiteral(" درس با مشخصه "),
                                  QStringLiteral("حذف شد.")};

}  // namespace

Form1::Form1()
    : reference::ChildWindow(QStringLiteral("Form1"), QStringLiteral("Tbl_lessen"),
                             QStringLiteral("select *from Tbl_lessen"), kWords)
{
    using namespace forms;
    setTwipsSize(8850, 7095);
    setCaption(kCaption);

    // The course being entered; each label stays within the frame.
    Frame1 = addFrame(this, QStringLiteral("Frame1"), QStringLiteral("اطلاعات دروس "), 240, 120, 8415, 2295);
    txtid = addTextBox(Frame1, QStringLiteral("txtid"), 4920, 360, 2295, 375);
    Label1 = addFittedLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("کد درس"), 7680, 360, 675, txtid);
    txtnam = addTextBox(Frame1, QStringLiteral("txtnam"), 4680, 840, 2535, 375);
    Label2 = addFittedLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("نام درس"), 7320, 840, 1035, txtnam);
    txtbase = addTextBox(Frame1, QStringLiteral("txtbase"), 4680, 1320, 2535, 375);
    Label6 = addFittedLabel(Frame1, QStringLiteral("Label6"), QStringLiteral("پايه تحصيلي"), 7440, 1200, 915, txtbase);
    Command1 = addButton(Frame1, QStringLiteral("Command1"), QStringLiteral("..."), 4080, 1320, 495, 375);
    Command1->setAccessibleDescription(QStringLiteral("انتخاب پايه تحصيلي"));
    lbl1 = addLabel(Frame1, QStringLiteral("lbl1"), QString(), 1920, 1440, 2055, 375);
    txtvahed = addTextBox(Frame1, QStringLiteral("txtvahed"), 4680, 1800, 2535, 375);
    Label4 = addFittedLabel(Frame1, QStringLiteral("Label4"), QStringLiteral("تعداد واحد"), 7440, 1800, 915, txtvahed);

    // Box, column, list heading and the message when the box is empty, in the order of the
    // save's checks. A save and a delete empty all four; lbl1 keeps the level picked last.
    m_fields = FieldTable({
        {txtid, QStringLiteral("Cid"), QStringLiteral("کد درس "), QStringLiteral("كد درس را وارد كنيد"), 0},
        {txtnam, QStringLiteral("booknam"), QStringLiteral("نام درس"), QStringLiteral("نام درس را وارد كنيد"), 1},
        {txtbase, QStringLiteral("Bid"), QStringLiteral("پايه تحصيلي"), QStringLiteral("پايه تحصيلي  را وارد كنيد"), 2},
        {txtvahed, QStringLiteral("vahed"), QStringLiteral("تعداد واحد"), QStringLiteral("تعداد واحد درس را وارد كنيد"),
         3},
    });

    addSaveDeleteReturn(Frame1, vbFont(QStringLiteral("Tahoma"), 9.75));
    addList(QStringLiteral("ليست دروس "), 360, 3375);

    // The record cursor opens with the window; a failure shows when the clerk saves.
    silently([this] { openCursor(); });

    connect(Command1, &QPushButton::clicked, this, [this] { guarded([this] { openGradeLevelPicker(); }); });
}

void Form1::activated()
{
    setCaption(kCaption);
    forms::guarded([this] { runList(); });
}

void Form1::openGradeLevelPicker()
{
    // The picked level comes back to this window, beside the typed other boxes.
    reference::pickFor(*this, QStringLiteral("Frm_base"), *txtbase, *lbl1, false);
}
