#pragma once
// Form2, the student picker: lists every registered student and hands the picked one to the
// window that opened it, the grade sheet Form3 or course selection Frm_Select, which says so
// when it opens the picker (reportTo). Handing over gives that window the student's eight
// values, which it shows in its student frame and runs its two lists for; the picker then
// closes.
#include "data_access/grid_source.h"
#include "forms/data_grid.h"
#include "forms/form.h"
#include "forms/hand_over.h"
#include "screens/grades/window_parts.h"

class QGroupBox;

class Form2 : public forms::Form {
    Q_OBJECT
public:
    using Receiver = forms::HandOver<grades::StudentValues>::Receiver;

    // Reads the student list. Throws data::StoreError when the list cannot be read.
    Form2();

    // Where the next pick goes: to `receive`, for as long as `window` stays loaded. An open
    // picker serves the window that asked last; after its window closed, a pick only closes
    // the picker. A failure of `receive` (a value it cannot show, a list that cannot be read)
    // keeps the picker open, without a message.
    void reportTo(forms::Form* window, Receiver receive) { m_handOver.set(window, std::move(receive)); }
    forms::Form* reportsTo() const { return m_handOver.window(); }

    QGroupBox* Frame1;
    forms::DataGrid* DataGrid1;
    data::GridSource* Adodc1;  // every student

private:
    void pickStudent();

    forms::HandOver<grades::StudentValues> m_handOver;
};

namespace grades {
// What the "..." button of the grade sheet and of course selection does: the picker shown,
// its pick handed to `receive` of that window.
void pickStudentFor(forms::Form* window, Form2::Receiver receive);
}  // namespace grades
