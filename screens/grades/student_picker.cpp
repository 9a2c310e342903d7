#include "screens/grades/student_picker.h"

#include "data_access/grid_source.h"
#include "data_access/module1.h"
#include "data_access/typed_value.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/guard.h"
#include "forms/twips.h"
#include "screens/grades/course_selection.h"
#include "screens/grades/grade_sheet.h"
#include "screens/students/student_fields.h"

#include <QGroupBox>
#include <QLineEdit>
#include <stdexcept>

namespace {

// Record column -> field of the receiving window, in the order they are written.
struct HandOver {
    const char* column;
    const char* field;
};
constexpr HandOver kHandOver[] = {
    {"Sid", "txtid"},      {"lname", "txtlnam"}, {"fname", "txtfnam"},  {"brithdate", "txtdate"},
    {"fader", "txtfader"}, {"Bid", "txtbase"},   {"vdate", "txtvdate"}, {"code", "txtcod"},
};

// A value that cannot become the text of a box (a Null) stops the hand-over.
QString textOf(const data::GridSource& source, const char* column)
{
    const QVariant v = source.field(QString::fromLatin1(column));
    if (!v.isValid() || v.isNull()) throw std::runtime_error(std::string("Null in ") + column);
    return data::displayText(v);
}

QLineEdit* box(const QString& windowName, const char* field)
{
    auto* b = forms::control<QLineEdit>(windowName, QString::fromLatin1(field));
    if (!b) throw std::runtime_error(std::string("no field ") + field);
    return b;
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
    if (Adodc1->recordCount() == 0) {
        unloadForm();
        return;
    }
    if (gCallerFlag == -1)
        handTo(QStringLiteral("Form3"));
    else
        handTo(QStringLiteral("Frm_Select"));
    gCallerFlag = 0;
}

void Form2::handTo(const QString& windowName)
{
    forms::Form* target = forms::findForm(windowName);
    if (!target) {
        // The window that asked for a student has closed meanwhile: nobody to hand to.
        unloadForm();
        return;
    }
    for (const HandOver& h : kHandOver) box(windowName, h.field)->setText(textOf(*Adodc1, h.column));

    // The window runs its two lists for the student now in its fields.
    if (auto* sheet = qobject_cast<Form3*>(target))
        sheet->reloadLists();
    else if (auto* selection = qobject_cast<Frm_Select*>(target))
        selection->reloadLists();
    else
        throw std::runtime_error("no lists in " + windowName.toStdString());
    unloadForm();
}

void Form2::unloaded() { gCallerFlag = 0; }
