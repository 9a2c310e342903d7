// Vorlan1: the school records program. No command line, no configuration: the database is
// data/DataBase.mdb beside a portable program, /var/lib/vorlan1/DataBase.mdb for the installed
// one (data_access/records_place.h).
#include "app/backup_windows.h"
#include "app/main_window.h"
#include "app/splash.h"
#include "forms/app_setup.h"
#include "forms/form.h"
#include "reports/register.h"
#include "screens/grades/register.h"
#include "screens/reference/register.h"
#include "screens/students/register.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    forms::setupApplication(application);
    // The installed program's desktop entry and icon (none beside a portable program).
    QGuiApplication::setDesktopFileName(QStringLiteral("ir.darvik.vorlan1"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ir.darvik.vorlan1")));

    // Every window of the program, known by its name.
    app::registerShellWindows();
    registerReferenceWindows();
    registerStudentWindows();
    registerGradeWindows();
    registerReports();
    app::registerBackupWindows();

    app::showSplash();
    return application.exec();
}
