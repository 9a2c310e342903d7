#pragma once
// Frm_regNO, grade entry: stores one grade from 0 to 20 of one student in one course, as a
// new Tbl_no row (gCallerFlag 0) or as the new value of the stored one (gCallerFlag -1). It
// is opened only by the grade sheet Form3, which fills every field but, for a new grade, the
// grade. Every close hands the student back to the grade sheet and sets the flag to 0; a
// save shows the grade sheet again first.
#include "data_access/record_cursor.h"
#include "forms/form.h"
#include "screens/grades/window_parts.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

class Frm_regNO : public forms::Form {
    Q_OBJECT
public:
    Frm_regNO();

    grades::StudentFrame student;  // Frame1 and the eight student boxes
    QGroupBox* Frame2;
    QLineEdit* txtcid;
    QLineEdit* txtbooknam;
    QLineEdit* txttecher;
    QLineEdit* txtno;
    QPushButton* Command1;  // "ثبت و بازگشت"
    grades::NavigationBar* Data1Bar;

    // A grade is a decimal number with '.' from 0 to 20, blanks around it ignored.
    static bool isValidGrade(const QString& text);

    // Takes the mode from gCallerFlag (-1 change, 0 new). The opener calls it once it has
    // filled the window and set the flag; the window keeps that mode until it is filled
    // again or closes, whatever the pickers and other windows do to the shared flag meanwhile.
    // A window shown without it takes the flag when it is first shown.
    void takeMode();
    // The stored grade the opener showed in txtno (change mode): the change is stored only
    // while the stored grade is still this one.
    void holdShownGrade(const QVariant& grade);

protected:
    void activated() override;
    void unloaded() override;
    void showEvent(QShowEvent* event) override;

private:
    void saveGrade();
    void handBack();
    void openCursor();
    // After another clerk changed or deleted the grade being changed: the stored grade shown
    // (or, when it is gone, an empty box and a new grade to enter).
    void showStoredGrade();

    data::RecordCursor Data1;  // Tbl_no
    bool m_changeMode = false;
    bool m_modeTaken = false;
    QVariant m_shownGrade;
    bool m_haveShownGrade = false;
};
