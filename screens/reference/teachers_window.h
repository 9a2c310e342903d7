#pragma once
// Frm_f, the teachers window: registers, changes and deletes the teachers of Tbl_techer and
// proposes a code for the next new teacher (the number of teachers plus 101). The course is
// typed as a code or picked from the course picker Frm_listBook.
#include "data_access/record_cursor.h"
#include "screens/reference/child_window.h"

class QComboBox;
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

class Frm_f : public reference::ChildWindow {
    Q_OBJECT
public:
    Frm_f();

    // The degrees the degree box offers; any other text may be typed.
    static QStringList degrees();

    QGroupBox* Frame1;
    QLabel* Label1;
    QLineEdit* txtid;
    QLabel* Label2;
    QLineEdit* txtnam;
    QLabel* Label3;
    QComboBox* txtmadrak;
    QLabel* Label4;
    QLineEdit* txttel;
    QLabel* Label5;
    QLineEdit* txtcid;
    QPushButton* Command1;
    QLabel* lbl1;
    QLabel* Label6;
    QLineEdit* txtadres;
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
    void runList();
    void proposeCode();
    void openCursor();

    data::RecordCursor Data1;
    bool m_cursorOpen = false;
};
