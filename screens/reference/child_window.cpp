#include "screens/reference/child_window.h"

#include <QApplication>
#include <QEvent>

namespace reference {

ChildWindow::ChildWindow(const QString& name) : forms::Form(name) {}

bool ChildWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowDeactivate) {
        // By now the application knows which window takes over: one of the program's
        // windows, a modal box or dialog, or none of ours at all.
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* next = QApplication::activeWindow();
        m_leftTheProgramWindows = (modal && modal != this) || !qobject_cast<forms::Form*>(next);
    } else if (e->type() == QEvent::WindowActivate && m_leftTheProgramWindows) {
        m_leftTheProgramWindows = false;
        return QWidget::event(e);  // skips the activation steps of forms::Form
    }
    return forms::Form::event(e);
}

void ChildWindow::unloaded()
{
    forms::setMainEnabled(true);
}

} // namespace reference
