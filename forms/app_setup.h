#pragma once
// Sets the whole program up once: right-to-left everywhere, the Persian (Iran) locale
// whatever the machine's, the layouts' fonts mapped to the installed ones with every digit in
// its Persian shape, Qt's Persian translations so standard buttons and dialogs speak Persian.
#include <QString>

class QApplication;

namespace forms {
void setupApplication(QApplication& app);
// A Persian caption without the "&" marks of mnemonics ("&&" becomes "&"); other text as it is.
QString withoutMnemonics(const QString& text);
// The face that draws every digit (Latin or Persian code points) in its Persian shape.
QString digitFamily();
}  // namespace forms
