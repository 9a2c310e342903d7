#pragma once
// The two pickers: Frm_base lists the grade levels (Tbl_base) for the courses window and the
// student registration window; Frm_listBook lists the courses (Tbl_lessen) for the teachers
// window. A pick writes the row's code and title into the caller's boxes and closes the
// picker. Each list is read once, when the picker opens.
#include "forms/form.h"

class QGroupBox;

namespace data {
class GridSource;
}
namespace forms {
class DataGrid;
}

// Frm_base: gCallerFlag -1 reports to Form1, 0 to Frm_Student; closing sets the flag to 0.
class Frm_base : public forms::Form {
    Q_OBJECT
public:
    Frm_base();

    QGroupBox* Frame1;
    forms::DataGrid* DataGrid1;
    data::GridSource* Adodc1;

protected:
    void unloaded() override;

private:
    void pick();
};

// Frm_listBook: reports to Frm_f.
class Frm_listBook : public forms::Form {
    Q_OBJECT
public:
    Frm_listBook();

    QGroupBox* Frame1;
    forms::DataGrid* DataGrid1;
    data::GridSource* Adodc1;

private:
    void pick();
};
