#pragma once
// Form3, the grade sheet of one student: the chosen courses with the student's teacher for
// each, and the grades entered so far. Picking a chosen course opens the grade entry
// Frm_regNO for a first grade or, after a question, to change the stored one; this window
// then closes. "چاپ کارنامه " prints the student's report card DataReport3.
#include "data_access/grid_source.h"
#include "data_access/record_cursor.h"
#include "forms/data_grid.h"
#include "screens/grades/student_lists_window.h"
#include "screens/grades/window_parts.h"

class QGroupBox;
class QPushButton;

class Form3 : public grades::StudentListsWindow {
    Q_OBJECT
public:
    Form3();
    // The chosen-courses and entered-grades lists for the student code now in txtid, both
    // grids redrawn. Throws data::StoreError. The grade entry hands its student back through
    // takeStudent.
    void reloadLists() override;

    grades::NavigationBar* Data2Bar;
    // Each list: its frame, its grid and the grid's source.
    QGroupBox* Frame3;
    forms::DataGrid* DataGrid1;
    data::GridSource* Adodc1;  // chosen courses
    QGroupBox* Frame2;
    forms::DataGrid* DataGrid2;
    data::GridSource* Adodc2;  // entered grades
    QGroupBox* Frame5;
    QPushButton* Command2;
    QPushButton* Command4;  // "چاپ کارنامه " and " بازگشت"
    data::GridSource* Adodc3;  // one grade
    data::GridSource* Adodc4;  // the report card's rows

protected:
    // The lists of the student shown are read afresh, with what other clerks stored since.
    void activated() override;

private:
    void openGradeEntry();
    void printReportCard();
    void openCursor();

    data::RecordCursor Data2;  // Tbl_no, look-ups only
};
