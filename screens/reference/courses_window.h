#pragma once
// Form1, the courses window: registers, changes and deletes the courses of Tbl_lessen.
// The grade level is typed as a code or picked from the grade-level picker Frm_base.
#include "data_access/record_cursor.h"
#include "screens/reference/child_window.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace data {
class GridSource;
}
namespace forms {
class DataGrid;
}

class Form1 : public reference::ChildWindow {
    Q_OBJECT
public:
    Form1();

    QGroupBox* Frame1;
    QLabel* Label1;
    QLineEdit* txtid;
    QLabel* Label2;
    QLineEdit* txtnam;
    QLabel* Label6;
    QLineEdit* txtbase;
    QPushButton* Command1;
    QLabel* lbl1;
    QLabel* Label4;
    QLineEdit* txtvahed;
    QGroupBox* Frame3;
    QPushButton* cmdnew;
    QPushButton* cmddel;
    QPushButton* cmdexit;
    QGroupBox* Frame2;
    forms::DataGrid* DataGrid1;
    data::GridSource* Adodc1;

protected:
    void activated() override;

private:
    void save() override;
    void remove() override;
    void rowPicked();
    void openGradeLevelPicker();
    void runList();
    void openCursor();
    void clearBoxes();

    data::RecordCursor Data1;
    bool m_cursorOpen = false;
};
