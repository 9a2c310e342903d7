#pragma once
// ChildWindow: a window of the main menu (courses, teachers): it re-enables the main window
// when it unloads, and both lay out their save, delete and return buttons the same way.
// (Coming back from a message box is no activation: forms::Form sees to that for every window.)
#include "forms/form.h"

class QFont;
class QGroupBox;
class QPushButton;

namespace reference {

class ChildWindow : public forms::Form {
    Q_OBJECT
public:
    explicit ChildWindow(const QString& name);

protected:
    // Re-enables the main window (the convention of the windows of the main menu).
    void unloaded() override;

    // Frame3 at 120, 120 inside `parent` with cmdnew "ثبت ", cmddel "حذف" and cmdexit
    // "بازگشت" below each other; save and delete run guarded, return unloads the window.
    struct Buttons {
        QGroupBox* Frame3;
        QPushButton* cmdnew;
        QPushButton* cmddel;
        QPushButton* cmdexit;
    };
    Buttons addSaveDeleteReturn(QWidget* parent, const QFont& font);
    virtual void save() = 0;
    virtual void remove() = 0;
};

} // namespace reference
