#pragma once
// The flags every window shares (the program's one module).
#include <QByteArray>
#include <QtGlobal>

// -1: the picker or grade-entry window being opened reports to Form1 or Form3, or edits a
// grade that exists already; 0: the default. Set by the opener, cleared by the opened window.
extern qint16 gCallerFlag;
// -1: the student registration window was opened from the main menu; 0: from the archive.
extern qint16 gStudentFromMenu;
// The bytes of the photo being registered or shown.
extern QByteArray gPhotoBytes;

namespace data {
// Back to the starting values (tests).
void resetModule1();
}  // namespace data
