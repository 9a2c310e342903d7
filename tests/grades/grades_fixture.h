#pragma once
// The school of the grade tests: two students of grade levels 7 and 8, courses of level 7
// with two teachers (10), one teacher (11) and none (12), and one course of level 8.
#include "data_access/module1.h"
#include "forms/form.h"
#include "forms/message_box.h"
#include "forms/scripted_services.h"
#include "tests/support/test_database.h"

#include <QLineEdit>
#include <QTest>
#include <functional>

namespace grades_testing {

inline void seedSchool(testing_support::TestDatabase& db)
{
    db.exec("INSERT INTO Tbl_student (Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres,"
            " Bid, vdate) VALUES"
            " (1001, 'علي', 'رضايي', 'حسن', '1390/02/03', '0012345678', 'معلم', '0911', '021', 'تهران', 7, '1402'),"
            " (1002, 'مريم', 'کريمي', 'رضا', '1389/11/20', '0087654321', 'پزشک', '0912', '026', 'کرج', 8, '1401')");
    db.exec("INSERT INTO Tbl_lessen (Cid, booknam, Bid, vahed) VALUES"
            " (10, 'رياضي', 7, 3), (11, 'علوم', 7, 2), (12, 'ادبيات', 7, 2), (20, 'فيزيک', 8, 4)");
    db.exec("INSERT INTO Tbl_techer (Tid, name, madrak, tel, cid, addres) VALUES"
            " (1, 'احمدي', 'ليسانس', '1', 10, ''), (2, 'محمدي', 'فوق ليسانس', '2', 10, ''),"
            " (3, 'صادقي', 'ليسانس', '3', 11, ''), (4, 'نوري', 'ليسانس', '4', 20, '')");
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

// The rows of a grid as "cell|cell|..." lines, for readable failures.
template <class Grid> QStringList gridRows(const Grid* grid)
{
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->gridColumns().size(); ++c) cells << grid->cellText(r, c);
        rows << cells.join('|');
    }
    return rows;
}

} // namespace grades_testing
