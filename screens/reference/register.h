#pragma once
// Registers the courses and teachers windows and the grade-level and course pickers
// ("Form1", "Frm_f", "Frm_base", "Frm_listBook") with the window registry.
void registerReferenceWindows();
