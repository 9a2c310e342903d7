#pragma once
// The lists of course selection and of the grade sheet. Both the windows themselves and the
// student picker, which fills them when it hands a student over, run exactly these
// statements; the student code and grade-level code are always bound values.
//
// Every statement names its result columns, so a grid finds them by the names of its layout.
namespace grades::queries {

// Frm_Select.Adodc1: every course of a grade level, once per teacher of that course.
inline constexpr const char* kOfferedCourses =
    "SELECT Tbl_lessen.Cid AS Cid, Tbl_lessen.booknam AS booknam, Tbl_lessen.vahed AS vahed, "
    "Tbl_techer.Tid AS Tid "
    "FROM Tbl_lessen JOIN Tbl_techer ON Tbl_techer.cid = Tbl_lessen.Cid "
    "WHERE Tbl_lessen.Bid = ?";

// Frm_Select.Adodc2: the student's selections, all columns.
inline constexpr const char* kSelectedCourses = "SELECT * FROM Tbl_select WHERE Sid = ?";

// Form3.Adodc1: the student's chosen courses with the chosen teacher's name, only where
// that teacher still teaches the course.
inline constexpr const char* kChosenCourses =
    "SELECT Tbl_select.Sid AS Sid, Tbl_select.Cid AS Cid, Tbl_lessen.booknam AS booknam, "
    "Tbl_lessen.vahed AS vahed, Tbl_techer.name AS name "
    "FROM Tbl_select "
    "JOIN Tbl_lessen ON Tbl_lessen.Cid = Tbl_select.Cid "
    "JOIN Tbl_techer ON Tbl_techer.Tid = Tbl_select.Tid "
    "WHERE Tbl_select.Sid = ? AND Tbl_techer.cid = Tbl_lessen.Cid";

// Form3.Adodc2: the student's grades above 0 of courses that have a teacher. A course with
// two teachers still shows its grade once (one Tbl_no row per student and course).
inline constexpr const char* kEnteredGrades =
    "SELECT Tbl_no.Sid AS Sid, Tbl_lessen.Cid AS Cid, Tbl_lessen.booknam AS booknam, "
    "Tbl_lessen.vahed AS vahed, Tbl_no.\"No\" AS \"No\" "
    "FROM Tbl_no JOIN Tbl_lessen ON Tbl_lessen.Cid = Tbl_no.Cid "
    "WHERE Tbl_no.Sid = ? AND Tbl_no.\"No\" > 0 "
    "AND EXISTS (SELECT 1 FROM Tbl_techer WHERE Tbl_techer.cid = Tbl_lessen.Cid)";

// Form3.Adodc3: one grade of the student in one course.
inline constexpr const char* kOneGrade = "SELECT Sid, Cid, \"No\" FROM Tbl_no WHERE Sid = ? AND Cid = ?";

// Form3.Adodc4: the report card's lines, one per grade (grades of 0 included), with the
// teacher the student chose for the course; a grade whose chosen teacher no longer teaches
// the course, or whose choice was removed, prints with an empty teacher. One line per grade
// keeps the card's sums and average counting each grade once.
inline constexpr const char* kReportCardRows =
    "SELECT Tbl_no.Sid AS Sid, Tbl_no.Cid AS Cid, Tbl_lessen.booknam AS booknam, "
    "Tbl_lessen.vahed AS vahed, Tbl_no.\"No\" AS \"No\", COALESCE(Tbl_techer.name, '') AS name "
    "FROM Tbl_no "
    "JOIN Tbl_lessen ON Tbl_lessen.Cid = Tbl_no.Cid "
    "LEFT JOIN Tbl_select ON Tbl_select.Sid = Tbl_no.Sid AND Tbl_select.Cid = Tbl_no.Cid "
    "LEFT JOIN Tbl_techer ON Tbl_techer.Tid = Tbl_select.Tid AND Tbl_techer.cid = Tbl_no.Cid "
    "WHERE Tbl_no.Sid = ?";

}  // namespace grades::queries
