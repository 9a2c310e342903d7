#include "screens/reference/teachers_window.h"

#include "forms/controls.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "forms/layout_fit.h"
#include "screens/reference/pickers.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace {

const QString kCaption = QString(35, QLatin1Char(' ')) + QStringLiteral("ثبت معلم");
// The selections that name a deleted teacher stay as they are.
const reference::RowWords kWords {QStringLiteral("Tid"), QStringLiteral("Tid"), QStringLiteral("آيا معلم با كد (  "),
                                  QStringLiteral("معلم با مشخصه "), QStringLiteral("حدف شد.")};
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

}  // namespace

QStringList Frm_f::degrees()
{
    return {QStringLiteral("فوق ديپلم"), QStringLiteral("ليسانس"), QStringLiteral("فوق ليسانس")};
}

Frm_f::Frm_f()
    : reference::ChildWindow(QStringLiteral("Frm_f"), QStringLiteral("Tbl_techer"),
                             QStringLiteral("select *from Tbl_techer"), kWords)
{
    using namespace forms;
    setTwipsSize(8850, 7290);
    setCaption(kCaption);
    const QFont boxFont = vbFont(QStringLiteral("Tahoma"), 8.25, true);

    // The teacher being entered; each label stays clear of the frame's edge and of the box
    // to its right.
    Frame1 = addFrame(this, QStringLiteral("Frame1"), QStringLiteral("اطلاعات معلمين "), 240, 120, 8415, 2295);
    txtid = addTextBox(Frame1, QStringLiteral("txtid"), 5760, 360, 1575, 375, boxFont);
    txtid->setAlignment(Qt::AlignCenter);
    Label1 = addFittedLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("کد معلم"), 7560, 360, 795, txtid);
    txtnam = addTextBox(Frame1, QStringLiteral("txtnam"), 2040, 360, 2535, 375, boxFont);
    Label2 = addFittedLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("نام و نام خاونوادگي"), 4560, 360, 1140,
                            txtnam);
    txtmadrak = addComboBox(Frame1, QStringLiteral("txtmadrak"), 5400, 960, 2055, 315, boxFont);
    txtmadrak->addItems(degrees());
    txtmadrak->setCurrentIndex(-1);  // empty until the clerk picks or types a degree
    Label3 = addFittedLabel(Frame1, QStringLiteral("Label3"), QStringLiteral("مدرک تحصيلي"), 7560, 960, 795, txtmadrak);
    txttel = addTextBox(Frame1, QStringLiteral("txttel"), 2040, 960, 1935, 375, boxFont);
    Label4 = addFittedLabel(Frame1, QStringLiteral("Label4"), QStringLiteral("تلفن تماس"), 4200, 960, 1140, txttel);
    txtcid = addTextBox(Frame1, QStringLiteral("txtcid"), 6480, 1440, 1095, 375, boxFont);
    Label5 = addFittedLabel(Frame1, QStringLiteral("Label5"), QStringLiteral("درس"), 7680, 1440, 675, txtcid);
    Command1 = addButton(Frame1, QStringLiteral("Command1"), QStringLiteral("..."), 6000, 1440, 375, 375);
    Command1->setAccessibleDescription(QStringLiteral("انتخاب درس"));
    lbl1 = addLabel(Frame1, QStringLiteral("lbl1"), QString(), 6000, 1920, 1575, 255);
    {
        QPalette p = lbl1->palette();
        p.setColor(QPalette::WindowText, appWorkspaceColor());
        lbl1->setPalette(p);
    }
    txtadres = addTextBox(Frame1, QStringLiteral("txtadres"), 2040, 1560, 2655, 615, boxFont);
    Label6 =
        addFittedLabel(Frame1, QStringLiteral("Label6"), QStringLiteral("آدرس محل سکونت"), 4800, 1560, 1140, txtadres);

    // Box, column, list heading and the message when the box is empty, in the order of the
    // save's checks; in the list the course comes before the address. A save empties every
    // box (lbl1 keeps the course picked last); a delete keeps the course.
    m_fields = FieldTable({
        {txtid, QStringLiteral("Tid"), QStringLiteral("کد معلم"), QStringLiteral("كد معلم را وارد كنيد"), 0},
        {txtnam, QStringLiteral("name"), QStringLiteral("نام و نام خانوادگي"),
         QStringLiteral("نام ونام خانودگي معلم را وارد كنيد"), 1},
        {txtmadrak, QStringLiteral("madrak"), QStringLiteral("مدرک تحصيلي"),
         QStringLiteral("مدرک تحصيلي معلم را وارد كنيد"), 2},
        {txttel, QStringLiteral("tel"), QStringLiteral("تلفن تماس"), QStringLiteral("تلفن تماس معلم را وارد كنيد"), 3},
        {txtadres, QStringLiteral("addres"), QStringLiteral("آدرس"), QStringLiteral("آدرس سکونت معلم  را وارد كنيد"),
         5},
        {txtcid, QStringLiteral("cid"), QStringLiteral("درس"), QStringLiteral("درس معلم را وارد كنيد"), 4, true},
    });

    addSaveDeleteReturn(Frame1, vbFont(QStringLiteral("Tahoma"), 9));
    addList(QStringLiteral("ليست معلمين "), 240, 3615);

    // The record cursor opens with the window; a failure shows when the clerk saves.
    silently([this] { openCursor(); });

    connect(Command1, &QPushButton::clicked, this, [this] { guarded([this] { openCoursePicker(); }); });
}

void Frm_f::openCoursePicker()
{
    // Coming to the front after a pick runs this window's activation: the list and the code.
    reference::pickFor(*this, QStringLiteral("Frm_listBook"), *txtcid, *lbl1, false);
}

void Frm_f::activated()
{
    forms::guarded([this] {
        runList();
        proposeCode();  // replaces whatever the code box held
    });
    setCaption(kCaption);
}

void Frm_f::proposeCode()
{
    // A proposal only: after deletions it may be the code of a teacher who exists.
    txtid->setText(QString::number(Adodc1->recordCount() + 101));
}
