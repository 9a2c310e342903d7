#pragma once
// Frm_f, the teachers window: registers, changes and deletes the teachers of Tbl_techer and
// proposes a code for the next new teacher (the number of teachers plus 101). The course is
// typed as a code or picked from the course picker Frm_listBook.
#include "screens/reference/child_window.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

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

protected:
    void activated() override;

private:
    // After a save or delete: a code for the next new teacher.
    void written() override { proposeCode(); }
    void proposeCode();
    void openCoursePicker();
};
