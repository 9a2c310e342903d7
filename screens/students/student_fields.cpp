/*
 * Supplies the shared list columns and builds labelled field rows, each row combining a column's
 * fixed horizontal places with the caller's top and height.
 */
#include "screens/students/student_fields.h"

#include "forms/controls.h"

namespace students {

QList<forms::GridColumn> studentListColumns()
{
    // The order matters: the archive's detail boxes follow it, so moving a column here means
    // moving its box there. lname holds the given name and fname the family name, as in the
    // registration window.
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

QFont boxFont() { return forms::vbFont(QStringLiteral("Tahoma"), 9); }

forms::LabelledBoxStyle fieldStyle(int boxHeight)
{
    forms::LabelledBoxStyle style;
    style.boxHeight = boxHeight;
    style.boxFont = boxFont();
    style.labelDrop = 60;
    style.labelHeight = 270;
    return style;
}

// Nothing here stacks the rows; the caller spaces them. Tops 360 and 900 with the default height
// 345 leave 195 twips between boxes.
QLineEdit* FieldColumn::add(const char* boxName, const char* labelName, const QString& caption, int top,
                            int boxHeight) const
{
    return forms::addLabelledBox(frame, QLatin1String(labelName), caption, QLatin1String(boxName), labelLeft,
                                 labelWidth, boxLeft, boxWidth, top, fieldStyle(boxHeight));
}

}  // namespace students
