#include "screens/students/student_fields.h"

#include "forms/controls.h"

#include <QLabel>
#include <QLineEdit>

namespace students {

QList<forms::GridColumn> studentListColumns()
{
    return {{QStringLiteral("کد دانش آموز"), QStringLiteral("Sid")},
            {QStringLiteral("نام"), QStringLiteral("lname")},
            {QStringLiteral("نام خانوادگي"), QStringLiteral("fname")},
            {QStringLiteral("نام پدر"), QStringLiteral("fader")},
            {QStringLiteral("تاريخ تولد"), QStringLiteral("brithdate")},
            {QStringLiteral("کد ملي"), QStringLiteral("code")},
            {QStringLiteral("شغل پدر"), QStringLiteral("jabfader")},
            {QStringLiteral("تلفن پدر"), QStringLiteral("telfader")},
            {QStringLiteral("تلفن منزل"), QStringLiteral("telhome")},
            {QStringLiteral("آدرس"), QStringLiteral("adres")}};
}

QFont boxFont()
{
    return forms::vbFont(QStringLiteral("Tahoma"), 9);
}

QLineEdit* addField(QWidget* frame, const QString& boxName, const QString& labelName, const QString& caption,
                    int labelLeft, int labelWidth, int boxLeft, int boxWidth, int top, int boxHeight)
{
    QLineEdit* box = forms::addTextBox(frame, boxName, boxLeft, top, boxWidth, boxHeight, boxFont());
    QLabel* label = forms::addLabel(frame, labelName, caption, labelLeft, top + 60, labelWidth, 270);
    forms::labelFor(label, box);
    return box;
}

} // namespace students
