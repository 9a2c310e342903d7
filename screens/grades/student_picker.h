#pragma once
// Form2, the student picker: lists every registered student and hands the picked one to the
// window that opened it, the grade sheet Form3 (gCallerFlag -1) or course selection
// Frm_Select (gCallerFlag 0). Handing over writes eight of the student's values into that
// window's fields of the same names and runs that window's two lists for the student; the
// picker then closes. Closing, by a pick or by the close box, sets gCallerFlag back to 0.
#include "data_access/grid_source.h"
#include "forms/data_grid.h"
#include "forms/form.h"

class QGroupBox;

class Form2 : public forms::Form {
    Q_OBJECT
public:
    // Reads the student list. Throws data::StoreError when the list cannot be read.
    Form2();

    QGroupBox* Frame1;
    forms::DataGrid* DataGrid1;
    data::GridSource* Adodc1;  // every student

protected:
    void unloaded() override;

private:
    void pickStudent();
    void handTo(const QString& windowName);
};
