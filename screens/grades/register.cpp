/*
 * Gives the window layer a name and a factory for each of four windows, every factory call making
 * a new window; the student picker finds its receivers by these names.
 */
#include "screens/grades/register.h"

#include "forms/form.h"
#include "screens/grades/course_selection.h"
#include "screens/grades/grade_entry.h"
#include "screens/grades/grade_sheet.h"
#include "screens/grades/student_picker.h"

void registerGradeWindows()
{
    forms::registerForm(QStringLiteral("Frm_Select"), [] { return new Frm_Select; });
    forms::registerForm(QStringLiteral("Form3"), [] { return new Form3; });
    forms::registerForm(QStringLiteral("Frm_regNO"), [] { return new Frm_regNO; });
    forms::registerForm(QStringLiteral("Form2"), [] { return new Form2; });
}
