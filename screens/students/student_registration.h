#pragma once
// The student registration window Frm_Student: adds one new student at a time to
// Tbl_student, with an optional photo (the chosen file's bytes, stored whole in Picture).
//
// Opened from the main menu (the main window is disabled meanwhile and enabled again when
// this window closes) or from the archive (closing this window shows the archive afresh).
// The grade level comes only from the grade-level picker Frm_base, which hands this window
// the picked level for txtbase and lbl1.
#include "forms/field_table.h"
#include "forms/form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QFrame;

class Frm_Student : public forms::Form {
    Q_OBJECT
public:
    Frm_Student();

    // The layout's controls, by their names.
    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4, *Frame5, *Frame6;
    QLineEdit* txtid;
    QLineEdit* txtlnam;
    QLineEdit* txtfnam;
    QLineEdit* txtfader;
    QLineEdit* txtcod;
    QLineEdit* txtdate;
    QLineEdit* txtvdate;
    QLineEdit* txtbase;
    QLineEdit* txtjab;
    QLineEdit* txttelF;
    QLineEdit* txttelH;
    QLineEdit* txtadres;
    QLabel* lbl1;
    QLabel* Image1;
    QFrame* Shape1;
    QPushButton* Command1;  // "..." the grade-level picker
    QPushButton* Command2;  // choose a photo
    QPushButton* Command3;  // discard the chosen photo
    QPushButton* Command4;  // cancel and go back
    QPushButton* Command5;  // save the student
    QLineEdit* Text11;  // the warning along the bottom edge

    // The warning of Text11.
    static QString warningText();

    // The archive opened this window: closing it shows the archive again instead of
    // enabling the main window. Told by the archive just after showing it.
    void openedFromArchive() { m_fromMenu = false; }
    bool openedFromMenu() const { return m_fromMenu; }
    // The bytes of the photo chosen for the student being registered, exactly as its file
    // holds them; empty when none is chosen.
    const QByteArray& photoBytes() const { return m_photo; }

protected:
    void unloaded() override;

private:
    void build();
    void saveStudent();
    void choosePhoto();
    void discardPhoto();
    void pickGradeLevel();

    forms::FieldTable m_fields;
    QByteArray m_photo;
    bool m_fromMenu = true;
};
