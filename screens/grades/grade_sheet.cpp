/*
 * Shows one student's chosen courses and entered grades, and leads from a picked course to the
 * grade entry or from the print button to the report card. The student code in txtid keys every
 * query: both lists, the look-up of a single grade and the card's rows are run for whatever it
 * holds at that moment. The cursor Data2 only decides whether a grade exists already; the grade
 * itself is then read through Adodc3. Going to the grade entry unloads this window, and the entry
 * loads it again when it hands the student back.
 */
#include "screens/grades/grade_sheet.h"

#include "data_access/grid_source.h"
#include "data_access/typed_value.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/guard.h"
#include "forms/twips.h"
#include "forms/message_box.h"
#include "screens/grades/grade_entry.h"
#include "screens/grades/grade_queries.h"
#include "screens/grades/window_parts.h"

#include "reports/report_cards.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <tuple>

namespace {

const QString kCaption = QString(40, QLatin1Char(' ')) + QStringLiteral("ويرايش و ثبت نمرات ");

// A course code read as a number, as the look-up of a grade reads it: a text that is not a
// number counts as 0 (no course has that code).
qint64 courseCode(const QString& text)
{
    try {
        return data::toKey(text, QStringLiteral("Cid"));
    } catch (const data::StoreError&) {
        return 0;
    }
}

}  // namespace

// The frames share one right edge, so a change of width has to be made in all of them: the student
// and list frames end at 120 + 9315 = 9435 twips, the button frame at 5160 + 4275 = 9435.
Form3::Form3() : grades::StudentListsWindow(QStringLiteral("Form3"), 9315)
{
    setTwipsSize(9570, 8370);
    setCaption(kCaption);
    // The cursor's bar in the frame's lower left corner, beside the third row.
    Data2Bar = new grades::NavigationBar(student.Frame1, QStringLiteral("Data2"), 120, 1320, 2760, 345);

    // The order of these columns matters beyond the display: openGradeEntry reads code, course
    // name and teacher by position, as columns 0, 1 and 2. The field names must match the result
    // columns of kChosenCourses.
    std::tie(Frame3, DataGrid1) =
        grades::addListFrame(this, QStringLiteral("Frame3"), QStringLiteral("ليست دروس انتخاب شده"), 120, 2040, 9315,
                             2760, QStringLiteral("DataGrid1"),
                             {{QStringLiteral("کد درس"), QStringLiteral("Cid")},
                              {QStringLiteral("نام درس"), QStringLiteral("booknam")},
                              {QStringLiteral("نام معلم"), QStringLiteral("name")},
                              {QStringLiteral("تعداد واحد"), QStringLiteral("vahed")}});
    std::tie(Frame2, DataGrid2) =
        grades::addListFrame(this, QStringLiteral("Frame2"), QStringLiteral("نمرات ثبت شده دانش آموز "), 120, 4920,
                             9315, 2400, QStringLiteral("DataGrid2"),
                             {{QStringLiteral("کد درس"), QStringLiteral("Cid")},
                              {QStringLiteral("نام درس"), QStringLiteral("booknam")},
                              {QStringLiteral("تعداد واحد "), QStringLiteral("vahed")},
                              {QStringLiteral("نمره"), QStringLiteral("No")}});

    // The buttons at the bottom right, read right to left: back, then print.
    Frame5 = forms::addFrame(this, QStringLiteral("Frame5"), QString(), 5160, 7440, 4275, 720);
    const QFont buttonFont = forms::vbFont(QStringLiteral("Tahoma"), 8.25, true);
    Command4 = forms::addButton(Frame5, QStringLiteral("Command4"), QStringLiteral(" بازگشت"), 2760, 210, 1335, 405,
                                buttonFont);
    Command2 = forms::addButton(Frame5, QStringLiteral("Command2"), QStringLiteral("چاپ کارنامه "), 180, 210, 2460, 405,
                                buttonFont);

    // Adodc1 and Adodc2 are connected with the window; Adodc3 and Adodc4 when first used.
    Adodc1 = forms::addGridSource(this, QStringLiteral("Adodc1"), DataGrid1);
    Adodc2 = forms::addGridSource(this, QStringLiteral("Adodc2"), DataGrid2);
    Adodc3 = forms::addGridSource(this, QStringLiteral("Adodc3"));
    Adodc4 = forms::addGridSource(this, QStringLiteral("Adodc4"));

    // A failed open here need not be final, because openGradeEntry opens the cursor again when it
    // finds it closed.
    forms::guarded([this] { openCursor(); });

    connect(DataGrid1, &forms::DataGrid::rowPicked, this, [this] { forms::guarded([this] { openGradeEntry(); }); });
    connect(Command2, &QPushButton::clicked, this, [this] { forms::guarded([this] { printReportCard(); }); });
    connect(Command4, &QPushButton::clicked, this, [this] { unloadForm(); });
}

void Form3::openCursor() { Data2.setRecordSource(QStringLiteral("Tbl_no")); }

void Form3::activated()
{
    // A failure leaves the lists as they were read last; the next action says why.
    if (!student.txtid->text().isEmpty()) forms::silently([this] { reloadLists(); });
}

void Form3::reloadLists()
{
    // Converted before either source is touched, so a code that cannot be read as a key throws
    // while both lists still show what they showed before.
    const qint64 sid = data::toKey(student.txtid->text(), QStringLiteral("Sid"));
    Adodc1->setRecordSource(QString::fromLatin1(grades::queries::kChosenCourses), {sid});
    Adodc1->refresh();
    Adodc2->setRecordSource(QString::fromLatin1(grades::queries::kEnteredGrades), {sid});
    Adodc2->refresh();
}

void Form3::openGradeEntry()
{
    if (Adodc1->recordCount() == 0) return;
    const QString cid = DataGrid1->columnText(0);
    const QString course = DataGrid1->columnText(1);
    const QString teacher = DataGrid1->columnText(2);
    if (!Data2.isOpen()) openCursor();

    // The look-up goes to Tbl_no and not to the lower list, which leaves out grades of 0. A course
    // with a stored 0 is therefore missing from DataGrid2 but still found here, and picking it
    // asks about a change instead of entering a second grade.
    const bool exists =
        Data2.findFirst({{QStringLiteral("Sid"), student.txtid->text()}, {QStringLiteral("Cid"), courseCode(cid)}});
    GradeToEnter what {student.values(), cid, course, teacher};
    if (exists) {
        if (forms::MsgBox(QStringLiteral("نمره اين درس ثبت شده است. ايا ميخواهيد نمره را ويرايش کنيد؟"),
                          forms::vbYesNo | forms::vbCritical)
            != forms::vbYes)
            return;
        Adodc3->setRecordSource(QString::fromLatin1(grades::queries::kOneGrade),
                                {data::toKey(student.txtid->text(), QStringLiteral("Sid")), courseCode(cid)});
        Adodc3->refresh();
        what.change = true;
        // Both forms are handed over: the text fills the entry's grade box, while the stored value
        // is what the entry holds against the row when it saves, so that a grade changed meanwhile
        // is not overwritten.
        what.storedText = Adodc3->fieldText(QStringLiteral("No"));
        what.storedGrade = Adodc3->field(QStringLiteral("No"));
    }

    auto* entry = forms::form<Frm_regNO>(QStringLiteral("Frm_regNO"));
    if (!entry) return;
    // Filled before it is shown, since the entry builds its caption from the student boxes when it
    // is activated.
    entry->enter(what);
    entry->showModeless();
    unloadForm();
}

void Form3::printReportCard()
{
    // A card without a student would print nothing but empty headings.
    if (student.txtid->text().trimmed().isEmpty()) {
        forms::MsgBox(QStringLiteral("ابتدا دانش آموز را انتخاب کنيد، سپس کارنامه را چاپ کنيد."),
                      forms::vbOKOnly | forms::vbCritical);
        return;
    }
    Adodc4->setRecordSource(QString::fromLatin1(grades::queries::kReportCardRows),
                            {data::toKey(student.txtid->text(), QStringLiteral("Sid"))});
    // Read before the card is touched, so a failing query throws without giving the card a new
    // student or new rows.
    Adodc4->refresh();
    reports::DataReport3* card = reports::DataReport3::instance();
    card->setStudent({student.txtid->text(), student.txtlnam->text(), student.txtfnam->text(), student.txtcod->text(),
                      student.txtbase->text(), student.txtfader->text()});
    card->setDataSource(*Adodc4);
    card->showReport();
}
