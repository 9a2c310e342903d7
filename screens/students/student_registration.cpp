#include "screens/students/student_registration.h"

#include "data_access/record_cursor.h"
#include "data_access/store_error.h"
#include "forms/controls.h"
#include "screens/students/student_fields.h"
#include "forms/file_dialog.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "screens/reference/pickers.h"
#include "screens/students/photo.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace forms;

using students::boxFont;
using students::fieldStyle;

namespace {

const QString kPhotoFilter = QStringLiteral("bmp|*.bmp|jpg|*.jpg");

}  // namespace

Frm_Student::Frm_Student() : Form(QStringLiteral("Frm_Student"))
{
    // Each opening starts empty: no photo chosen, the photo box empty and visible.
    build();
}

QString Frm_Student::warningText()
{
    return QStringLiteral("اخطار: هنگام ثبت قسمت اطلاعات تحصيلي دقت فرمائيد امکان اصلاح وجود ندارد.");
}

void Frm_Student::build()
{
    setCaption(QStringLiteral("ثبت اطلاعات دانش آموز"));
    setTwipsSize(9750, 5865);

    // The student's own details, top right; the tab order follows the order of the checks.
    Frame1 = addFrame(this, QStringLiteral("Frame1"), QStringLiteral("اطلاعات دانش آموز"), 4800, 60, 4830, 2160);
    const students::FieldColumn right1 {Frame1, 3600, 1110, 2280, 1290};
    // The second column's labels end well short of the first column's boxes, so each reads
    // as the name of the box at its left.
    const students::FieldColumn left1 {Frame1, 1380, 510, 120, 1230};
    txtid = right1.add("txtid", "Label1", QStringLiteral("کد دانش آموز"), 360);
    txtlnam = right1.add("txtlnam", "Label2", QStringLiteral("نام "), 900);
    txtfnam = right1.add("txtfnam", "Label3", QStringLiteral("نام خانوادگي"), 1440);
    txtfader = left1.add("txtfader", "Label4", QStringLiteral("نام پدر"), 360);
    txtcod = left1.add("txtcod", "Label5", QStringLiteral("کد ملي"), 900);
    txtdate = left1.add("txtdate", "Label6", QStringLiteral("ت تولد"), 1440);

    // The year of entry and the grade level, which the archive cannot correct later.
    Frame3 = addFrame(this, QStringLiteral("Frame3"), QStringLiteral("اطلاعات تحصيلي"), 2280, 60, 2460, 2160);
    txtvdate = students::FieldColumn {Frame3, 1230, 1140, 120, 1080}.add("txtvdate", "Label7",
                                                                         QStringLiteral("سال ورودي"), 360);
    txtvdate->setAlignment(Qt::AlignCenter);
    txtbase = students::FieldColumn {Frame3, 1230, 1140, 540, 660}.add("txtbase", "Label8",
                                                                       QStringLiteral("پايه تحصيلي"), 900);
    lockBox(txtbase, kYellow);  // filled only by the grade-level picker
    Command1 = addButton(Frame3, QStringLiteral("Command1"), QStringLiteral("..."), 120, 900, 390, 345);
    setAccessibleCaption(Command1, QStringLiteral("انتخاب پايه تحصيلي"));
    lbl1 = addLabel(Frame3, QStringLiteral("lbl1"), QString(), 120, 1485, 2220, 300, kBlue,
                    vbFont(QStringLiteral("Tahoma"), 9, true));

    // The optional details.
    Frame2 = addFrame(this, QStringLiteral("Frame2"), QStringLiteral("اطلاعات تکميلي"), 2280, 2280, 7350, 2820);
    const students::FieldColumn right2 {Frame2, 5610, 1620, 3480, 2100};
    txtjab = right2.add("txtjab", "Label9", QStringLiteral("شغل پدر"), 360);
    txttelF = students::FieldColumn {Frame2, 2100, 1335, 120, 1950}.add("txttelF", "Label10",
                                                                        QStringLiteral("موبايل پدر"), 360);
    txttelH = right2.add("txttelH", "Label11", QStringLiteral("تلفن منزل"), 900);
    txtadres = students::FieldColumn {Frame2, 5610, 1620, 120, 5460}.add("txtadres", "Label12",
                                                                         QStringLiteral("آدرس محل سکونت "), 1440, 1185);
    txtadres->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);

    // The photo, stretched to fill its box; below it, inside a drawn rectangle, choose and discard.
    Frame4 = addFrame(this, QStringLiteral("Frame4"), QStringLiteral("عکس"), 120, 60, 2055, 2940);
    Image1 = students::addPhotoBox(Frame4, 120, 270, 1815, 2535);
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setFrameShadow(QFrame::Plain);
    placeTwips(Shape1, 120, 3060, 2055, 600);
    Command2 = addButton(this, QStringLiteral("Command2"), QStringLiteral("انتخاب"), 1185, 3150, 870, 420);
    Command3 = addButton(this, QStringLiteral("Command3"), QStringLiteral("حذف"), 240, 3150, 870, 420);

    Frame5 = addFrame(this, QStringLiteral("Frame5"), QString(), 120, 3720, 2055, 1380);
    Command5 = addButton(Frame5, QStringLiteral("Command5"), QStringLiteral("ثبت دانش آموز"), 120, 225, 1815, 480,
                         vbFont(QStringLiteral("Tahoma"), 9, true));
    Command4 = addButton(Frame5, QStringLiteral("Command4"), QStringLiteral("انصراف  و بازگشت"), 120, 780, 1815, 480,
                         vbFont(QStringLiteral("Tahoma"), 9, true));

    // The warning along the bottom edge: white on red, neither focus nor typing.
    Frame6 = addFrame(this, QStringLiteral("Frame6"), QString(), 120, 5160, 9510, 645);
    Text11 = addTextBox(Frame6, QStringLiteral("Text11"), 120, 195, 9270, 345, vbFont(QStringLiteral("Tahoma"), 9));
    Text11->setText(warningText());
    Text11->setAlignment(Qt::AlignCenter);
    Text11->setEnabled(false);
    Text11->setFocusPolicy(Qt::NoFocus);
    setForeColor(Text11, 0x00FFFFFF);
    setBackColor(Text11, 0x000000FF);
    setAccessibleCaption(Text11, QStringLiteral("اخطار"));

    // Box, column and the message when a required box is empty, in the order of the save's
    // checks; the last four are optional.
    m_fields = FieldTable({
        {txtid, QStringLiteral("Sid"), {}, QStringLiteral("كد دانش اموز را وارد كنيد")},
        {txtlnam, QStringLiteral("lname"), {}, QStringLiteral("نام دانش اموز را وارد كنيد")},
        {txtfnam, QStringLiteral("fname"), {}, QStringLiteral("نام خانوادگي دانش اموز را وارد كنيد")},
        {txtfader, QStringLiteral("fader"), {}, QStringLiteral("نام پدردانش اموز را وارد كنيد")},
        {txtcod, QStringLiteral("code"), {}, QStringLiteral("کد ملي دانش اموز را وارد كنيد")},
        {txtdate, QStringLiteral("brithdate"), {}, QStringLiteral("تاريخ تولد دانش اموز را وارد كنيد")},
        {txtvdate, QStringLiteral("vdate"), {}, QStringLiteral("سال ورودي دانش اموز را وارد كنيد")},
        {txtbase, QStringLiteral("Bid"), {}, QStringLiteral("پايه تحصيلي دانش اموز را وارد كنيد")},
        {txtjab, QStringLiteral("jabfader")},
        {txttelF, QStringLiteral("telfader")},
        {txttelH, QStringLiteral("telhome")},
        {txtadres, QStringLiteral("adres")},
    });

    Command1->setEnabled(isRegistered(QStringLiteral("Frm_base")));

    connect(Command5, &QPushButton::clicked, this, [this] { guarded([this] { saveStudent(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { guarded([this] { choosePhoto(); }); });
    connect(Command3, &QPushButton::clicked, this, [this] { guarded([this] { discardPhoto(); }); });
    connect(Command1, &QPushButton::clicked, this, [this] { guarded([this] { pickGradeLevel(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { guarded([this] { unloadForm(); }); });
}

void Frm_Student::saveStudent()
{
    // The required fields first, in their fixed order; a box is empty only with no
    // characters at all. Nothing is read or written when one is empty.
    if (!m_fields.checkRequired()) return;

    // Then the number is looked up, bound as a number (a StoreError when it is not one).
    data::RecordCursor data1(QStringLiteral("Tbl_student"));
    const QString sid = txtid->text();
    auto known = [&] {
        // A known number: nothing is written and everything stays as typed.
        data1.close();
        MsgBox(QStringLiteral("اطلاعات  دانش اموز ") + sid + QStringLiteral("   ثبت شده است "), vbOKOnly | vbQuestion);
    };
    if (data1.findFirst({{QStringLiteral("Sid"), sid}})) return known();

    // A new number: a new record with every field and the photo's bytes whole, or Null.
    // When the store refuses it, the pending row is abandoned and every field and the chosen
    // photo stay.
    QList<QPair<QString, QVariant>> values = m_fields.values();
    if (!m_photo.isEmpty()) values.append({QStringLiteral("Picture"), m_photo});
    data1.addNew();
    try {
        data1.updateWith(values);
    } catch (const data::StoreError& e) {
        // Another clerk registered the same number a moment ago.
        if (e.kind() == data::StoreError::Kind::Duplicate) return known();
        throw;
    }
    data1.close();

    MsgBox(QStringLiteral("اطلاعات دانش آموز ") + sid + QStringLiteral(" ثبت شد."), vbOKOnly);
    m_fields.clear();
    lbl1->clear();  // the name of the grade level goes with its code
    txtid->setFocus();
    // The next student starts without a photo.
    students::clearPhoto(Image1);
    Image1->hide();
    m_photo.clear();
}

void Frm_Student::choosePhoto()
{
    const QString path = ShowOpen(this, kPhotoFilter);
    if (path.isEmpty()) return;  // cancelled: an earlier choice stays chosen
    const students::PhotoFile file = students::readPhotoFile(path);
    if (!file.ok()) {
        MsgBox(file.error, vbOKOnly | vbCritical);
        return;
    }
    Image1->show();
    students::showPhoto(Image1, file.bytes);
    m_photo = file.bytes;
}

void Frm_Student::discardPhoto()
{
    students::clearPhoto(Image1);
    Image1->show();
    m_photo.clear();
}

void Frm_Student::pickGradeLevel()
{
    // The picked level, and the focus in its box.
    reference::pickFor(*this, QStringLiteral("Frm_base"), *txtbase, *lbl1, true);
}

void Frm_Student::unloaded()
{
    m_photo.clear();
    if (m_fromMenu)
        setMainEnabled(true);
    else
        forms::show(QStringLiteral("Frm_Archiv"));  // afresh, with its list read again
}
