#pragma once
// A class of new students from a spreadsheet: the first sheet's row 1 holds headings, each
// heading names a student field (as the registration window labels it, or as the student
// list and the archive head its column; blanks and the two forms of yeh and of kaf do not
// count when a heading is looked up), and every row below is one student. Columns under
// other headings are ignored.
//
// Every row is checked as the registration window checks a student (its eight required
// fields, the student and grade level numbers, the grade level known, the student number not
// yet registered) and besides may not repeat a student number of an earlier row. Persian and
// Arabic digits and the Persian decimal sign are taken in numbers. Nothing is stored unless
// every row is good; then all rows go in one transaction.
#include "screens/students/sheet_reader.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

namespace students::import {

struct Problem {
    int row = 0;  // as the spreadsheet numbers it (1 is the headings)
    QString column;  // the heading, as the file writes it
    QString why;
};

struct Plan {
    QList<QVariantList> students;  // Tbl_student's columns in its order, Picture Null
    QList<Problem> problems;
    QString fileName;  // the sheet's file, as the history names it
    QByteArray sha256;
};

// The field a heading names: the column of Tbl_student, or an empty string.
QString fieldOfHeading(const QString& heading);

// A number as the clerk may type it: ASCII, Persian or Arabic digits, '.' or the Persian
// decimal sign, an optional sign. False when the text is no number.
bool parseNumber(const QString& text, double* value);

// Checks every row against the records (grade levels, registered students).
Plan check(const sheet::Sheet& sheet);

// Stores the plan's students in one transaction, telling progress (rows stored) every few
// hundred rows; the history records each student's columns, and then one import row (the
// file's name and SHA-256, the rows each table then holds) in the same transaction. A store
// error leaves the records and the history as they were; *why then says what.
bool store(const Plan& plan, const std::function<void(int done)>& progress, QString* why);

// The problems as the lines of a text file (tab-separated: row, column, why).
QString problemsText(const QList<Problem>& problems);

}  // namespace students::import
