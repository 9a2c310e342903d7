#pragma once
// The backup window Form14 and the restore window Form15. Both open from the main menu with
// the main window disabled, stay open after a run so the clerk may run them again, and
// re-enable the main window when they unload. The copying itself is data_access/backup/backup.h.
//
// A run shows its progress in a Progress control (the program's own bar, made by its ProgID
// as on the splash) inside Frame1, under the file-name box, and the window keeps repainting.
// A backup shows the cancel button Command3 beside the return button while it runs; a
// cancelled backup leaves the old target as it was. Between runs both are hidden and the
// window looks as its layout says. A run works on a thread of its own while the window
// follows it; while it lasts the window's buttons are disabled and the window does not
// unload.
#include "data_access/backup/backup.h"
#include "forms/form.h"

#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QWidget;

namespace app {

// What the backup and the restore window share: the bar and the cancel button of a run, the
// rule that a window with a run going on does not unload, and the main window enabled again
// when one does.
class RunWindow : public forms::Form {
    Q_OBJECT
public:
    explicit RunWindow(const QString& name) : Form(name) {}

    // The progress bar of a run (the control's host widget), or null when the control
    // could not be made; and whether a run is going on.
    QWidget* progressBar() const { return m_bar; }
    bool busy() const { return m_busy; }

protected:
    bool queryUnload() override;
    void unloaded() override;

    // Starts a run: job runs on a worker thread of its own, told how to report its progress
    // (from that thread); the window shows the run meanwhile and stays responsive, and no
    // second run starts while it lasts. done gets the result on the window's thread once the
    // worker has ended and the window is as its layout says again.
    void startRun(const std::function<data::backup::BackupResult(const data::backup::BackupProgress&)>& job,
                  const std::function<void(const data::backup::BackupResult&)>& done);
    // The clerk's cancel: the run's progress answers false from now on.
    void cancelRun();

    QWidget* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_busy = false;

private:
    struct Run;
    void moveBar();

    std::shared_ptr<Run> m_run;
    int m_barValue = -1;
};

class Form14 : public RunWindow {
    Q_OBJECT
public:
    Form14();

protected:
    void activated() override;

private:
    void Command1_Click();
};

class Form15 : public RunWindow {
    Q_OBJECT
public:
    Form15();

protected:
    void activated() override;

private:
    void Command1_Click();
};

// Registers "Form14" and "Form15".
void registerBackupWindows();

}  // namespace app
