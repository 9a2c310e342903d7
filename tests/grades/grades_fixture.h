#pragma once
// The school of the grade tests: two students of grade levels 7 and 8, courses of level 7
// with two teachers (10), one teacher (11) and none (12), and one course of level 8.
#include "forms/form.h"
#include "forms/message_box.h"
#include "screens/grades/grade_sheet.h"
#include "tests/support/scripted_services.h"
#include "tests/support/school.h"
#include "tests/support/test_database.h"

#include <QLineEdit>
#include <QTest>
#include <functional>

namespace grades_testing {

inline void seedSchool(testing_support::TestDatabase& db)
{
    using namespace testing_support;
    addStudent(db, {1001});
    Student maryam(1002);
    maryam.lname = "مريم";
    maryam.fname = "کريمي";
    maryam.fader = "رضا";
    maryam.brithdate = "1389/11/20";
    maryam.code = "0087654321";
    maryam.jabfader = "پزشک";
    maryam.telfader = "0912";
    maryam.telhome = "026";
    maryam.adres = "کرج";
    maryam.bid = 8;
    maryam.vdate = "1401";
    addStudent(db, maryam);
    addCourse(db, 10, "رياضي", 7, 3);
    addCourse(db, 11, "علوم", 7, 2);
    addCourse(db, 12, "ادبيات", 7, 2);
    addCourse(db, 20, "فيزيک", 8, 4);
    addTeacher(db, 1, "احمدي", 10, "ليسانس", "1", "");
    addTeacher(db, 2, "محمدي", 10, "فوق ليسانس", "2", "");
    addTeacher(db, 3, "صادقي", 11, "ليسانس", "3", "");
    addTeacher(db, 4, "نوري", 20, "ليسانس", "4", "");
}

// Message boxes that also run a check at the moment a box shows.
class ObservedBoxes : public forms::ScriptedMessageBoxes {
public:
    std::function<void(const forms::MessageBoxRequest&)> onShow;
    int show(const forms::MessageBoxRequest& request) override
    {
        if (onShow) onShow(request);
        return forms::ScriptedMessageBoxes::show(request);
    }
};

inline QLineEdit* box(const QString& window, const QString& name)
{
    QLineEdit* b = forms::control<QLineEdit>(window, name);
    if (!b) qFatal("no box %s of %s", qPrintable(name), qPrintable(window));
    return b;
}

using testing_support::gridRows;

// The grade sheet with the student fetched as the picker does (the picker's own tests cover it).
inline Form3* sheetFor(const QString& sid = "1001")
{
    auto* sheet = qobject_cast<Form3*>(forms::openFromMenu("Form3"));
    sheet->student.txtid->setText(sid);
    sheet->student.txtlnam->setText("علي");
    sheet->student.txtfnam->setText("رضايي");
    sheet->student.txtdate->setText("1390/02/03");
    sheet->student.txtfader->setText("حسن");
    sheet->student.txtbase->setText("7");
    sheet->student.txtvdate->setText("1402");
    sheet->student.txtcod->setText("0012345678");
    sheet->reloadLists();
    return sheet;
}

}  // namespace grades_testing
