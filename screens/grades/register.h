#pragma once
// Registers the windows of course selection and grades: "Frm_Select", "Form3", "Frm_regNO",
// and the student picker "Form2" that both of the first two open.
void registerGradeWindows();
