/*
 * Hands the window registry a name and a factory lambda per student window; the windows are
 * created when a lambda runs, not by this call.
 */
#include "screens/students/register.h"

#include "forms/form.h"
#include "screens/students/student_archive.h"
#include "screens/students/student_import_window.h"
#include "screens/students/student_registration.h"

void registerStudentWindows()
{
    forms::registerForm(QStringLiteral("Frm_Student"), [] { return new Frm_Student; });
    forms::registerForm(QStringLiteral("Frm_Archiv"), [] { return new Frm_Archiv; });
    forms::registerForm(QStringLiteral("Frm_ExcelImport"), [] { return new Frm_ExcelImport; });
}
