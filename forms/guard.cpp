/*
 * Turns the errors guarded() catches into critical OK boxes; an unexpected error's own text is not
 * shown.
 */
#include "forms/guard.h"

#include "forms/message_box.h"

namespace forms {

void showStoreError(const data::StoreError& error) { MsgBox(error.message(), vbOKOnly | vbCritical); }

void showUnexpectedError(const char*)
{
    MsgBox(
        QStringLiteral(
            "کار با خطای پیش‌بینی‌نشده‌ای متوقف شد؛ چیزی ذخیره نشد."),
        vbOKOnly | vbCritical);
}

}  // namespace forms
