#pragma once
// The backup window Form14 and the restore window Form15. Both open from the main menu with
// the main window disabled, stay open after a run so the clerk may run them again, and
// re-enable the main window when they unload. The copying itself is app/backup.h.
#include "forms/form.h"

class QLineEdit;
class QPushButton;

namespace app {

class Form14 : public forms::Form {
    Q_OBJECT
public:
    Form14();

protected:
    void activated() override;
    void unloaded() override;

private:
    void Command1_Click();
};

class Form15 : public forms::Form {
    Q_OBJECT
public:
    Form15();

protected:
    void activated() override;
    void unloaded() override;

private:
    void Command1_Click();
};

// Registers "Form14" and "Form15".
void registerBackupWindows();

} // namespace app
