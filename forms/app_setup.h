#pragma once
// Sets the whole program up once: right-to-left everywhere, the layouts' fonts mapped to
// the installed ones, Qt's Persian translations so standard buttons and dialogs speak Persian.
class QApplication;

namespace forms {
void setupApplication(QApplication& app);
}
