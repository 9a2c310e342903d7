#pragma once
// Frm_regNO, grade entry: stores one grade from 0 to 20 of one student in one course, as a
// new Tbl_no row (new mode) or as the new value of the stored one (change mode). It is
// opened only by the grade sheet Form3, which hands it the student, the course and, to
// change it, the stored grade (enter). Every close hands the student back to the grade
// sheet; a save shows the grade sheet again first.
#include "data_access/record_cursor.h"
#include "forms/form.h"
#include "screens/grades/window_parts.h"

#include <QVariant>

class QGroupBox;
class QLineEdit;
class QPushButton;

// What the grade sheet hands the grade entry: the student, the course and its teacher as the
// sheet shows them, and in change mode the stored grade.
struct GradeToEnter {
    grades::StudentValues student;
    QString cid;
    QString course;
    QString teacher;
    bool change = false;
    QString storedText;  // change mode: the stored grade as the sheet shows it
    QVariant storedGrade;  // and as stored
};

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

    // Fills the window and takes the mode: change mode shows the stored grade in txtno, and
    // the change is stored only while the stored grade is still that one. A window shown
    // without it enters a new grade.
    void enter(const GradeToEnter& grade);
    bool isChangeMode() const { return m_changeMode; }

protected:
    void activated() override;
    void unloaded() override;

private:
    void saveGrade();
    void handBack();
    void openCursor();
    // After another clerk changed or deleted the grade being changed: the stored grade shown
    // (or, when it is gone, an empty box and a new grade to enter).
    void showStoredGrade();

    data::RecordCursor Data1;  // Tbl_no
    void holdShownGrade(const QVariant& grade);

    bool m_changeMode = false;
    QVariant m_shownGrade;
    bool m_haveShownGrade = false;
};
