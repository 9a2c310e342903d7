#pragma once
// Frm_ExcelImport: a class of new students from a spreadsheet (main menu "امکانات", command
// "ورود دانش آموزان از Excel..."). Opening it shows the file dialog at once; the chosen file
// is read and checked (student_import.h). A file that cannot be taken gets one message; a file
// with problems leaves the records unchanged and the window lists each problem (row, column,
// why), to print or to save; a good file asks once whether to register its N students, then
// stores them in one transaction with the bar below showing how far it is.
#include "forms/form.h"
#include "screens/students/student_import.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

class Frm_ExcelImport : public forms::Form {
    Q_OBJECT
public:
    Frm_ExcelImport();

    QLabel* Label1;
    QTableWidget* Grid1;  // the problems
    QPushButton* Command1;  // choose a file
    QPushButton* Command3;  // print the problems
    QPushButton* Command4;  // save the problems
    QPushButton* Command2;  // return
    QProgressBar* ProgressBar1;

    // Shows the file dialog and brings the chosen file in (what opening the window does).
    void chooseAndImport();
    void importFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void unloaded() override;

private:
    void showProblems(const QList<students::import::Problem>& problems);
    void printProblems();
    void saveProblems();

    QList<students::import::Problem> m_problems;
    bool m_started = false;
};
