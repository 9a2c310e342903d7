// Every window of the program, as the clerk first sees it: each named control lies inside its
// window or frame, every caption fits its box, and the window reads right to left.
#include "app/backup_windows.h"
#include "app/main_window.h"
#include "forms/app_setup.h"
#include "forms/form.h"
#include "reports/register.h"
#include "screens/grades/register.h"
#include "screens/reference/register.h"
#include "screens/students/register.h"
#include "tests/support/layout_check.h"
#include "tests/support/test_database.h"

#include <QTest>

class TestAllWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        forms::setupApplication(*qApp);
        app::registerShellWindows();
        app::registerBackupWindows();
        registerReferenceWindows();
        registerStudentWindows();
        registerGradeWindows();
        registerReports();
    }

    void layoutFits_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"main", "Abuat", "Form14", "Form15", "Form1", "Frm_f", "Frm_base", "Frm_listBook",
                                 "Frm_Student", "Frm_Archiv", "Form2", "Frm_Select", "Form3", "Frm_regNO"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void layoutFits()
    {
        QFETCH(QString, name);
        testing_support::TestDatabase db;
        testing_support::ScriptedUi ui;
        forms::Form* window = forms::form(name);
        QVERIFY2(window, qPrintable(name + " is not part of the program"));
        QCOMPARE(window->layoutDirection(), Qt::RightToLeft);
        const QString fault = testing_support::layoutFault(window);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY2(ui.boxes.shown.isEmpty(), qPrintable(ui.boxes.texts().join(" | ")));
    }
};

QTEST_MAIN(TestAllWindows)
#include "tst_all_windows.moc"
