#pragma once
// Frm_Select, course selection: which courses a student takes and, for each, which of its
// teachers teaches it to the student (one Tbl_select row per choice). The student comes from
// the student picker; this window shows his eight values and runs both lists for him. Picking an offered
// course-teacher pair adds it after a question; picking a chosen row removes it at once. A
// student takes a course at most once, whatever the teacher.
#include "data_access/grid_source.h"
#include "data_access/record_cursor.h"
#include "forms/data_grid.h"
#include "screens/grades/student_lists_window.h"
#include "screens/grades/window_parts.h"

class QGroupBox;
class QPushButton;

class Frm_Select : public grades::StudentListsWindow {
    Q_OBJECT
public:
    Frm_Select();

    // Each list: its frame, its grid and the grid's source.
    QGroupBox* Frame3;
    forms::DataGrid* DataGrid1;
    data::GridSource* Adodc1;  // offered courses
    QGroupBox* Frame2;
    forms::DataGrid* DataGrid2;
    data::GridSource* Adodc2;  // chosen courses
    QGroupBox* Frame5;
    QPushButton* Command4;  // " بازگشت"
    grades::NavigationBar* Data1Bar;

    // Both lists for the student now in the fields: the offered pairs of the grade level in
    // txtbase and the selections of the student code in txtid. Throws data::StoreError.
    void reloadLists() override;

private:
    void addCourse();
    void removeCourse();
    void RefreshSelected();
    void openCursor();

    data::RecordCursor Data1;  // Tbl_select
};
