/*
 * Pairs each window name with a factory that builds a new window per call.
 */
#include "screens/reference/register.h"

#include "forms/form.h"
#include "screens/reference/courses_window.h"
#include "screens/reference/pickers.h"
#include "screens/reference/teachers_window.h"

void registerReferenceWindows()
{
    forms::registerForm(QStringLiteral("Form1"), [] { return new Form1; });
    forms::registerForm(QStringLiteral("Frm_f"), [] { return new Frm_f; });
    forms::registerForm(QStringLiteral("Frm_base"), [] { return new Frm_base; });
    // Frm_f opens this picker by the same text, so change both together.
    forms::registerForm(QStringLiteral("Frm_listBook"), [] { return new Frm_listBook; });
}
