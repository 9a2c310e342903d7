#pragma once
// ChildWindow: a window of the main menu (courses, teachers). Its activation steps run when
// it opens and when the clerk comes to it from another window of the program, as on the
// window system of the layouts; coming back from a message box, a file dialog or another
// program is not an activation. Otherwise closing "enter the teacher's name" would rewrite
// the teacher code the clerk typed, and a list that fails to load would show its message
// again each time that message closed.
#include "forms/form.h"

namespace reference {

class ChildWindow : public forms::Form {
    Q_OBJECT
public:
    explicit ChildWindow(const QString& name);

protected:
    bool event(QEvent* event) override;
    // Re-enables the main window (the convention of the windows of the main menu).
    void unloaded() override;

private:
    bool m_leftTheProgramWindows = false;
};

} // namespace reference
