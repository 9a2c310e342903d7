/*
 * Connects the student frame's picker button to takeStudent, the one path by which a picked or
 * handed-over student reaches the derived window's lists.
 */
#include "screens/grades/student_lists_window.h"

#include "forms/guard.h"
#include "screens/grades/student_picker.h"

#include <QPushButton>

namespace grades {

StudentListsWindow::StudentListsWindow(const QString& name, int frameWidth)
    : forms::Form(name), student(this, 120, 120, frameWidth), Command1(student.Command1)
{
    connect(Command1, &QPushButton::clicked, this, [this] {
        forms::guarded([this] { pickStudentFor(this, [this](const StudentValues& values) { takeStudent(values); }); });
    });
}

void StudentListsWindow::takeStudent(const StudentValues& values)
{
    // The boxes are filled first, because the grade sheet's reloadLists reads the student code
    // from txtid.
    student.show(values);
    reloadLists();
}

void StudentListsWindow::unloaded() { forms::setMainEnabled(true); }

}  // namespace grades
