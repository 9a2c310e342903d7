#pragma once
// The student archive Frm_Archiv: browses all students, finds one by number, loads a picked
// student into the detail fields with his photo, edits or deletes him, opens the
// registration window and shows the student list report.
//
// The list fetches only its ten columns, never the photos; a photo is read for the picked
// row alone, decoded from memory and scaled to the photo box. The whole list is read once:
// "cancel search" shows it again, and an edit or a delete reads only the changed student's
// row, as long as nothing else wrote to the records meanwhile.
#include "data_access/grid_source.h"
#include "data_access/record_cursor.h"
#include "forms/data_grid.h"
#include "forms/field_table.h"
#include "forms/form.h"
#include "forms/shown_row.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Frm_Archiv : public forms::Form {
    Q_OBJECT
public:
    Frm_Archiv();

    QGroupBox *Frame1, *Frame2, *Frame3, *Frame4, *Frame5, *Frame6;
    QLabel* Label1;
    QLineEdit* Text1;  // the student number to search for
    QPushButton* Command8;  // search
    QPushButton* Command3;  // cancel the search
    QPushButton* Command1;  // register a student
    QPushButton* Command2;  // the student list report
    forms::DataGrid* DataGrid1;
    data::GridSource* Adodc1;
    QLineEdit* txtSid;
    QLineEdit* txtlnam;
    QLineEdit* txtfnam;
    QLineEdit* txtfader;
    QLineEdit* txtdate;
    QLineEdit* txtcod;
    QLineEdit* txtjab;
    QLineEdit* txttelF;
    QLineEdit* txttelH;
    QLineEdit* txtadres;
    QLabel* Image1;
    QPushButton* Command6;  // edit
    QPushButton* Command5;  // delete
    QPushButton* Command7;  // exit

    // The detail fields in the order of the grid's columns.
    QList<QLineEdit*> detailFields() const;

    // The record cursor, opened afresh by each row pick and closed by a delete.
    data::RecordCursor Data1;

protected:
    void unloaded() override;

private:
    void build();
    void listStudents(const QString& query, const QVariantList& params = {});
    // Every student listed again by query: the rows of the last whole list shown again when
    // the records are as they were then, or as they were but for the students of
    // changedKeys, which this window changed since `before` (only their rows are read);
    // otherwise read afresh.
    void listEveryone(const QString& query, const QVariantList& changedKeys = {}, const data::WriteStamp& before = {});
    void pickRow();
    void showStoredPhoto();
    void search();
    void cancelSearch();
    void deleteStudent();
    void editStudent();
    void registerStudent();
    bool findPickedStudent();
    // The student the details show, for an edit or delete: the one the last pick showed,
    // compared with the stored row when it is written; else the grid's current student, read
    // afresh. False: no student to edit or delete.
    bool shownStudent();
    // The question before an edit or delete of the student the details show (shownStudent),
    // naming his stored `column` between `before` and `after`. True when there is such a
    // student and the clerk agrees.
    bool agreesAbout(const QString& before, const QString& column, const QString& after);
    // After another clerk changed or deleted the shown student: the list read again and the
    // stored student shown (or, when he is gone, nothing).
    void showAfresh(const QString& sid);
    // The student the last pick showed, by his number; an edit or delete of him goes through
    // it, and one that meets a student another clerk changed or deleted since he was shown
    // stores nothing and shows him afresh.
    forms::ShownRow m_shown {[this](const QString& sid) { showAfresh(sid); }};
    forms::FieldTable m_fields;  // the ten detail boxes, in the order of the list's columns
    bool m_showingEveryone = false;  // the list shows every student (no search)
    data::GridSource::KeptRows m_everyone;  // every student's rows while a search shows one
};
