#pragma once
// The main window `main`: maximized, its menu opens every other window and the two menu
// reports, its caption shows the clock, and closing it asks whether to make a backup.
// (The class is Main because `main` names the program's entry point in C++; the window's
// name, as every other window reaches it, is "main".)
#include "forms/form.h"

#include <QLocale>
#include <QTime>

class QMenuBar;
class QTimer;

namespace app {

class Main : public forms::Form {
    Q_OBJECT
public:
    Main();

    // The caption for a time of day: 70 spaces, the title, 30 spaces, "زمان" and the time.
    static QString clockCaption(const QTime& time);
    // The time in the system's long time format, without the time zone.
    static QString timeText(const QTime& time, const QLocale& locale = QLocale());

    QMenuBar* menuBar() const { return m_menuBar; }
    QTimer* timer() const { return m_timer; }
    // One tick of Timer1: the caption shows the time now.
    void tick();

protected:
    bool queryUnload() override;

private:
    void buildMenu();
    // With the records on a server: a connection tried on a thread of its own while the
    // window opens; a failure is one message when it is known.
    void checkServerInBackground();

    QMenuBar* m_menuBar;
    QTimer* m_timer;
};

// The About window `Abuat`.
class Abuat : public forms::Form {
    Q_OBJECT
public:
    Abuat();

protected:
    void unloaded() override;
};

// Registers "main" and "Abuat" with the window registry.
void registerShellWindows();

}  // namespace app
