#pragma once
// Form3, the grade sheet of one student: the chosen courses with the student's teacher for
// each, and the grades entered so far. Picking a chosen course opens the grade entry
// Frm_regNO for a first grade or, after a question, to change the stored one; this window
// then closes. "چاپ کارنامه " prints the student's report card DataReport3.
#include "data_access/grid_source.h"
#include "data_access/record_cursor.h"
#include "forms/data_grid.h"
#include "forms/form.h"
#include "screens/grades/window_parts.h"

class QGroupBox;
class QPushButton;

class Form3 : public forms::Form {
    Q_OBJECT
public:
    Form3();
    // The chosen-courses and entered-grades lists for the student code now in txtid, both
    // grids redrawn. Throws data::StoreError.
    void reloadLists();
    // Shows a student handed over (by the student picker or the grade entry) and runs both
    // lists for him. Throws as StudentFrame::show and reloadLists do.
    void takeStudent(const grades::StudentValues& values);

    grades::StudentFrame student;  // Frame1 and the eight student boxes
    QPushButton* Command1;  // "..." the student picker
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
    void unloaded() override;
    // The lists of the student shown are read afresh, with what other clerks stored since.
    void activated() override;

private:
    void openStudentPicker();
    void openGradeEntry();
    void printReportCard();
    void openCursor();

    data::RecordCursor Data2;  // Tbl_no, look-ups only
};
