/*
 * Builds a window with two lists, the course-teacher pairs offered at a student's grade level and
 * the courses that student has chosen, and turns picks in them into rows of Tbl_select. Writes and
 * lookups go through the cursor Data1, while the grids show their own queries through Adodc1 and
 * Adodc2, so each change must be followed by RefreshSelected() to appear. Both queries take their
 * key from the student fields on the window, which must therefore be filled before reloadLists()
 * runs.
 */
#include "screens/grades/course_selection.h"

#include "data_access/grid_source.h"
#include "data_access/typed_value.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/guard.h"
#include "forms/twips.h"
#include "forms/message_box.h"
#include "screens/grades/grade_queries.h"
#include "screens/grades/window_parts.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <tuple>

namespace {
const QString kCaption = QString(35, QLatin1Char(' ')) + QStringLiteral("انتخاب دروس دانش آموز");
}

// The student, filled by the picker.
Frm_Select::Frm_Select() : grades::StudentListsWindow(QStringLiteral("Frm_Select"), 9495)
{
    setTwipsSize(9750, 8700);
    setCaption(kCaption);

    // The offered course-teacher pairs of the student's grade level.
    std::tie(Frame3, DataGrid1) =
        grades::addListFrame(this, QStringLiteral("Frame3"), QStringLiteral("ليست دروس ارايه شده"), 120, 2040, 9495,
                             2880, QStringLiteral("DataGrid1"),
                             {{QStringLiteral("کد درس"), QStringLiteral("Cid")},
                              {QStringLiteral("نام درس"), QStringLiteral("booknam")},
                              {QStringLiteral("کد معلم"), QStringLiteral("Tid")},
                              {QStringLiteral("تعداد واحد"), QStringLiteral("vahed")}});
    // The student's selections.
    std::tie(Frame2, DataGrid2) = grades::addListFrame(
        this, QStringLiteral("Frame2"), QStringLiteral("دروس انتخاب شده "), 120, 5040, 9495, 2160,
        QStringLiteral("DataGrid2"),
        {{QStringLiteral("مشخصه درس"), QStringLiteral("Cid")}, {QStringLiteral("مشخصه معلم"), QStringLiteral("Tid")}});

    // Ends at 6600 + 3015 = 9615, the same right edge as the two lists (120 + 9495).
    Frame5 = forms::addFrame(this, QStringLiteral("Frame5"), QString(), 6600, 7260, 3015, 720);
    Command4 = forms::addButton(Frame5, QStringLiteral("Command4"), QStringLiteral(" بازگشت"), 1560, 210, 1335, 405,
                                forms::vbFont(QStringLiteral("Tahoma"), 8.25, true));

    Data1Bar = new grades::NavigationBar(this, QStringLiteral("Data1"), 120, 8160, 9495, 375);

    // Both sources are connected now; they get their statements when a student is picked.
    Adodc1 = forms::addGridSource(this, QStringLiteral("Adodc1"), DataGrid1);
    Adodc2 = forms::addGridSource(this, QStringLiteral("Adodc2"), DataGrid2);

    // If this leaves the cursor closed, addCourse() and removeCourse() open it again before they
    // search or write.
    forms::guarded([this] { openCursor(); });

    connect(DataGrid1, &forms::DataGrid::rowPicked, this, [this] { forms::guarded([this] { addCourse(); }); });
    connect(DataGrid2, &forms::DataGrid::rowPicked, this, [this] { forms::guarded([this] { removeCourse(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { unloadForm(); });
}

void Frm_Select::openCursor() { Data1.setRecordSource(QStringLiteral("Tbl_select")); }

// The offered list depends on the student's level and the selected list on the student's number,
// so both are queried again here.
void Frm_Select::reloadLists()
{
    Adodc1->setRecordSource(QString::fromLatin1(grades::queries::kOfferedCourses),
                            {data::toKey(student.txtbase->text(), QStringLiteral("Bid"))});
    Adodc1->refresh();
    RefreshSelected();
}

// Sets the statement again each time, because the key is taken from txtid at the moment of the
// call.
void Frm_Select::RefreshSelected()
{
    Adodc2->setRecordSource(QString::fromLatin1(grades::queries::kSelectedCourses),
                            {data::toKey(student.txtid->text(), QStringLiteral("Sid"))});
    Adodc2->refresh();
}

void Frm_Select::addCourse()
{
    if (Adodc1->recordCount() == 0) return;
    // The positions follow the column order given to addListFrame() in the constructor: 0 is Cid,
    // 2 is Tid. Reordering those columns means changing these numbers too.
    const QString cid = DataGrid1->columnText(0);
    const QString tid = DataGrid1->columnText(2);
    if (!Data1.isOpen()) openCursor();

    // A course is chosen at most once, whatever the teacher.
    if (Data1.findFirst({{QStringLiteral("Cid"), cid}, {QStringLiteral("Sid"), student.txtid->text()}})) return;

    // Nothing has been written yet, so any answer but Yes leaves the table as it was.
    if (forms::MsgBox(QStringLiteral("ايا درس بامشخصه ") + cid + QStringLiteral(" اضافه شود؟"), forms::vbYesNo)
        != forms::vbYes)
        return;

    // The three fields belong to the row begun by addNew() and must be set before update() stores
    // it.
    Data1.addNew();
    Data1.setField(QStringLiteral("Cid"), cid);
    Data1.setField(QStringLiteral("Tid"), tid);
    Data1.setField(QStringLiteral("Sid"), student.txtid->text());
    Data1.update();
    Data1.refresh();

    // The new choice shows before it is confirmed.
    RefreshSelected();
    forms::MsgBox(QStringLiteral("مشخصه درس ") + cid + QStringLiteral("ثبت شد."), forms::vbOKOnly);
}

void Frm_Select::removeCourse()
{
    const QString cid = DataGrid2->columnText(0);
    if (Adodc2->recordCount() == 0) return;
    if (!Data1.isOpen()) openCursor();

    // Tid is not compared: addCourse() refuses a second row with the same Sid and Cid, so those
    // two identify the choice. With course 5 stored under teacher 3, picking course 5 with teacher
    // 8 adds nothing.
    if (!Data1.findFirst({{QStringLiteral("Sid"), student.txtid->text()}, {QStringLiteral("Cid"), cid}})) return;
    Data1.deleteRow();
    RefreshSelected();
    forms::MsgBox(QStringLiteral("درس با مشخصه ") + cid + QStringLiteral("خذف شد."), forms::vbOKOnly);
}
