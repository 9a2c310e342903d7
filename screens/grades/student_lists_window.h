#pragma once
// StudentListsWindow: the base of the two windows that show one student and two lists of his,
// course selection Frm_Select and the grade sheet Form3. The student frame stands on top; its
// "..." shows the student picker, and the student picked (or handed over by another window)
// shows in the frame and has both lists run for him. Each window lays out its own lists and
// says how they are read. It re-enables the main window when it unloads.
#include "forms/form.h"
#include "screens/grades/window_parts.h"

class QPushButton;

namespace grades {

class StudentListsWindow : public forms::Form {
    Q_OBJECT
public:
    StudentFrame student;  // Frame1 and the eight student boxes
    QPushButton* Command1;  // "..." the student picker

    // Both lists for the student now in the fields. Throws data::StoreError.
    virtual void reloadLists() = 0;
    // Shows the student handed over and runs both lists for him. Throws as StudentFrame::show
    // and reloadLists do.
    void takeStudent(const StudentValues& values);

protected:
    // The window `name` with its student frame at 120, 120 twips, `frameWidth` wide.
    StudentListsWindow(const QString& name, int frameWidth);

    void unloaded() override;
};

}  // namespace grades
