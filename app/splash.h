#pragma once
// The start-up splash `Fo`: a borderless window with the Metallic progress bar `Progress1`,
// which its 10-millisecond timer `Timer1` fills one percent per tick; when the bar is full the
// splash shows the main window and unloads.
//
// Progress1 is a Vorlan1.Progress control created by its ProgID from the window's saved
// properties and driven only through its dispatch interface, by the member id of Value; the
// libprogres.so beside the program serves it before whatever library the user's class registry
// names. When the class is not registered (a user's first start) the splash registers the
// libprogres.so beside the program and tries once more. When the control still cannot be made,
// or stops answering, the program goes on to the main window: it never fails to start because
// of the bar.
#include "forms/form.h"

#include "progres/com/com.h"

#include <string>

class QLabel;
class QTimer;

namespace com {
class ControlWidget;
}

namespace app {

// Makes the program's progress bar in host (the splash's bar and the backup windows' bars): a
// Vorlan1.Progress control with its saved properties (Metallic, its colour, Arial 8.25 with the
// Arabic character set). When the class is not registered, registers the libprogres.so beside
// the program and tries once more. False, with *error saying why, when it cannot be made.
bool createProgressBar(com::ControlWidget* host, std::string* error);

class Fo : public forms::Form {
    Q_OBJECT
public:
    Fo();
    ~Fo() override;

    // The hosted bar; null when the control could not be made.
    com::ControlWidget* progress1() const { return m_progress1; }
    bool hasBar() const { return m_bar.get() != nullptr; }
    QLabel* label1() const { return m_label1; }
    QTimer* timer1() const { return m_timer1; }
    // Why the control could not be made (empty when it was).
    QString barError() const { return m_barError; }

    // One tick of Timer1: Value read, plus one, written back; at 100 the main window.
    void tick();

protected:
    void unloaded() override;

private:
    bool createBar();
    void finish();
    void releaseBar();

    com::ControlWidget* m_progress1 = nullptr;
    com::ComPtr<com::IDispatch> m_bar;
    QLabel* m_label1 = nullptr;
    QTimer* m_timer1 = nullptr;
    QString m_barError;
    bool m_finished = false;
};

// Registers "Fo" with the window registry.
void registerSplash();

// How the program starts: the splash, or the main window at once when the bar cannot be made.
void showSplash();

// Shows the main window maximized (once: it is a single instance).
void openMainWindow();

}  // namespace app
