#include "screens/grades/student_picker.h"

#include "data_access/grid_source.h"
#include "data_access/typed_value.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/guard.h"
#include "forms/twips.h"
#include "screens/students/student_fields.h"

#include <QGroupBox>

namespace {

// A value of the picked record as its box shows it; a Null is absent.
std::optional<QString> valueOf(const data::GridSource& source, const char* column)
{
    const QVariant v = source.field(QString::fromLatin1(column));
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return data::displayText(v);
}

}  // namespace

Form2::Form2() : forms::Form(QStringLiteral("Form2"))
{
    setCaption(QStringLiteral("ليست دانش آموزان"));
    setTwipsSize(10605, 5565);

    // One uncaptioned frame, filled by the grid of every student.
    Frame1 = forms::addFrame(this, QStringLiteral("Frame1"), QString(), 60, 0, 10485, 5505);
    DataGrid1 = new forms::DataGrid(Frame1, QStringLiteral("DataGrid1"), students::studentListColumns());
    forms::placeTwips(DataGrid1, 60, 120, 10365, 5325);
    forms::setAccessibleCaption(DataGrid1, caption());

    // The whole students table in its own order; the hand-over also needs two columns the
    // grid does not show. Photos are never read.
    Adodc1 = forms::addGridSource(this, QStringLiteral("Adodc1"));
    Adodc1->setRecordSource(QStringLiteral("Tbl_student"));
    Adodc1->requireFields({QStringLiteral("Bid"), QStringLiteral("vdate")});
    DataGrid1->setDataSource(Adodc1);
    Adodc1->refresh();

    connect(DataGrid1, &forms::DataGrid::rowPicked, this, [this] { forms::silently([this] { pickStudent(); }); });
}

void Form2::pickStudent()
{
    // An empty list, or the window that asked for a student closed meanwhile: nobody to
    // hand to.
    if (Adodc1->recordCount() == 0 || !reportsTo()) {
        unloadForm();
        return;
    }
    // The picked record itself, not the grid's cells.
    grades::StudentValues student;
    student.sid = valueOf(*Adodc1, "Sid");
    student.lname = valueOf(*Adodc1, "lname");
    student.fname = valueOf(*Adodc1, "fname");
    student.brithdate = valueOf(*Adodc1, "brithdate");
    student.fader = valueOf(*Adodc1, "fader");
    student.bid = valueOf(*Adodc1, "Bid");
    student.vdate = valueOf(*Adodc1, "vdate");
    student.code = valueOf(*Adodc1, "code");
    m_handOver.give(student);
    unloadForm();
}

namespace grades {
void pickStudentFor(forms::Form* window, Form2::Receiver receive)
{
    if (auto* picker = qobject_cast<Form2*>(forms::show(QStringLiteral("Form2"))))
        picker->reportTo(window, std::move(receive));
}
}  // namespace grades
