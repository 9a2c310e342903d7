#pragma once
// Form1, the courses window: registers, changes and deletes the courses of Tbl_lessen.
// The grade level is typed as a code or picked from the grade-level picker Frm_base.
#include "screens/reference/child_window.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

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

protected:
    void activated() override;

private:
    void openGradeLevelPicker();
};
