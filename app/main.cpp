// Vorlan1: the school records program. No command line, no configuration: the database is
// data/DataBase.mdb beside the program.
#include "app/main_window.h"
#include "forms/app_setup.h"
#include "forms/form.h"

#include <QApplication>

#ifdef VORLAN_HAVE_REFERENCE
#include "screens/reference/register.h"
#endif
#ifdef VORLAN_HAVE_STUDENTS
#include "screens/students/register.h"
#endif
#ifdef VORLAN_HAVE_GRADES
#include "screens/grades/register.h"
#endif
#ifdef VORLAN_HAVE_REPORTS
#include "reports/register.h"
#endif
#if __has_include("app/backup_windows.h")
#include "app/backup_windows.h"
#define VORLAN_HAVE_BACKUP
#endif
#if __has_include("app/splash.h") && defined(VORLAN_HAVE_PROGRES_HOST)
#include "app/splash.h"
#define VORLAN_HAVE_SPLASH
#endif

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    forms::setupApplication(application);

    // Every window of the program, known by its name.
    app::registerShellWindows();
#ifdef VORLAN_HAVE_REFERENCE
    registerReferenceWindows();
#endif
#ifdef VORLAN_HAVE_STUDENTS
    registerStudentWindows();
#endif
#ifdef VORLAN_HAVE_GRADES
    registerGradeWindows();
#endif
#ifdef VORLAN_HAVE_REPORTS
    registerReports();
#endif
#ifdef VORLAN_HAVE_BACKUP
    app::registerBackupWindows();
#endif

#ifdef VORLAN_HAVE_SPLASH
    app::showSplash();
#else
    forms::form(QStringLiteral("main"))->showMaximized();
#endif
    return application.exec();
}
