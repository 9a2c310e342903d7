#pragma once
// Registers the student registration window "Frm_Student" and the student archive
// "Frm_Archiv" with the window registry.
void registerStudentWindows();
