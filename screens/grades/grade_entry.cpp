#include "screens/grades/grade_entry.h"

#include "data_access/store_error.h"
#include "data_access/store_messages.h"
#include "data_access/typed_value.h"
#include "forms/controls.h"
#include "forms/guard.h"
#include "forms/message_box.h"
#include "screens/grades/grade_sheet.h"
#include "screens/grades/window_parts.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The locked fields' light yellow, RGB (255, 255, 192).
constexpr quint32 kLightYellow = 0x00C0FFFF;
constexpr quint32 kWhite = 0x00FFFFFF;

// Row 3 here: the father's name first, and captions of its own.
grades::StudentFrameStyle studentStyle()
{
    grades::StudentFrameStyle style;
    style.pickerButton = false;
    style.fatherFirst = true;
    style.fatherCaption = QStringLiteral("نام پدر  ");
    style.birthCaption = QStringLiteral("تاريخ تولد");
    return style;
}

}  // namespace

Frm_regNO::Frm_regNO() : forms::Form(QStringLiteral("Frm_regNO")), student(this, 120, 120, 9570, studentStyle())
{
    setTwipsSize(9810, 3960);

    // The course and the grade, at the bottom right.
    Frame2 = forms::addFrame(this, QStringLiteral("Frame2"), QStringLiteral("ثبت نمره"), 2760, 2040, 6930, 1320);
    Frame2->setFont(forms::vbFont(QStringLiteral("Tahoma"), 9, true));
    txtcid = forms::addLabelledBox(Frame2, QStringLiteral("Label9"), QStringLiteral("کد درس"), QStringLiteral("txtcid"),
                                   5520, 1215, 4080, 1380, 360);
    txtbooknam = forms::addLabelledBox(Frame2, QStringLiteral("Label10"), QStringLiteral("نام درس"),
                                       QStringLiteral("txtbooknam"), 2700, 1215, 180, 2460, 360);
    txttecher = forms::addLabelledBox(Frame2, QStringLiteral("Label11"), QStringLiteral("نام معلم"),
                                      QStringLiteral("txttecher"), 5520, 1215, 4080, 1380, 840);
    txtno = forms::addLabelledBox(Frame2, QStringLiteral("Label12"), QStringLiteral("نمره درس"),
                                  QStringLiteral("txtno"), 2700, 1215, 180, 2460, 840);

    // Only the grade takes typing; everything else is carried from the grade sheet.
    for (QLineEdit* box : student.boxes() + QList<QLineEdit*> {txtcid, txtbooknam, txttecher})
        forms::lockBox(box, kLightYellow);
    forms::setBackColor(txtno, kWhite);
    txtno->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    Data1Bar = new grades::NavigationBar(this, QStringLiteral("Data1"), 120, 2100, 2520, 345);
    Command1 = forms::addButton(this, QStringLiteral("Command1"), QStringLiteral("ثبت و بازگشت"), 120, 2520, 2520, 840,
                                forms::vbFont(QStringLiteral("Tahoma"), 9, true));
    Command1->setDefault(true);

    forms::guarded([this] { openCursor(); });

    connect(Command1, &QPushButton::clicked, this, [this] { forms::guarded([this] { saveGrade(); }); });
    connect(txtno, &QLineEdit::returnPressed, Command1, &QPushButton::click);
}

void Frm_regNO::openCursor() { Data1.setRecordSource(QStringLiteral("Tbl_no")); }

void Frm_regNO::activated()
{
    setCaption(QString(40, QLatin1Char(' ')) + QStringLiteral("ثبت نمره دانش آموز ") + student.txtlnam->text()
               + QLatin1Char(' ') + student.txtfnam->text());
    txtno->setFocus();
}

void Frm_regNO::enter(const GradeToEnter& grade)
{
    txttecher->setText(grade.teacher);
    txtbooknam->setText(grade.course);
    txtcid->setText(grade.cid);
    student.show(grade.student);
    m_changeMode = grade.change;
    m_haveShownGrade = false;
    if (grade.change) {
        txtno->setText(grade.storedText);
        holdShownGrade(grade.storedGrade);
    }
}

bool Frm_regNO::isValidGrade(const QString& text)
{
    // A decimal as the store reads it (digits typed on a Persian or Arabic keyboard are
    // digits too), without a sign.
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) return false;
    try {
        const double value = data::toDecimal(t, QStringLiteral("No"));
        return value >= 0 && value <= 20;
    } catch (const data::StoreError&) {
        return false;
    }
}

void Frm_regNO::saveGrade()
{
    if (!isValidGrade(txtno->text())) {
        forms::MsgBox(QStringLiteral("لطفا نمره را بين 0 تا 20 وارد کنيد."), forms::vbOKOnly | forms::vbCritical);
        txtno->setFocus();
        return;
    }
    if (!Data1.isOpen()) openCursor();

    const bool change = m_changeMode;
    if (change) {
        // The grade as it was shown: one another clerk deleted meanwhile is not entered again,
        // one changed meanwhile is not overwritten.
        if (!Data1.findFirst(
                {{QStringLiteral("Sid"), student.txtid->text()}, {QStringLiteral("Cid"), txtcid->text()}})) {
            showStoredGrade();
            throw data::StoreError(data::StoreError::Kind::NothingChanged, data::messages::rowDeletedMeanwhile());
        }
        if (m_haveShownGrade) Data1.showAs({{QStringLiteral("No"), m_shownGrade}});
        Data1.edit();
    } else {
        Data1.addNew();
    }
    try {
        Data1.setField(QStringLiteral("Sid"), student.txtid->text());
        Data1.setField(QStringLiteral("Cid"), txtcid->text());
        Data1.setField(QStringLiteral("No"), txtno->text());
        Data1.update();
    } catch (const data::StoreError& e) {
        Data1.cancelUpdate();
        if (change && e.kind() == data::StoreError::Kind::NothingChanged) showStoredGrade();
        throw;
    }

    forms::MsgBox(change ? QStringLiteral("تغيرات ثبت گرديد") : QStringLiteral("نمره ثبت گرديد"),
                  forms::vbOKOnly | forms::vbInformation);
    forms::show(QStringLiteral("Form3"));
    unloadForm();
}

void Frm_regNO::holdShownGrade(const QVariant& grade)
{
    m_shownGrade = grade;
    m_haveShownGrade = true;
}

void Frm_regNO::showStoredGrade()
{
    m_haveShownGrade = false;
    forms::silently([this] {
        if (Data1.findFirst(
                {{QStringLiteral("Sid"), student.txtid->text()}, {QStringLiteral("Cid"), txtcid->text()}})) {
            const QVariant stored = Data1.field(QStringLiteral("No"));
            txtno->setText(data::displayText(stored));
            holdShownGrade(stored);
            m_changeMode = true;
        } else {
            txtno->clear();
            m_changeMode = false;  // the next save enters the grade as a new one
        }
    });
    txtno->setFocus();
}

void Frm_regNO::handBack()
{
    // Referring to the grade sheet loads it when it is not loaded, without showing it.
    auto* sheet = forms::form<Form3>(QStringLiteral("Form3"));
    if (!sheet) return;
    sheet->takeStudent(student.values());
}

void Frm_regNO::unloaded()
{
    // A failure while handing back leaves the grade sheet as far as it got.
    forms::silently([this] { handBack(); });
}
